/*
 * Drives the messenger with a loop turned by hand: the work it posts lands in a queue and runs
 * when a test calls Turn or, in the last test, walks the queue itself. Events for the app and
 * calls to native handlers are both expected to wait until their channel has a handler. Events and
 * replies end in the same recording callback, so the tests compare plain lists of text.
 */
#include "engine/messenger.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using qp::engine::Bytes;
using qp::engine::Messenger;

Bytes B(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
std::string S(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs posted work only when the test turns the loop.
class MessengerTest : public testing::Test {
 protected:
  void Turn() {
    // Checks the queue again after each item, so work posted by running work is done in the same
    // turn.
    while (!queue_.empty()) {
      auto work = std::move(queue_.front());
      // The item leaves the queue before it runs, as running it may push to the queue.
      queue_.pop_front();
      work();
    }
  }
  // Declared before messenger_, so it exists before the messenger can post and is destroyed after
  // it.
  std::deque<std::function<void()>> queue_;
  // The fixture's address serves as an opaque reference; EchoHandler ignores it.
  Messenger messenger_{reinterpret_cast<QpMessengerRef>(this),
                       [this](std::function<void()> work) { queue_.push_back(std::move(work)); }};
};

struct Recorder {
  std::vector<std::string> items;
};

// Used both as event handler and as reply callback; user must point to a Recorder that outlives
// the pending work.
void RecordEvent(void* user, const uint8_t* data, size_t size) {
  static_cast<Recorder*>(user)->items.push_back(S(data, size));
}

TEST_F(MessengerTest, EventsWaitForTheirHandlerAndKeepOrder) {
  Recorder recorder;
  messenger_.sendToApp("quillpost/deep_links/events", B("one"));
  messenger_.sendToApp("quillpost/deep_links/events", B("two"));
  Turn();
  EXPECT_TRUE(recorder.items.empty());

  messenger_.setAppHandler("quillpost/deep_links/events", &RecordEvent, &recorder);
  EXPECT_TRUE(recorder.items.empty());  // never inside the call that set the handler
  Turn();
  messenger_.sendToApp("quillpost/deep_links/events", B("three"));
  // This channel has no handler, so its message must not show up in the recorder of the other
  // channel.
  messenger_.sendToApp("other/events", B("elsewhere"));
  Turn();
  EXPECT_EQ(recorder.items, (std::vector<std::string>{"one", "two", "three"}));
}

// Holds every call's response handle so the test answers when it likes.
struct Echo {
  std::vector<const QpMessageResponseHandle*> held;
  std::vector<std::string> received;
};

void EchoHandler(QpMessengerRef, const QpMessage* message, void* user) {
  auto* echo = static_cast<Echo*>(user);
  echo->received.push_back(std::string(message->channel) + " " + S(message->data, message->size));
  // Keeping the handle postpones the answer: the caller gets nothing until the test passes it to
  // respond.
  echo->held.push_back(message->response);
}

TEST_F(MessengerTest, CallsWaitForTheNativeHandlerAndGetOneAnswer) {
  Recorder replies;
  Echo echo;
  messenger_.invokeNative("quillpost/url_launcher", B("early"), &RecordEvent, &replies);
  Turn();
  messenger_.setNativeHandler("quillpost/url_launcher", &EchoHandler, &echo);
  Turn();
  ASSERT_EQ(echo.held.size(), 1u);
  EXPECT_EQ(echo.received, std::vector<std::string>{"quillpost/url_launcher early"});
  EXPECT_TRUE(replies.items.empty());

  messenger_.respond(echo.held[0], B(R"({"result":true})"));
  // No Turn comes in between: the reply callback is expected to run within respond.
  EXPECT_EQ(replies.items, std::vector<std::string>{R"({"result":true})"});
}

TEST_F(MessengerTest, CallToAHandlerRemovedMeanwhileIsAnsweredEmpty) {
  Recorder replies;
  Echo echo;
  messenger_.setNativeHandler("quillpost/secure_storage", &EchoHandler, &echo);
  messenger_.invokeNative("quillpost/secure_storage", B("x"), &RecordEvent, &replies);
  // Removed after the call was made but before the loop turns, so the posted delivery finds no
  // handler.
  messenger_.setNativeHandler("quillpost/secure_storage", nullptr, nullptr);
  Turn();
  EXPECT_TRUE(echo.held.empty());
  // One empty reply, not none: the caller must not be left waiting.
  EXPECT_EQ(replies.items, std::vector<std::string>{""});
}

TEST(Messenger, WorkPostedBeforeItsEndIsDropped) {
  std::deque<std::function<void()>> queue;
  Recorder recorder;
  {
    Messenger messenger(nullptr, [&](std::function<void()> work) { queue.push_back(work); });
    messenger.setAppHandler("c/events", &RecordEvent, &recorder);
    messenger.sendToApp("c/events", B("late"));
  }
  // The messenger is already destroyed here while its work is still queued, so running that work
  // must not touch it.
  for (auto& work : queue) work();
  EXPECT_TRUE(recorder.items.empty());
}

}  // namespace
