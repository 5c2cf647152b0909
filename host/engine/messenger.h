#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/quillpost_app.h"
#include "engine/quillpost_engine.h"

// The message channels between native plug-ins and the application library. A message to a
// channel nobody listens on yet waits for its handler, so a plug-in registered after the
// library started (or the reverse) loses nothing. Delivery is always deferred through `post`,
// so neither side is re-entered from inside its own call.
struct QpMessageResponseHandle {
  QpAppReplyHandler reply = nullptr;
  void* user = nullptr;
};

namespace qp::engine {

using Bytes = std::vector<uint8_t>;
using Post = std::function<void(std::function<void()>)>;

class Messenger final {
 public:
  Messenger(QpMessengerRef self, Post post) : self_(self), post_(std::move(post)) {}

  // Native side.
  void setNativeHandler(const std::string& channel, QpMessageHandler handler, void* user);
  void sendToApp(const std::string& channel, Bytes data);
  void respond(const QpMessageResponseHandle* response, Bytes data);

  // Application side.
  void setAppHandler(const std::string& channel, QpAppEventHandler handler, void* user);
  void invokeNative(const std::string& channel, Bytes data, QpAppReplyHandler reply, void* user);

 private:
  struct PendingCall {
    Bytes data;
    QpAppReplyHandler reply;
    void* user;
  };
  void deliverCall(const std::string& channel, PendingCall call);
  void deliverEvent(const std::string& channel, Bytes data);

  QpMessengerRef self_;
  Post post_;
  std::map<std::string, std::pair<QpMessageHandler, void*>> nativeHandlers_;
  std::map<std::string, std::pair<QpAppEventHandler, void*>> appHandlers_;
  std::map<std::string, std::vector<PendingCall>> pendingCalls_;
  std::map<std::string, std::vector<Bytes>> pendingEvents_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qp::engine
