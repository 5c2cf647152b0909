#pragma once

#include <QString>

#include <exception>

namespace qp {

// The sentence a user sees for any failure: the server's own text for an answer it refused,
// a connection hint when no answer came, and a plain "Something went wrong." otherwise.
QString describeError(std::exception_ptr error);

}  // namespace qp
