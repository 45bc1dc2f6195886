// The program run as a separate process under Xvfb: two files loaded with
// -new, and a second copy handing its files to the first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support_shell.h"

namespace fs = std::filesystem;

namespace {

using Sandbox = ProgramSandbox;

std::vector<std::string> SandboxEnvironment(const Sandbox& box) {
  return {"TALMA_BASE=" + std::string(TALMA_SOURCE_DIR) + "/data", "TALMA_USRSTUFF=" + box.user,
          "TALMA_DOWNLOAD=" + box.download, "TALMA_TEMP=" + box.temp};
}

// Copies a shared structure into the sandbox under another name.
std::string CopyStructure(const Sandbox& box, const std::string& from, const std::string& to) {
  const std::string path = box.root + "/" + to;
  fs::copy_file(SharedStructure(from), path, fs::copy_options::overwrite_existing);
  return path;
}

bool FileHolds(const std::string& path, const std::string& text) {
  return ReadText(path).find(text) != std::string::npos;
}

TEST(ProgramProcess, NewWithTwoFilesLoadsTwoLayers) {
  Sandbox box("process_two_files");
  const std::string a = CopyStructure(box, "1ubq.pdb", "a.pdb");
  const std::string b = CopyStructure(box, "1ubq.pdb", "b.pdb");
  ProgramRun run = StartProgram({"-new", a, b}, SandboxEnvironment(box), box.root + "/run");
  // Each load writes its log and records its file at once.
  const bool loaded = WaitUntil(
      [&] {
        return FileHolds(box.temp + "/inputlog1.txt", "/done loading layer 0:a") &&
               FileHolds(box.temp + "/inputlog2.txt", "/done loading layer 1:b") &&
               FileHolds(box.user + "/recfiles.ini", "P" + b + "\n");
      },
      30);
  StopProgram(run);
  EXPECT_TRUE(loaded) << ReadText(run.errPath);
  EXPECT_FALSE(fs::exists(box.user + "/TALMA_shared_area")) << "-new keeps away from the hand-over";
}

TEST(ProgramProcess, SecondCopyHandsItsFilesToTheFirst) {
  Sandbox box("process_hand_over");
  const std::string a = CopyStructure(box, "1ubq.pdb", "a.pdb");
  const std::string b = CopyStructure(box, "1ubq.pdb", "b.pdb");
  ProgramRun master = StartProgram({}, SandboxEnvironment(box), box.root + "/master");
  const std::string area = box.user + "/TALMA_shared_area";
  ASSERT_TRUE(WaitUntil([&] { return ReadText(area).substr(0, 5) == "TALMA"; }, 20));
  ProgramRun second = StartProgram({a, b}, SandboxEnvironment(box), box.root + "/second");
  EXPECT_EQ(WaitForProgram(second, 30), 0);
  EXPECT_EQ(ReadText(second.outPath),
            "data transmitted to another running copy of talma.\nUse -new to launch a second instance.\n");
  const bool loaded = WaitUntil(
      [&] { return FileHolds(box.user + "/recfiles.ini", "P" + a + "\n") && FileHolds(box.user + "/recfiles.ini", "P" + b + "\n"); },
      30);
  StopProgram(master);
  EXPECT_TRUE(loaded) << ReadText(master.errPath);
  EXPECT_EQ(ReadText(master.outPath), "Opening " + a + "\nOpening " + b + "\n");
}

// Eight copies started at the same moment, as a file manager does with eight
// files: one program opens all eight; the other seven say they handed their
// file over and end.
TEST(ProgramProcess, EightCopiesStartedAtOnceOpenEightFilesInOneProgram) {
  Sandbox box("process_eight_at_once");
  constexpr int kCopies = 8;
  std::vector<std::string> files;
  for (int i = 0; i < kCopies; ++i) files.push_back(CopyStructure(box, "pept.pdb", "p" + std::to_string(i) + ".pdb"));
  std::vector<ProgramRun> runs;
  for (int i = 0; i < kCopies; ++i)
    runs.push_back(StartProgram({files[i]}, SandboxEnvironment(box), box.root + "/copy" + std::to_string(i)));
  // Seven end, each having handed its file over; one keeps running.
  std::vector<int> status(kCopies, -2);
  auto endedCount = [&] {
    int n = 0;
    for (int i = 0; i < kCopies; ++i) {
      int st = 0;
      if (status[i] == -2 && runs[i].pid > 0 && waitpid(runs[i].pid, &st, WNOHANG) == runs[i].pid) {
        status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        runs[i].pid = -1;
      }
      n += status[i] != -2;
    }
    return n;
  };
  WaitUntil([&] { return endedCount() >= kCopies - 1; }, 90);
  int running = -1;
  for (int i = 0; i < kCopies; ++i) {
    if (status[i] == -2) {
      EXPECT_EQ(running, -1) << "exactly one copy is the program";
      running = i;
      continue;
    }
    EXPECT_EQ(status[i], 0) << ReadText(runs[i].errPath);
    EXPECT_EQ(ReadText(runs[i].outPath),
              "data transmitted to another running copy of talma.\nUse -new to launch a second instance.\n");
  }
  ASSERT_NE(running, -1);
  // Every file is loaded (each load writes a log naming its layer), and the
  // program's output names each file handed to it once.
  auto logs = [&] {
    std::string text;
    for (const auto& entry : fs::directory_iterator(box.temp))
      if (entry.path().filename().string().rfind("inputlog", 0) == 0) text += ReadText(entry.path().string());
    return text;
  };
  auto allLoaded = [&] {
    const std::string text = logs();
    for (int i = 0; i < kCopies; ++i)
      if (text.find(":p" + std::to_string(i) + "\n") == std::string::npos) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(allLoaded, 60)) << logs();
  StopProgram(runs[running]);
  const std::string opened = ReadText(runs[running].outPath);
  for (int i = 0; i < kCopies; ++i) {
    SCOPED_TRACE(files[i]);
    const std::string line = "Opening " + files[i] + "\n";
    const size_t first = opened.find(line);
    EXPECT_EQ(first == std::string::npos, i == running) << opened;
    if (first != std::string::npos) {
      EXPECT_EQ(opened.find(line, first + 1), std::string::npos) << "opened once";
    }
  }
}

// Runs a shell command line (the xdotool calls), its output in *out.
int Sh(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[256];
  std::string text;
  while (fgets(buffer, sizeof buffer, p)) text += buffer;
  if (out) *out = text;
  return pclose(p);
}

TEST(ProgramProcess, UnreadableFirstFileIsNamedAndNothingLoads) {
  if (Sh("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  Sandbox box("process_unreadable");
  const std::string a = CopyStructure(box, "1ubq.pdb", "a.pdb");
  const std::string missing = box.root + "/missing.pdb";
  ProgramRun run = StartProgram({"-new", missing, a}, SandboxEnvironment(box), box.root + "/run");
  // The note alert (396 pixels wide, as tall as its message) waits for the user.
  std::string window;
  const bool shown = WaitUntil(
      [&] {
        std::string ids;
        Sh("xdotool search --onlyvisible --name '.*' 2>/dev/null", &ids);
        for (size_t at = 0; at < ids.size();) {
          size_t end = ids.find('\n', at);
          const std::string id = ids.substr(at, end - at);
          at = end == std::string::npos ? ids.size() : end + 1;
          std::string geometry;
          Sh("xdotool getwindowgeometry " + id + " 2>/dev/null", &geometry);
          if (geometry.find("Geometry: 396x") != std::string::npos) {
            window = id;
            return true;
          }
        }
        return false;
      },
      20);
  ASSERT_TRUE(shown);
  // Return over the alert dismisses it; the program then ends by itself.
  Sh("xdotool mousemove --window " + window + " 200 100 key Return");
  EXPECT_EQ(WaitForProgram(run, 20), 0);
  EXPECT_FALSE(fs::exists(box.temp + "/inputlog1.txt")) << "no file was loaded";
  EXPECT_FALSE(FileHolds(box.user + "/recfiles.ini", a));
  EXPECT_TRUE(fs::exists(box.user + "/Default.prf")) << "the user files are written on the way out";
}

}  // namespace
