// The program run as a separate process under Xvfb: two files loaded with
// -new, and a second copy handing its files to the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support_shell.h"

namespace fs = std::filesystem;

namespace {

struct Sandbox {
  std::string root, user, download, temp;
  explicit Sandbox(const std::string& name) {
    root = std::string(TALMA_BINARY_DIR) + "/test-sandbox/" + name;
    fs::remove_all(root);
    user = root + "/usrstuff";
    download = root + "/download";
    temp = root + "/temp";
    for (const std::string& d : {user, download, temp}) fs::create_directories(d);
    WriteQuietPreferences(user);
  }
};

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
  const std::string b = CopyStructure(box, "1A8O.pdb", "b.pdb");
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
  const std::string b = CopyStructure(box, "1A8O.pdb", "b.pdb");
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

}  // namespace
