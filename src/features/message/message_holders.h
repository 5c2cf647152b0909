#pragma once

// The open message and its conversation, kept current from the server's events and the client's
// own changes (the local change stream), and the gone state of a message deleted for good.
//
//   subs_ += scope.listen(qp::messageDetailProvider(id), [this](const auto& v) { show(v); }, true);
//   co_await scope.notifier(qp::messageDetailProvider(id))->loadImages();
//   if (qp::isMessageGone(value.error)) showGone();

#include "core/api/quillpost_api.h"
#include "core/models/message.h"
#include "core/models/server_event.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qp {

// The failure of a detail holder whose message no longer exists.
class MessageGoneException final : public std::runtime_error {
 public:
  MessageGoneException() : std::runtime_error("This message was permanently deleted.") {}
};

bool isMessageGone(std::exception_ptr error);

// Gives `onEvent` the server's events of the session and the local changes, for as long as this
// build lives. A new session builds the holder again.
void listenToMessageEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent);

// One message in full, fetched with remote images blocked until loadImages() asks for them.
class MessageDetailController final : public state::AsyncNotifier<MessageDetail> {
 public:
  explicit MessageDetailController(QString id);

  state::BuildResult<MessageDetail> build(state::Ref& ref) override;
  // Fetches the message with its images and keeps asking for them; the shown message stays
  // until the answer replaces it. A failure reaches the caller only.
  Future<void> loadImages();
  // The loaded message with this summary; the restore place stays only while it is in trash.
  void patch(const MessageSummary& summary);
  bool imagesWanted() const { return imagesWanted_; }

 private:
  void onEvent(const ServerEventPtr& event);
  void turnGone();
  void refetchQuietly();

  const QString id_;
  bool imagesWanted_ = false;
  bool gone_ = false;
  std::shared_ptr<QuillpostApi> api_;
  // The first load, settled by its answer unless the message went first.
  std::optional<Promise<MessageDetail>> firstLoad_;
};

inline const state::AsyncNotifierFamily<MessageDetailController, QString> messageDetailProvider{
    "messageDetailProvider"};

// The conversation of a message, in order of arrival.
class MessageThreadController final : public state::AsyncNotifier<QList<MessageSummary>> {
 public:
  explicit MessageThreadController(QString id);

  state::BuildResult<QList<MessageSummary>> build(state::Ref& ref) override;

 private:
  void onEvent(const ServerEventPtr& event);
  void upsert(const MessageSummary& message);
  void refetchQuietly();

  const QString id_;
  std::shared_ptr<QuillpostApi> api_;
};

inline const state::AsyncNotifierFamily<MessageThreadController, QString> messageThreadProvider{
    "messageThreadProvider"};

}  // namespace qp
