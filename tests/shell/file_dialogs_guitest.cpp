// The program's file dialogs under Xvfb: the open dialog listing the files
// of each open kind and leaving the chosen path and size, the save dialog
// proposing the kind's name, asking before an existing file is taken and
// leaving that file in place for the writer, and Cancel leaving gPath alone.
#include <gtest/gtest.h>

#include <Xm/FileSB.h>
#include <Xm/Xm.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/paths.h"
#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
#include "ui/file_dialogs.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(CurrentStandardFileWidget(), XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
  for (int i = 0; i < count; ++i) {
    char* text = static_cast<char*>(
        XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    names.push_back(text);
    XtFree(text);
  }
  return names;
}

class FileDialogKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ScriptSetModalTimeout(5000);
    dir_ = fs::path(TestOutputDir()) / PerTestName("file_dialogs_test");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "1crn.pdb") << "ATOM      1  N   THR A   1      17.047  14.099   3.625\n";
    std::ofstream(dir_ / "Mine.prf", std::ios::binary) << std::string("1.3\0\0", 5);
    std::ofstream(dir_ / "map.ccp4", std::ios::binary) << std::string("\x10\x00\x00\x00", 4);
    SetFileDialogFolder(dir_.string());
  }
  void TearDown() override {
    SetStandardFileShownHook(nullptr);
    ScriptSetModalTimeout(0);
    ScriptClearAnswers();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FileDialogKinds, OpenListsTheFilesOfEachKind) {
  struct Row {
    int kind;
    std::vector<std::string> listed;
  };
  const Row rows[] = {
      {0, {"1crn.pdb"}},
      {3, {"1crn.pdb", "Mine.prf"}},
      {8, {"1crn.pdb", "Mine.prf", "map.ccp4"}},
      {1, {}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> listed;
    SetStandardFileShownHook([&] {
      listed = ListedNames();
      PressStandardFileButton(false);
    });
    gPath = "unchanged";
    int64_t size = 0;
    EXPECT_EQ(AskFileToOpen(true, r.kind, &size), 1);
    EXPECT_EQ(listed, r.listed) << "kind " << r.kind;
    EXPECT_EQ(gPath, "unchanged");
  }
}

TEST_F(FileDialogKinds, OpenLeavesThePathAndSize) {
  const std::string pdb = (dir_ / "1crn.pdb").string();
  SetStandardFileShownHook([] {
    SetStandardFileText("1crn.pdb");
    PressStandardFileButton(true);
  });
  int64_t size = 0;
  ASSERT_EQ(AskFileToOpen(true, 0, &size), 0);
  EXPECT_EQ(gPath, pdb);
  EXPECT_EQ(size, static_cast<int64_t>(fs::file_size(pdb)));
  EXPECT_EQ(gLastFileFolder, dir_.string());
  // Without asking: the size of the file already in gPath.
  gPath = (dir_ / "map.ccp4").string();
  ASSERT_EQ(AskFileToOpen(false, 8, &size), 0);
  EXPECT_EQ(size, 4);
  gPath = (dir_ / "missing").string();
  AskFileToOpen(false, 8, &size);
  EXPECT_EQ(size, -1);
}

TEST_F(FileDialogKinds, SaveProposesTheNameAndKeepsAnExistingFile) {
  const fs::path existing = dir_ / "1crn.pdb";
  gDisplayWindowSlot.title = "1crn.ent";
  // Confirmed over an existing file: the path is taken, the file still
  // holds its old text until the writer replaces it.
  ScriptAnswerFileDialog(existing.string());
  ScriptAnswerAlert(0, 1);  // "Replace"
  ASSERT_EQ(AskFileToSave(0), 0);
  EXPECT_EQ(gPath, existing.string());
  EXPECT_TRUE(fs::exists(existing));
  EXPECT_GT(fs::file_size(existing), 0u);
  const auto& log = ScriptDialogLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, ShownDialog::kSaveFile);
  EXPECT_EQ(log[0].prompt, "Save PDB file as…");
  EXPECT_EQ(log[0].defaultName, "1crn.pdb");
  EXPECT_EQ(log[1].kind, ShownDialog::kCautionAlert);

  // Declining the replacement, or cancelling, leaves gPath alone.
  gPath = "unchanged";
  ScriptAnswerFileDialog(existing.string());
  ScriptAnswerAlert(0, 2);
  EXPECT_EQ(AskFileToSave(0), 1);
  ScriptAnswerFileDialog(std::nullopt);
  EXPECT_EQ(AskFileToSave(3), 1);
  EXPECT_EQ(gPath, "unchanged");
  EXPECT_EQ(ScriptDialogLog().back().defaultName, "YourName.prf");

  // A new name needs no question.
  ScriptClearDialogLog();
  ScriptAnswerFileDialog((dir_ / "new.pov").string());
  ASSERT_EQ(AskFileToSave(2), 0);
  EXPECT_EQ(gPath, (dir_ / "new.pov").string());
  EXPECT_EQ(ScriptDialogLog().size(), 1u);
}

// Open A, then B (the current layer stays A): the save proposes A's name in
// A's folder, never the file loaded last.
TEST_F(FileDialogKinds, SaveProposesTheCurrentLayersOwnNameAndFolder) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  gLastLayer = 1;
  SetLayerName(gLayer[0], "A");
  gLayer[0].path = (dir_ / "a" / "A.pdb").string();
  SetLayerName(gLayer[1], "B");
  gLayer[1].path = (dir_ / "b" / "B.pdb").string();
  gDisplayWindowSlot.title = "B.pdb";
  gCurrentLayer = 0;
  ScriptAnswerFileDialog(std::nullopt);
  EXPECT_EQ(AskFileToSave(0), 1);
  EXPECT_EQ(ScriptDialogLog().back().defaultName, "A.pdb");
  EXPECT_EQ(GetStandardFileFolder(), (dir_ / "a").string() + "/");
  gCurrentLayer = 1;
  ScriptAnswerFileDialog(std::nullopt);
  EXPECT_EQ(AskFileToSave(4), 1);
  EXPECT_EQ(ScriptDialogLog().back().defaultName, "B.txt");
  EXPECT_EQ(GetStandardFileFolder(), (dir_ / "b").string() + "/");
  gLayer[0] = LayerRecord{};
  gLayer[1] = LayerRecord{};
  gLastLayer = -1;
  gCurrentLayer = 0;
}

}  // namespace
