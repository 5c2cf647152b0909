#pragma once

#include <string>
#include <vector>

namespace qp::plugins {

// $XDG_RUNTIME_DIR/quillpost/instance.sock, or /tmp/quillpost-instance-<uid>/instance.sock; the folder
// is made 0700 and must be a real folder of ours, else "" and `error` says why.
std::string instanceSocketPath(std::string& error);

// The one byte a running instance answers a hand-over with.
inline constexpr char kHandOverAccepted = 1;
inline constexpr char kHandOverRefused = 2;

enum class HandOver {
  noInstance,  // nobody listens there: this launch is the instance
  accepted,
  refused,     // the instance runs but would not take these arguments
  unanswered,  // the instance runs but gave no answer in time
};

// Sends the arguments to the instance listening there and waits for its answer.
HandOver handOverArguments(const std::string& socketPath,
                           const std::vector<std::string>& arguments);

// A listening socket (non-blocking, close-on-exec) at the path, replacing a stale one that
// nobody listens on; -1 on failure, also when a running instance listens there.
int listenForHandOvers(const std::string& socketPath, std::string& error);

// Which file a path names (device and inode); all zero when there is none.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const std::string& path);

// Whether the connected peer runs as this user.
bool peerIsThisUser(int socket);

// Arguments sent over the socket: each ended by a NUL.
std::string joinArguments(const std::vector<std::string>& arguments);
std::vector<std::string> splitArguments(const std::string& bytes);

// This process's own arguments after the program path.
std::vector<std::string> ownArguments();

}  // namespace qp::plugins
