#pragma once

#include <string>
#include <vector>

namespace qp::plugins {

// $XDG_RUNTIME_DIR/quillpost/instance.sock, or /tmp/quillpost-instance-<uid>/instance.sock; the folder
// is made 0700 and must be a real folder of ours, else "" and `error` says why.
std::string instanceSocketPath(std::string& error);

// Sends the arguments to the instance listening there; true once it acknowledged them.
bool handOverArguments(const std::string& socketPath, const std::vector<std::string>& arguments);

// A listening socket (non-blocking, close-on-exec) at the path, replacing a stale one; -1 on
// failure.
int listenForHandOvers(const std::string& socketPath, std::string& error);

// Whether the connected peer runs as this user.
bool peerIsThisUser(int socket);

// Arguments sent over the socket: each ended by a NUL.
std::string joinArguments(const std::vector<std::string>& arguments);
std::vector<std::string> splitArguments(const std::string& bytes);

// This process's own arguments after the program path.
std::vector<std::string> ownArguments();

}  // namespace qp::plugins
