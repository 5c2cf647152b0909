/*
 * Passes the arguments of a second launch to the running instance over a local socket and forwards
 * the quillpost links among them to the application library. QpDeepLinksHandOver belongs before
 * QpDeepLinksPluginRegister, because registering starts a listener on the same path. After that
 * the Qt event loop drives the work: one notifier accepts connections, another per connection
 * collects bytes, and at end of stream the links are published and the sender is answered. The
 * callbacks share the messenger and the listener through g_state.
 */
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "plugins/common/links.h"
#include "plugins/common/method_call.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/deep_links/instance_socket.h"

namespace {

// Caps what one sender can make this process buffer; exactly 262,144 bytes still pass.
constexpr size_t kMaxHandOverBytes = 256 * 1024;

// Owns the listening socket and its file. With socket at -1 the destructor does nothing, so a
// failed start never unlinks a file.
struct Listener {
  std::string path;
  qp::plugins::FileIdentity file;  // the socket file this instance made
  int socket = -1;
  // The QPointer turns null once the application object deletes the notifier, so no dangling
  // pointer stays here.
  QPointer<QSocketNotifier> notifier;  // belongs to the application object
  ~Listener() {
    if (socket < 0) return;
    close(socket);
    // Only our own file: one that replaced it belongs to another instance.
    if (qp::plugins::fileIdentity(path) == file) unlink(path.c_str());
  }
};

struct PluginState {
  QpMessengerRef messenger = nullptr;
  std::unique_ptr<Listener> listener;
};
PluginState g_state;

void publishLinks(const std::string& bytes) {
  for (const std::string& link : qp::plugins::quillpostLinks(qp::plugins::splitArguments(bytes))) {
    const std::string event = qp::plugins::linkEvent(link);
    QpMessengerSend(g_state.messenger, "quillpost/deep_links/events",
                    reinterpret_cast<const uint8_t*>(event.data()), event.size());
  }
}

// Reads one hand-over without blocking the loop: the sender writes it all and shuts down.
void readConnection(int socket) {
  auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, QCoreApplication::instance());
  // The lambda shares ownership of the buffer, so it lives across activations and goes away with
  // the notifier.
  auto buffer = std::make_shared<std::string>();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, socket, buffer] {
    char chunk[4096];
    const ssize_t n = recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
    // Nothing to read yet: the notifier stays enabled and a later activation tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // With 260,000 bytes held, a further 4,096 would make 264,096, which is over the limit, so the
    // hand-over is refused.
    if (n > 0 && buffer->size() + static_cast<size_t>(n) <= kMaxHandOverBytes) {
      buffer->append(chunk, static_cast<size_t>(n));
      return;
    }
    // Every hand-over gets an answer: a launch left without one would go on as a second
    // instance.
    if (n == 0) {
      publishLinks(*buffer);
      send(socket, &qp::plugins::kHandOverAccepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else if (n > 0) {
      qWarning("Quillpost deep links: refused a hand-over of more than %zu bytes",
               kMaxHandOverBytes);
      send(socket, &qp::plugins::kHandOverRefused, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Disabled before the close, so the notifier never watches a closed or reused descriptor. It
    // is deleted later because this lambda is still running on its signal.
    notifier->setEnabled(false);
    close(socket);
    notifier->deleteLater();
  });
}

void acceptConnections() {
  // One activation can stand for several waiting connections, so accept until accept4 fails. The
  // listening socket must be non-blocking, or the last call would stall the event loop.
  for (;;) {
    const int socket =
        accept4(g_state.listener->socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) return;
    if (!qp::plugins::peerIsThisUser(socket)) {
      qWarning("Quillpost deep links: refused a hand-over from another user");
      close(socket);
      continue;
    }
    readConnection(socket);
  }
}

void startListening() {
  std::string error;
  const std::string path = qp::plugins::instanceSocketPath(error);
  auto listener = std::make_unique<Listener>();
  listener->path = path;
  listener->socket = path.empty() ? -1 : qp::plugins::listenForHandOvers(path, error);
  // An empty path ends up here too. The instance then runs on without a listener.
  if (listener->socket < 0) {
    qWarning("Quillpost: could not take second launches over (%s)", error.c_str());
    return;
  }
  listener->notifier =
      new QSocketNotifier(listener->socket, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(listener->notifier, &QSocketNotifier::activated, listener->notifier,
                   [] { acceptConnections(); });
  // Taken after listening has begun, since the file exists only from then on; the destructor
  // compares against it.
  listener->file = qp::plugins::fileIdentity(path);
  // acceptConnections reads the listener from g_state, so it must be stored before control returns
  // to the event loop.
  g_state.listener = std::move(listener);
}

void onMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  const auto call = qp::plugins::parseMethodCall(message->data, message->size);
  // Stays empty for an unknown method or a malformed call, which still gets a response.
  std::string answer;
  if (call && call->method == "getInitialLink") {
    const auto links = qp::plugins::quillpostLinks(qp::plugins::ownArguments());
    answer = qp::plugins::resultMessage(links.empty() ? nlohmann::json()
                                                      : nlohmann::json(links.front()));
  }
  QpMessengerSendResponse(messenger, message->response,
                          reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

}  // namespace

extern "C" {

QP_DEEP_LINKS_API void QpDeepLinksPluginRegister(QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  g_state.messenger = QpPluginRegistrarGetMessenger(registrar);
  QpMessengerSetCallback(g_state.messenger, "quillpost/deep_links", &onMethodCall, nullptr);
  // Registering again replaces the messenger but keeps a listener that already works.
  if (!g_state.listener) startListening();
}

QP_DEEP_LINKS_API bool QpDeepLinksHandOver(void) {
  using qp::plugins::HandOver;
  std::string error;
  const std::string path = qp::plugins::instanceSocketPath(error);
  if (path.empty()) return false;
  // A running instance that refused or did not answer still runs: a second one beside it would
  // share its profile.
  switch (qp::plugins::handOverArguments(path, qp::plugins::ownArguments())) {
    // Of the four outcomes, this one alone lets the launch go on as an instance of its own.
    case HandOver::noInstance:
      return false;
    case HandOver::accepted:
      return true;
    case HandOver::refused:
      qWarning("Quillpost: the running instance refused this launch's arguments");
      return true;
    case HandOver::unanswered:
      qWarning("Quillpost: the running instance did not answer this launch");
      return true;
  }
  return true;
}

}  // extern "C"
