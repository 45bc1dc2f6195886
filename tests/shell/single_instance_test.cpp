// The hand-over between two copies of the program through the shared file:
// a second process hands every file it was given to the master, in order;
// the file is private to the user and never followed through a link; a
// master that died leaves a tag the next copy gets over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/paths.h"
#include "shell/single_instance.h"
#include "support_shell.h"

namespace {

// Tests the hand-over with real processes: forked children call init_shared_mem on the same file
// while the test process, or one of the children, holds the master role and collects paths with
// PollSharedArea. Each process has its own copy of globals such as gIsMaster, so results come back
// through exit statuses, the shared area or a file on disk. A test that needs a running master
// calls init_shared_mem before forking, and the master has to keep polling while the children
// offer their files.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeShellSandbox("single_instance");
    area = PathFor(kPathUser, "TALMA_shared_area");
    // Set again for each test, because one of them lowers it to 0.
    gHandOverFileSeconds = 30;
  }
  void TearDown() override { ReleaseSharedArea(); }
  std::string root, area;
};

// Runs init_shared_mem in a child process with these arguments while this
// process serves as master; returns the paths served, in order.
std::vector<std::string> HandOverFromChild(std::vector<std::string> args, int* childStatus) {
  // The child starts with a copy of the parent's globals, gIsMaster already true among them, so
  // its init_shared_mem has to settle the role afresh.
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int handed = 0;
    int err = init_shared_mem(static_cast<int>(argv.size()), argv.data(), &handed);
    // The exit status carries the number of files handed over; 100 stands for an error or for a
    // child that became master. _exit keeps the child from running the test program's exit
    // handlers.
    _exit(err == 0 && !gIsMaster ? handed : 100);
  }
  std::vector<std::string> served;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With WNOHANG, waitpid returns 0 while the child still runs, so polling and waiting alternate.
  // A blocking wait here would leave the child's paths untaken.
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
  // Byte 5, right after the tag, is back to 0 once the last path has been taken; the stale-file
  // test sets it to 1 to show a path waiting.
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
  // With the leading slash this is kSharedPathField + 11 characters. The refused path is not
  // counted, so the child exits with 1 for the one that follows it.
  const std::string huge = "/" + std::string(kSharedPathField + 10, 'x');
  auto served = HandOverFromChild({"talmira", huge, "/data/a.pdb"}, &status);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0], "/data/a.pdb");
  // Nothing was written past the path field.
  for (size_t i = kSharedPathOffset + kSharedPathField; i < kSharedAreaSize - 1; ++i) ASSERT_EQ(gSharedArea[i], 0) << i;
}

TEST_F(HandOverTest, FileIsCreatedPrivateAndQuitLeavesTheTag) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  struct stat info;
  ASSERT_EQ(stat(area.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(kSharedAreaSize));
  ReleaseSharedArea();
  EXPECT_EQ(gSharedArea, nullptr);
  // The explicit length 6 keeps the zero byte in the comparison; a plain literal would end after
  // the five dashes.
  EXPECT_EQ(ReadText(area).substr(0, 6), std::string("-----\0", 6));
}

TEST_F(HandOverTest, StaleMasterTagAndPathAreTakenOver) {
  // Builds what a dead master leaves: its tag, the waiting mark in byte 5 and an 11-character
  // path, but no process behind it.
  std::string stale(kSharedAreaSize, '\0');
  stale.replace(0, 5, "TALMA");
  stale[5] = 1;
  stale.replace(kSharedPathOffset, 11, "/data/x.pdb");
  WriteText(area, stale);
  chmod(area.c_str(), 0600);
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  EXPECT_TRUE(gIsMaster) << "no process holds the master's lock";
  std::string path;
  EXPECT_FALSE(PollSharedArea(&path)) << "a dead copy's path is not opened";
}

// Copies started at the same moment: the newcomers queue on the lock, each
// path is taken exactly once, and nobody takes a newcomer for the master.
TEST_F(HandOverTest, CopiesStartedAtOnceHandEveryFileToOneMaster) {
  for (const bool masterRuns : {true, false}) {
    SCOPED_TRACE(masterRuns ? "a master runs" : "no master yet");
    // The second round must not inherit the first one's role or file, so the area is released
    // before its file is removed.
    ReleaseSharedArea();
    std::filesystem::remove(area);
    if (masterRuns) {
      ASSERT_EQ(init_shared_mem(1, nullptr), 0);
    }
    constexpr int kCopies = 8;
    const std::string served = root + "/served.txt";
    std::filesystem::remove(served);
    std::vector<pid_t> children;
    for (int c = 0; c < kCopies; ++c) {
      pid_t pid = fork();
      if (pid == 0) {
        std::string name = "talmira", a = "/data/" + std::to_string(c) + "a.pdb",
                    b = "/data/" + std::to_string(c) + "b.pdb";
        char* argv[] = {name.data(), a.data(), b.data(), nullptr};
        int handed = 0;
        if (init_shared_mem(3, argv, &handed) != 0) _exit(100);
        if (!gIsMaster) _exit(handed);
        // This copy became the master: it serves the others for a while.
        std::string got;
        int count = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The master's own two files are not handed over, so with 8 copies it expects 2 * 7 = 14
        // paths.
        while (count < 2 * (kCopies - 1) && std::chrono::steady_clock::now() < deadline) {
          std::string path;
          if (PollSharedArea(&path)) got += path + "\n", ++count;
          usleep(5 * 1000);
        }
        usleep(200 * 1000);  // a path arriving late would be a fault: look once more
        for (std::string path; PollSharedArea(&path);) got += path + "\n";
        // The parent can't see this child's memory, so the paths go through a file; 200 then marks
        // the master apart from the hand-over counts and from 100.
        WriteText(served, got);
        _exit(200);
      }
      children.push_back(pid);
    }
    std::vector<std::string> paths;
    std::vector<int> statuses;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (statuses.size() < children.size() && std::chrono::steady_clock::now() < deadline) {
      std::string path;
      // The test process polls only in the round where it is the master; in the other one a child
      // does the taking.
      if (masterRuns && PollSharedArea(&path)) paths.push_back(path);
      int status = 0;
      pid_t done = waitpid(-1, &status, WNOHANG);
      if (done > 0) statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      usleep(2 * 1000);
    }
    ASSERT_EQ(statuses.size(), children.size());
    // Children end in any order. Sorting makes the statuses comparable and puts the master's 200
    // last, where the expected list has it.
    std::sort(statuses.begin(), statuses.end());
    if (masterRuns) {
      EXPECT_EQ(statuses, std::vector<int>(kCopies, 2)) << "every copy handed over both files";
    } else {
      std::vector<int> expected(kCopies - 1, 2);
      expected.push_back(200);
      EXPECT_EQ(statuses, expected) << "one master, the rest handed over both files";
      std::string text = ReadText(served);
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        paths.push_back(text.substr(at, end - at));
    }
    // adjacent_find sees only neighbouring duplicates, so the paths must be sorted first.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end()) << "no path taken twice";
    EXPECT_EQ(paths.size(), masterRuns ? 2u * kCopies : 2u * (kCopies - 1));
  }
}

TEST_F(HandOverTest, PathTheMasterDoesNotTakeIsTakenBack) {
  ASSERT_EQ(init_shared_mem(1, nullptr), 0);
  // Set before the fork so that the child inherits it and gives up at once instead of waiting the
  // fixture's 30 seconds.
  gHandOverFileSeconds = 0;
  pid_t pid = fork();
  if (pid == 0) {
    std::string name = "talmira", a = "/data/a.pdb", b = "/data/b.pdb";
    char* argv[] = {name.data(), a.data(), b.data(), nullptr};
    // Starting from -1 shows that init_shared_mem itself stored the 0; an untouched value would
    // come out as exit status 255.
    int handed = -1;
    const int err = init_shared_mem(3, argv, &handed);
    _exit(err == 0 && !gIsMaster ? handed : 100);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // this master never polls
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "nothing was taken";
  std::string path;
  EXPECT_FALSE(PollSharedArea(&path)) << "the path was taken back, not left to be opened later";
}

TEST_F(HandOverTest, LinksAndFoldersAreNeverUsed) {
  const std::string target = root + "/elsewhere";
  WriteText(target, "precious");
  // The link stands where the shared file belongs. The target's unchanged text then shows that
  // nothing was written or truncated through it.
  ASSERT_EQ(symlink(target.c_str(), area.c_str()), 0);
  EXPECT_NE(init_shared_mem(1, nullptr), 0);
  EXPECT_FALSE(gIsMaster);
  EXPECT_EQ(gSharedArea, nullptr);
  EXPECT_EQ(ReadText(target), "precious");
  // Removes the link itself, not its target, which frees the name for the folder case.
  std::filesystem::remove(area);
  std::filesystem::create_directory(area);
  EXPECT_NE(init_shared_mem(1, nullptr), 0);
  EXPECT_FALSE(gIsMaster);
}

}  // namespace
