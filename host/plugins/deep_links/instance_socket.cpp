/*
 * Passes the arguments of a new launch to an instance of the same user that already runs, over a
 * Unix stream socket. Both sides get the path from instanceSocketPath; the running side holds the
 * socket from listenForHandOvers, and the new launch calls handOverArguments. Arguments travel as
 * NUL-ended strings, the sender shuts its writing half to mark their end, and one byte comes back
 * as the verdict. No state is kept here between calls: what persists is the private folder and the
 * socket file in it.
 */
#include "plugins/deep_links/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qp::plugins {

namespace {

constexpr int kAnswerTimeoutMs = 5000;

// The path must leave room for its closing NUL: with the 108 bytes Linux gives sun_path, 107
// characters fit and 108 are refused rather than cut short.
bool makeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool isPrivateFolder(const std::string& folder, std::string& error) {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link put in the folder's place fails the S_ISDIR
  // test below.
  if (lstat(folder.c_str(), &status) != 0) {
    error = "cannot inspect " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  // The mask 077 covers the group's and others' rights: 0700 leaves 0 and passes, 0750 leaves 050
  // and is refused.
  if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    error = folder + " is not a private folder of this user";
    return false;
  }
  return true;
}

bool ensurePrivateFolder(const std::string& folder, std::string& error) {
  // A folder that already exists is no error here, but mkdir did not set its owner or mode, so it
  // still has to pass the check below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  return isPrivateFolder(folder, error);
}

bool writeAll(int socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return; without it SIGPIPE would end this process by default.
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

HandOver waitForAnswer(int socket) {
  pollfd watch{socket, POLLIN, 0};
  int ready = 0;
  do {
    // A signal restarts the wait with the full 5000 ms, so the limit counts from the last
    // interruption.
    ready = poll(&watch, 1, kAnswerTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return HandOver::unanswered;
  char answer = 0;
  // recv gives 0 when the peer closes without answering, which counts as unanswered, like an
  // unknown byte.
  if (recv(socket, &answer, 1, 0) != 1) return HandOver::unanswered;
  if (answer == kHandOverAccepted) return HandOver::accepted;
  if (answer == kHandOverRefused) return HandOver::refused;
  return HandOver::unanswered;
}

// Whether an instance listens at the path. Non-blocking, so an instance whose queue of
// connections is full counts as listening too; only "refused" means nobody is there.
bool someoneListens(const sockaddr_un& address) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  const bool answered =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS;
  // The result is worked out before close, which may change errno.
  close(probe);
  return answered;
}

}  // namespace

std::string instanceSocketPath(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  // A relative or empty value is ignored in favour of /tmp. An absolute one must already be a
  // private folder: it is checked, never created.
  if (runtime != nullptr && runtime[0] == '/') {
    if (!isPrivateFolder(runtime, error)) return {};
    folder = std::string(runtime) + "/quillpost";
  } else {
    // Not "quillpost-<digits>": the downloads clean-up deletes old folders of that name.
    folder = "/tmp/quillpost-instance-" + std::to_string(getuid());
  }
  if (!ensurePrivateFolder(folder, error)) return {};
  return folder + "/instance.sock";
}

// Failures before a connection to a peer of this user give noInstance; after that the result comes
// from the answer alone, and silence gives unanswered.
HandOver handOverArguments(const std::string& socketPath,
                           const std::vector<std::string>& arguments) {
  sockaddr_un address{};
  if (!makeAddress(socketPath, address)) return HandOver::noInstance;
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return HandOver::noInstance;
  HandOver result = HandOver::noInstance;
  // Links go only to an instance of this same user.
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      peerIsThisUser(socket)) {
    // An instance that refuses stops reading and answers at once: its answer is read even when
    // the writing broke off.
    if (writeAll(socket, joinArguments(arguments))) shutdown(socket, SHUT_WR);
    result = waitForAnswer(socket);
  }
  close(socket);
  return result;
}

int listenForHandOvers(const std::string& socketPath, std::string& error) {
  sockaddr_un address{};
  if (!makeAddress(socketPath, address)) {
    error = "the socket path is too long";
    return -1;
  }
  struct stat status {};
  // Only a socket is ever removed. Another kind of file stays, and bind then fails because the
  // name is taken.
  if (lstat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
    if (someoneListens(address)) {
      error = "another instance listens on " + socketPath;
      return -1;
    }
    unlink(socketPath.c_str());  // left by an instance that ended without cleaning up
  }
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // bind creates the socket file, so chmod comes after it, and before listen, so that no
  // connection is accepted under the wider mode. The error text is built before close for the sake
  // of errno.
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socketPath.c_str(), 0600) != 0 || listen(socket, 8) != 0) {
    error = std::string("cannot listen on ") + socketPath + " (" + std::strerror(errno) + ")";
    if (socket >= 0) close(socket);
    return -1;
  }
  return socket;
}

// Describes the path itself: for a symbolic link, the link and not its target.
FileIdentity fileIdentity(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return {};
  return {static_cast<unsigned long long>(status.st_dev),
          static_cast<unsigned long long>(status.st_ino)};
}

bool peerIsThisUser(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so the peer cannot state a user id of its own choosing.
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Ending each argument, rather than separating them, keeps empty ones: "a" and "" become a, NUL,
// NUL, and splitArguments gives both back.
std::string joinArguments(const std::vector<std::string>& arguments) {
  std::string bytes;
  for (const std::string& argument : arguments) {
    bytes += argument;
    bytes.push_back('\0');
  }
  return bytes;
}

// Bytes after the last NUL are dropped: a, NUL, b gives just "a", so an argument cut off in
// transit is not taken for a whole one.
std::vector<std::string> splitArguments(const std::string& bytes) {
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> ownArguments() {
  // Linux lays this file out as NUL-ended strings too, so splitArguments can read it. If it cannot
  // be opened the list is empty.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments = splitArguments(bytes);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace qp::plugins
