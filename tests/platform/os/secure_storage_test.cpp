/*
 * Exercises two key-value storages through the same asynchronous read, write and remove calls,
 * each awaited to a value or to a thrown SecureStorageError. The in-memory tests inject a failure
 * for one operation and watch which calls it reaches. The tests against a real keyring skip
 * themselves when no session bus or service answers, and one further test runs only when
 * QP_NO_SECRET_SERVICE is set, to see entries kept within the process. The environment thus
 * decides which tests do real work, and a run with skips says nothing about the skipped storage.
 */
#include "platform/os/memory_secure_storage.h"
#include "platform/os/secret_service_storage.h"

#include "helpers/await.h"
#include "log_capture.h"
#include "qt_printers.h"

#include <gtest/gtest.h>
#include <QDateTime>

using namespace Qt::Literals::StringLiterals;
using qp::os::MemorySecureStorage;
using qp::os::SecretServiceStorage;
using qp::os::SecureStorageError;
using qp::test::await;

namespace {

using Operation = MemorySecureStorage::Operation;

// Runs one operation and answers the message of its SecureStorageError, if it failed.
std::optional<QString> errorOf(MemorySecureStorage& storage, Operation operation) {
  try {
    switch (operation) {
      case Operation::read:
        await(storage.read(u"k"_s));
        break;
      case Operation::write:
        await(storage.write(u"k"_s, u"v"_s));
        break;
      case Operation::remove:
        await(storage.remove(u"k"_s));
        break;
    }
  } catch (const SecureStorageError& error) {
    return QString::fromUtf8(error.what());
  }
  // Success gives nullopt whatever a read found. An exception of another type is not caught here
  // and fails the calling test.
  return std::nullopt;
}

class MemorySecureStorageFailure : public testing::TestWithParam<Operation> {};

TEST_P(MemorySecureStorageFailure, FailsOnlyTheChosenOperationUntilHealed) {
  MemorySecureStorage storage;
  storage.put(u"k"_s, u"old"_s);
  storage.setFailure(GetParam(), u"keyring locked"_s);
  // The order matters little to the result, but the entry put above may be replaced and removed on
  // the way. With write as the parameter the three answers are nullopt, "keyring locked", nullopt.
  for (Operation operation : {Operation::read, Operation::write, Operation::remove}) {
    SCOPED_TRACE(static_cast<int>(operation));
    const std::optional<QString> expected =
        operation == GetParam() ? std::optional<QString>(u"keyring locked"_s) : std::nullopt;
    EXPECT_EQ(errorOf(storage, operation), expected);
  }
  // Passing nullopt clears the failure. In the read case the loop has already removed the key, so
  // the healed read finds nothing, which still counts as no error.
  storage.setFailure(GetParam(), std::nullopt);
  EXPECT_EQ(errorOf(storage, GetParam()), std::nullopt);
}

std::string operationName(const testing::TestParamInfo<Operation>& info) {
  switch (info.param) {
    case Operation::read:
      return "read";
    case Operation::write:
      return "write";
    case Operation::remove:
      break;
  }
  return "remove";
}

INSTANTIATE_TEST_SUITE_P(EachOperation, MemorySecureStorageFailure,
                         testing::Values(Operation::read, Operation::write, Operation::remove),
                         operationName);

TEST(MemorySecureStorage, AFailedWriteLeavesTheOldValue) {
  MemorySecureStorage storage;
  storage.put(u"k"_s, u"old"_s);
  storage.setFailure(Operation::write, u"full"_s);
  EXPECT_THROW(await(storage.write(u"k"_s, u"new"_s)), SecureStorageError);
  // Looks at the entries directly, so the check does not depend on a read.
  EXPECT_EQ(storage.entries().value(u"k"_s), u"old"_s);
}

TEST(MemorySecureStorage, AnswersOnALaterTurnNotInsideTheCall) {
  MemorySecureStorage storage;
  bool answered = false;
  // The callback writes to a local by reference, so the test has to wait for it before returning.
  storage.read(u"k"_s).then([&](const std::optional<QString>&) { answered = true; }).detach();
  EXPECT_FALSE(answered);
  qp::test::spinUntil([&] { return answered; });
  EXPECT_TRUE(answered);
}

// A real Secret Service: runs on a private session bus with an unlocked keyring (scripts/test
// sets one up) and is skipped elsewhere, so a developer's own keyring is never touched.
class SecretService : public testing::Test {
 protected:
  // A skip raised in here also keeps the test body from running.
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session bus: run under dbus-run-session with gnome-keyring "
                      "unlocked (see scripts/test)";
    }
    // The time in milliseconds keeps this run's keys apart from entries an earlier, interrupted
    // run left in the keyring.
    probeKey_ = u"probe-"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    try {
      await(storage_.read(probeKey_), std::chrono::seconds(30));
    } catch (const std::exception& error) {
      GTEST_SKIP() << "the Secret Service refused: " << error.what();
    }
    // Needed besides the catch: a storage that has fallen back to this run only answers the probe
    // read without throwing.
    if (storage_.isRunOnly()) GTEST_SKIP() << "no Secret Service on this session bus";
  }

  SecretServiceStorage storage_{u"org.quillpost.Test"_s};
  QString probeKey_;
};

TEST_F(SecretService, StoresReplacesAndRemovesAnEntry) {
  const QString key = u"session-"_s + probeKey_;
  // Quotes, slashes and non-ASCII letters show that the text comes back unchanged after storage.
  const QString json = uR"({"serverUrl":"https://mail.example.org:8443/q","token":"tök€n"})"_s;
  await(storage_.write(key, u"first"_s), std::chrono::seconds(30));
  await(storage_.write(key, json), std::chrono::seconds(30));
  EXPECT_EQ(await(storage_.read(key), std::chrono::seconds(30)), json);

  await(storage_.remove(key), std::chrono::seconds(30));
  EXPECT_EQ(await(storage_.read(key), std::chrono::seconds(30)), std::nullopt);
  // A storage holding its entries in the process would pass every check above, so this one shows
  // that the service really took them.
  EXPECT_FALSE(storage_.isRunOnly());
}

TEST_F(SecretService, KeepsKeysApartAndRemovesAnAbsentKeyQuietly) {
  const QString a = u"a-"_s + probeKey_;
  const QString b = u"b-"_s + probeKey_;
  await(storage_.write(a, u"A"_s), std::chrono::seconds(30));
  EXPECT_EQ(await(storage_.read(b), std::chrono::seconds(30)), std::nullopt);
  EXPECT_NO_THROW(await(storage_.remove(b), std::chrono::seconds(30)));
  EXPECT_EQ(await(storage_.read(a), std::chrono::seconds(30)), u"A"_s);
  // Cleans up, since the keyring can outlive this process.
  await(storage_.remove(a), std::chrono::seconds(30));
}

// Runs only as its own CTest entry, with a session bus address that leads nowhere.
TEST(SecretServiceAbsent, KeepsEntriesForThisRunOnlyAndSaysSoOnce) {
  if (qEnvironmentVariableIsEmpty("QP_NO_SECRET_SERVICE")) {
    GTEST_SKIP() << "needs a process without a reachable session bus (its own CTest entry)";
  }
  // Made before the storage, so that a message logged during construction is caught too.
  qp::test::LogCapture log;
  SecretServiceStorage storage{u"org.quillpost.Test"_s};
  EXPECT_EQ(await(storage.read(u"quillpost.session"_s), std::chrono::seconds(30)), std::nullopt);
  await(storage.write(u"quillpost.session"_s, u"{}"_s), std::chrono::seconds(30));
  EXPECT_EQ(await(storage.read(u"quillpost.session"_s)), u"{}"_s);
  await(storage.remove(u"quillpost.session"_s));
  EXPECT_EQ(await(storage.read(u"quillpost.session"_s)), std::nullopt);

  EXPECT_TRUE(storage.isRunOnly());
  // Five operations ran above, yet the notice may appear just once.
  EXPECT_EQ(log.count(u"Quillpost secure storage: no Secret Service is available"_s), 1)
      << log.lines().join(u'\n').toStdString();
  EXPECT_EQ(log.count(u"kept for this run only"_s), 1);
}

}  // namespace
