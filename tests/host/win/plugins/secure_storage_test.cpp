/*
 * Sends JSON method calls to the secure-storage plug-in through the fake engine and compares the
 * exact JSON answers. The calls act on a real store that outlives a single test, so the fixture
 * empties it before and after each one. Within a test the calls build on each other, and their
 * order matters.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_engine/fake_engine.h"

namespace {

// The plug-in works on the user's own store (in the test's wine prefix).
class SecureStorageChannel : public testing::Test {
 protected:
  void SetUp() override {
    QpEngineProjectDesc desc{};
    desc.struct_size = sizeof desc;
    controller_ = QpViewControllerCreate(100, 100, &desc);
    engine_ = QpViewControllerGetEngine(controller_);
    QpSecureStoragePluginRegister(
        QpEngineGetPluginRegistrar(engine_, QP_SECURE_STORAGE_PLUGIN_NAME));
    // Clears whatever an earlier, interrupted run may have left behind.
    Call(R"({"method":"deleteAll"})");
  }
  void TearDown() override {
    // Goes through the engine, so it has to run before the controller is destroyed.
    Call(R"({"method":"deleteAll"})");
    QpViewControllerDestroy(controller_);
  }
  std::string Call(const std::string& message) {
    char answer[1024] = {};
    QpFakeEngineInvoke(engine_, "quillpost/secure_storage", message.c_str(), answer, sizeof answer);
    return answer;
  }
  QpViewControllerRef controller_ = nullptr;
  QpEngineRef engine_ = nullptr;
};

TEST_F(SecureStorageChannel, AnswersEveryMethod) {
  // A key that is absent answers a null result and not an error.
  EXPECT_EQ(Call(R"({"method":"read","args":{"key":"k"}})"), R"({"result":null})");
  EXPECT_EQ(Call(R"({"method":"write","args":{"key":"k","value":"v1"}})"), R"({"result":null})");
  EXPECT_EQ(Call(R"({"method":"read","args":{"key":"k"}})"), R"({"result":"v1"})");
  EXPECT_EQ(Call(R"({"method":"containsKey","args":{"key":"k"}})"), R"({"result":true})");
  EXPECT_EQ(Call(R"({"method":"readAll"})"), R"({"result":{"k":"v1"}})");
  EXPECT_EQ(Call(R"({"method":"delete","args":{"key":"k"}})"), R"({"result":null})");
  EXPECT_EQ(Call(R"({"method":"containsKey","args":{"key":"k"}})"), R"({"result":false})");
}

TEST_F(SecureStorageChannel, BadCallsAnswerAnErrorOrNothing) {
  EXPECT_EQ(Call(R"({"method":"read"})"),
            R"({"error":{"code":"bad-args","message":"a text key is needed"}})");
  EXPECT_EQ(Call(R"({"method":"write","args":{"key":"k","value":3}})"),
            R"({"error":{"code":"bad-args","message":"write needs a text value"}})");
  // An unknown method gets an empty answer, which differs from the error object for bad arguments.
  EXPECT_EQ(Call(R"({"method":"format"})"), "");
}

}  // namespace
