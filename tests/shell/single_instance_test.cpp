// The hand-over between two copies of the program through the shared file:
// a second process hands every file it was given to the master, in order;
// the file is private to the user and never followed through a link; a
// master that died leaves a tag the next copy gets over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/paths.h"
#include "shell/single_instance.h"
#include "support_shell.h"

namespace {

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeShellSandbox("single_instance");
    area = PathFor(kPathUser, "TALMA_shared_area");
    gHandOverAnswerSeconds = 2;
    gHandOverFileSeconds = 30;
  }
  void TearDown() override { ReleaseSharedArea(); }
  std::string root, area;
};

// Runs init_shared_mem in a child process with these arguments while this
// process serves as master; returns the paths served, in order.
std::vector<std::string> HandOverFromChild(std::vector<std::string> args, int* childStatus) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int handed = 0;
    int err = init_shared_mem(static_cast<int>(argv.size()), argv.data(), &handed);
    _exit(err == 0 && !gIsMaster ? handed : 100);
  }
  std::vector<std::string> served;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::string path;
    if (PollSharedArea(&path)) served.push_back(path);
    usleep(20 * 1000);  // a master turns its loop every 10 ticks
  }
  *childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return served;
}

TEST_F(HandOverTest, EveryFileGoesToTheMasterInOrder) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  ASSERT_TRUE(gIsMaster);
  int status = -1;
  const std::string relative = "relative/c.pdb";
  auto served = HandOverFromChild({"talmira", "/data/a.pdb", "/data/b.pdb.gz", relative}, &status);
  EXPECT_EQ(status, 3) << "the child handed over three files";
  ASSERT_EQ(served.size(), 3u);
  EXPECT_EQ(served[0], "/data/a.pdb");
  EXPECT_EQ(served[1], "/data/b.pdb.gz");
  EXPECT_EQ(served[2], std::filesystem::current_path().string() + "/" + relative) << "made absolute";
  EXPECT_EQ(gSharedArea[5], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(gSharedArea), 5), "TALMA");
}

TEST_F(HandOverTest, NoFileMeansNothingHandedOver) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  int status = -1;
  auto served = HandOverFromChild({"talmira"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(served.empty());
}

TEST_F(HandOverTest, PathTooLongForTheAreaIsRefusedAndTheOthersGo) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  int status = -1;
  const std::string huge = "/" + std::string(kSharedPathField + 10, 'x');
  auto served = HandOverFromChild({"talmira", huge, "/data/a.pdb"}, &status);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0], "/data/a.pdb");
  // Nothing was written past the path field.
  for (size_t i = kSharedPathOffset + kSharedPathField; i < kSharedAreaSize; ++i) ASSERT_EQ(gSharedArea[i], 0) << i;
}

TEST_F(HandOverTest, FileIsCreatedPrivateAndQuitLeavesTheTag) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  struct stat info;
  ASSERT_EQ(stat(area.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(kSharedAreaSize));
  ReleaseSharedArea();
  EXPECT_EQ(gSharedArea, nullptr);
  EXPECT_EQ(ReadText(area).substr(0, 6), std::string("-----\0", 6));
}

TEST_F(HandOverTest, StaleMasterTagCostsAWaitThenThisCopyIsMaster) {
  std::string stale(kSharedAreaSize, '\0');
  stale.replace(0, 5, "TALMA");
  WriteText(area, stale);
  chmod(area.c_str(), 0600);
  gHandOverAnswerSeconds = 0;
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  EXPECT_TRUE(gIsMaster);
}

TEST_F(HandOverTest, LinksAndFoldersAreNeverUsed) {
  const std::string target = root + "/elsewhere";
  WriteText(target, "precious");
  ASSERT_EQ(symlink(target.c_str(), area.c_str()), 0);
  EXPECT_NE(init_shared_mem(1, nullptr), 0);
  EXPECT_FALSE(gIsMaster);
  EXPECT_EQ(gSharedArea, nullptr);
  EXPECT_EQ(ReadText(target), "precious");
  std::filesystem::remove(area);
  std::filesystem::create_directory(area);
  EXPECT_NE(init_shared_mem(1, nullptr), 0);
  EXPECT_FALSE(gIsMaster);
}

}  // namespace
