#include "plugins/deep_links/instance_socket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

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
  EXPECT_FALSE(qp::plugins::handOverArguments(path, {"quillpost://x"}));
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
