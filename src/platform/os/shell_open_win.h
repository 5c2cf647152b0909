#pragma once

// Free of Qt, so it can be cross-compiled and run under wine.
namespace qp::win {

// Opens the file (or the address) with its default application; answers ShellExecute's code
// (above 32: done).
long long shellOpen(const wchar_t* path);

}  // namespace qp::win
