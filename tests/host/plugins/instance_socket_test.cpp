#include "plugins/deep_links/instance_socket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using qp::plugins::HandOver;
using qp::plugins::instanceSocketPath;

TEST(HandOverArguments, SurviveTheWireInOrder) {
  const std::vector<std::string> arguments{"quillpost://oauth-complete?accountId=1", "",
                                           "two words",
                                           "Gr\xC3\xBC\xC3\x9F"
                                           "e"};
  EXPECT_EQ(qp::plugins::splitArguments(qp::plugins::joinArguments(arguments)), arguments);
  EXPECT_TRUE(qp::plugins::splitArguments("").empty());
  // A sender that stopped half-way loses only the unfinished argument.
  EXPECT_EQ(qp::plugins::splitArguments(std::string("a\0quillpost://cut", 17)),
            std::vector<std::string>{"a"});
}

class RuntimeFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) saved_ = old;
    chmod(dir_.path().toLocal8Bit().constData(), 0700);
    setenv("XDG_RUNTIME_DIR", root().c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    }
  }
  std::string root() const { return dir_.path().toStdString(); }
  QTemporaryDir dir_;
  QTemporaryDir elsewhere_;
  std::string saved_;
};

TEST_F(RuntimeFolder, SocketLivesInAPrivateFolderOfItsOwn) {
  std::string error;
  EXPECT_EQ(instanceSocketPath(error), root() + "/quillpost/instance.sock") << error;
  struct stat status {};
  ASSERT_EQ(lstat((root() + "/quillpost").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolder, SymlinkedFolderIsRefused) {
  ASSERT_EQ(symlink(elsewhere_.path().toLocal8Bit().constData(), (root() + "/quillpost").c_str()),
            0);
  std::string error;
  EXPECT_EQ(instanceSocketPath(error), "");
  EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
}

TEST_F(RuntimeFolder, FolderOthersCanEnterIsRefused) {
  ASSERT_EQ(mkdir((root() + "/quillpost").c_str(), 0755), 0);
  chmod((root() + "/quillpost").c_str(), 0755);
  std::string error;
  EXPECT_EQ(instanceSocketPath(error), "");
}

TEST_F(RuntimeFolder, RuntimeFolderOthersCanWriteIsRefused) {
  chmod(root().c_str(), 0777);
  std::string error;
  EXPECT_EQ(instanceSocketPath(error), "");
}

TEST_F(RuntimeFolder, NoInstanceMeansNoHandOver) {
  std::string error;
  const std::string path = instanceSocketPath(error);
  ASSERT_FALSE(path.empty()) << error;
  EXPECT_EQ(qp::plugins::handOverArguments(path, {"quillpost://x"}), HandOver::noInstance);
}

// Answers the next hand-over on `listening` after reading at most `readLimit` bytes of it; a
// connection that sends nothing (a check whether anyone listens) is skipped.
void answerOneHandOver(int listening, std::optional<char> answer, size_t readLimit) {
  for (;;) {
    pollfd watch{listening, POLLIN, 0};
    if (poll(&watch, 1, 10000) != 1) return;
    const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    size_t read = 0;
    char chunk[4096];
    while (read < readLimit) {
      const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      read += static_cast<size_t>(n);
    }
    if (read > 0 && answer) send(connection, &*answer, 1, MSG_NOSIGNAL);
    close(connection);
    if (read > 0) return;
  }
}

struct AnswerCase {
  const char* name;
  std::optional<char> answer;
  size_t argumentBytes;
  size_t readLimit;  // what the instance reads before it answers
  HandOver expected;
};

class HandOverAnswer : public RuntimeFolder, public testing::WithParamInterface<AnswerCase> {};

// The sender reads the instance's answer even when the instance stopped reading half-way.
TEST_P(HandOverAnswer, TellsAcceptedRefusedAndUnanswered) {
  const AnswerCase& c = GetParam();
  std::string error;
  const std::string path = instanceSocketPath(error);
  ASSERT_FALSE(path.empty()) << error;
  const int listening = qp::plugins::listenForHandOvers(path, error);
  ASSERT_GE(listening, 0) << error;
  std::thread instance([&] { answerOneHandOver(listening, c.answer, c.readLimit); });
  const HandOver result =
      qp::plugins::handOverArguments(path, {std::string(c.argumentBytes, 'a')});
  instance.join();
  close(listening);
  EXPECT_EQ(result, c.expected);
}

constexpr size_t kAll = SIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    Answers, HandOverAnswer,
    testing::Values(
        AnswerCase{"Accepted", qp::plugins::kHandOverAccepted, 100, kAll, HandOver::accepted},
        AnswerCase{"RefusedAfterReadingAll", qp::plugins::kHandOverRefused, 100, kAll,
                   HandOver::refused},
        // Far more than the socket's buffers hold: the sender is still writing when refused.
        AnswerCase{"RefusedHalfWay", qp::plugins::kHandOverRefused, 8 << 20, 4096,
                   HandOver::refused},
        AnswerCase{"ClosedWithoutAnswer", std::nullopt, 100, kAll, HandOver::unanswered},
        AnswerCase{"UnknownAnswer", char(7), 100, kAll, HandOver::unanswered}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a socket nobody listens on is stale: a second start must not take a running instance's
// socket away, or later starts no longer find it.
TEST_F(RuntimeFolder, ASocketARunningInstanceListensOnIsNeverReplaced) {
  std::string error;
  const std::string path = instanceSocketPath(error);
  ASSERT_FALSE(path.empty()) << error;
  const int running = qp::plugins::listenForHandOvers(path, error);
  ASSERT_GE(running, 0) << error;
  const qp::plugins::FileIdentity file = qp::plugins::fileIdentity(path);
  ASSERT_NE(file, qp::plugins::FileIdentity{});

  error.clear();
  EXPECT_EQ(qp::plugins::listenForHandOvers(path, error), -1);
  EXPECT_NE(error.find("another instance listens"), std::string::npos) << error;
  EXPECT_EQ(qp::plugins::fileIdentity(path), file);
  std::thread instance([&] { answerOneHandOver(running, qp::plugins::kHandOverAccepted, kAll); });
  EXPECT_EQ(qp::plugins::handOverArguments(path, {"quillpost://x"}), HandOver::accepted);
  instance.join();

  // Once that instance is gone its file is stale and the next start takes the place.
  close(running);
  error.clear();
  const int next = qp::plugins::listenForHandOvers(path, error);
  EXPECT_GE(next, 0) << error;
  if (next >= 0) close(next);
}

}  // namespace

// The downloads clean-up deletes temporary folders named "quillpost-" and digits; the instance's
// own folder must never be one of them, or a second start no longer finds the first.
TEST_F(RuntimeFolder, WithoutARuntimeFolderTheSocketFolderIsNoOldDownloadsName) {
  unsetenv("XDG_RUNTIME_DIR");
  std::string error;
  const std::string path = instanceSocketPath(error);
  ASSERT_NE(path, "") << error;
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string name = folder.substr(folder.rfind('/') + 1);
  EXPECT_EQ(name, "quillpost-instance-" + std::to_string(getuid()));
  const bool oldDownloadsName =
      name.rfind("quillpost-", 0) == 0 && name.size() > 10 &&
      name.find_first_not_of("0123456789", 10) == std::string::npos;
  EXPECT_FALSE(oldDownloadsName) << name;
}
