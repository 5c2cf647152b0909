/*
 * Routes calls and events by channel name and holds back whatever arrives before its handler is
 * set. Setting a handler empties that channel's queue, in arrival order, into closures passed to
 * post_; later messages are posted directly. Each closure looks its handler up again when it runs,
 * because the handler may have been replaced or removed since. A call without a handler by then
 * gets an empty answer, while an event goes back to waiting.
 */
#include "engine/messenger.h"

namespace qp::engine {

void Messenger::setNativeHandler(const std::string& channel, QpMessageHandler handler, void* user) {
  if (handler == nullptr) {
    nativeHandlers_.erase(channel);
    return;
  }
  nativeHandlers_[channel] = {handler, user};
  // extract takes the whole queue out of the map, so no waiting call can be posted a second time
  // by a later handler.
  auto pending = pendingCalls_.extract(channel);
  if (pending.empty()) return;
  for (PendingCall& call : pending.mapped()) deliverCall(channel, std::move(call));
}

void Messenger::setAppHandler(const std::string& channel, QpAppEventHandler handler, void* user) {
  if (handler == nullptr) {
    appHandlers_.erase(channel);
    return;
  }
  appHandlers_[channel] = {handler, user};
  auto pending = pendingEvents_.extract(channel);
  if (pending.empty()) return;
  for (Bytes& data : pending.mapped()) deliverEvent(channel, std::move(data));
}

void Messenger::invokeNative(const std::string& channel, Bytes data, QpAppReplyHandler reply,
                             void* user) {
  PendingCall call{std::move(data), reply, user};
  if (!nativeHandlers_.count(channel)) {
    pendingCalls_[channel].push_back(std::move(call));
    return;
  }
  deliverCall(channel, std::move(call));
}

void Messenger::sendToApp(const std::string& channel, Bytes data) {
  if (!appHandlers_.count(channel)) {
    pendingEvents_[channel].push_back(std::move(data));
    return;
  }
  deliverEvent(channel, std::move(data));
}

void Messenger::deliverCall(const std::string& channel, PendingCall call) {
  // The weak reference lets work that runs after the messenger is gone return before it touches
  // `this`. The closure's own copies of channel and data back the pointers in the message, so a
  // handler can use them only during its call.
  post_([this, alive = std::weak_ptr<bool>(alive_), channel, call = std::move(call)] {
    if (alive.expired()) return;
    auto found = nativeHandlers_.find(channel);
    auto* response = new QpMessageResponseHandle{call.reply, call.user};
    if (found == nativeHandlers_.end()) {  // the handler went away meanwhile
      respond(response, {});
      return;
    }
    QpMessage message{channel.c_str(), call.data.data(), call.data.size(), response};
    found->second.first(self_, &message, found->second.second);
  });
}

void Messenger::deliverEvent(const std::string& channel, Bytes data) {
  post_([this, alive = std::weak_ptr<bool>(alive_), channel, data = std::move(data)] {
    if (alive.expired()) return;
    auto found = appHandlers_.find(channel);
    if (found == appHandlers_.end()) {
      pendingEvents_[channel].push_back(data);
      return;
    }
    found->second.first(found->second.second, data.data(), data.size());
  });
}

// The handle is the plug-in's until it answers; answering frees it.
void Messenger::respond(const QpMessageResponseHandle* response, Bytes data) {
  std::unique_ptr<const QpMessageResponseHandle> owned(response);
  if (owned->reply != nullptr) owned->reply(owned->user, data.data(), data.size());
}

}  // namespace qp::engine
