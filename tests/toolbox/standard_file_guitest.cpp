// The file dialogs and the colour picker under Xvfb: scripted answers, the
// real Motif file selection box listing what the filter accepts and
// answering OK with a typed path, the save dialog asking before an existing
// file is taken (and leaving that file alone), and the colour picker
// answered with typed values. Screenshots of the open dialog and the picker
// go to out/ for a person to look at.
#include <gtest/gtest.h>

#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/color_picker.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
#include "toolbox/windows.h"

namespace fs = std::filesystem;

namespace {

void PostKey(char c, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = static_cast<uint8_t>(c);
  e.modifiers = modifiers;
  ScriptPostEvent(e);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the box's file list.
std::vector<std::string> ListedNames(Widget box) {
  std::vector<std::string> names;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(box, XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
  for (int i = 0; i < count; ++i) {
    char* text = static_cast<char*>(
        XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    names.push_back(fs::path(text).filename().string());
    XtFree(text);
  }
  return names;
}

bool ShotOfWidget(Widget w, const std::string& name) {
  Widget shell = XtParent(w);
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
  Rect r;
  SetRect(&r, x, y, x + width, y + height);
  std::vector<RGBColor> pixels;
  return ScriptReadRootPixels(r, &pixels) &&
         WritePng(TestOutputDir() + "/" + name, width, height, pixels);
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ScriptSetModalTimeout(5000);
    dir_ = fs::path(TestOutputDir()) / PerTestName("standard_file_test");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "1crn.pdb") << "ATOM      1  N   THR A   1      17.047  14.099   3.625\n";
    std::ofstream(dir_ / "2ptc.pdb") << "HEADER    COMPLEX\n";
    std::ofstream(dir_ / "map.ccp4", std::ios::binary) << std::string("\x01\x00\x00\x00", 4);
    SetStandardFileFolder(dir_.string());
  }
  void TearDown() override {
    SetStandardFileShownHook(nullptr);
    ScriptSetModalShownHook(nullptr);
    ScriptSetModalTimeout(0);
    ScriptClearAnswers();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FileDialogs, ScriptedAnswersChooseOrCancel) {
  StandardFileReply reply;
  ScriptAnswerFileDialog((dir_ / "1crn.pdb").string());
  ScriptAnswerFileDialog(std::nullopt);
  Point centred{-1, -1};
  StandardGetFile(nullptr, centred, &reply);
  EXPECT_TRUE(reply.good);
  EXPECT_EQ(reply.path, (dir_ / "1crn.pdb").string());
  StandardGetFile(nullptr, centred, &reply);
  EXPECT_FALSE(reply.good);
  ASSERT_EQ(ScriptDialogLog().size(), 2u);
  EXPECT_EQ(ScriptDialogLog()[0].kind, ShownDialog::kOpenFile);
  EXPECT_EQ(ScriptDialogLog()[0].answer, (dir_ / "1crn.pdb").string());
  EXPECT_TRUE(ScriptDialogLog()[1].cancelled);
  // The folder of the last choice is where the next dialog opens.
  EXPECT_EQ(GetStandardFileFolder(), dir_.string() + "/");
}

TEST_F(FileDialogs, OpenListsWhatTheFilterAcceptsAndTakesATypedPath) {
  std::vector<std::string> listed, listedInSub;
  int shown = 0;
  SetStandardFileShownHook([&] {
    Widget box = CurrentStandardFileWidget();
    if (++shown == 1) {
      listed = ListedNames(box);
      ShotOfWidget(box, "open_dialog.png");
      // A folder, named as the user types it: the box opens it and stays up.
      SetStandardFileText("sub");
    } else {
      listedInSub = ListedNames(box);
      SetStandardFileText("../2ptc.pdb");
    }
    PressStandardFileButton(true);
  });
  StandardFileReply reply;
  StandardGetFile([](const std::string& path) { return path.ends_with(".pdb"); }, Point{-1, -1}, &reply);
  EXPECT_EQ(listed, (std::vector<std::string>{"1crn.pdb", "2ptc.pdb"}));
  EXPECT_TRUE(listedInSub.empty());
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(reply.good);
  EXPECT_EQ(reply.path, (dir_ / "2ptc.pdb").string());
  EXPECT_FALSE(ScriptDialogLog().back().timedOut);
}

TEST_F(FileDialogs, SaveAsksBeforeAnExistingFileAndLeavesItInPlace) {
  const fs::path existing = dir_ / "1crn.pdb";
  const std::string before = ReadAll(existing);
  int shown = 0;
  std::string proposed;
  SetStandardFileShownHook([&] {
    if (++shown == 1) {
      Widget text = XmFileSelectionBoxGetChild(CurrentStandardFileWidget(), XmDIALOG_TEXT);
      char* s = XmTextFieldGetString(text);
      proposed = s;
      XtFree(s);
    }
    if (shown == 3) {
      PressStandardFileButton(false);
      return;
    }
    SetStandardFileText(existing.string());
    PressStandardFileButton(true);
  });
  // The question's default is Cancel: Return and Esc both keep the file,
  // and the file dialog comes back.
  int questions = 0;
  ScriptSetModalShownHook([&](WindowPtr) { PostKey(++questions == 1 ? kReturnChar : kEscapeChar); });
  StandardFileReply reply;
  StandardPutFile("Save PDB file as…", "1crn.pdb", Point{-1, -1}, &reply);
  EXPECT_EQ(proposed, "1crn.pdb");
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(questions, 2);
  EXPECT_FALSE(reply.good);
  EXPECT_EQ(ReadAll(existing), before);

  // Scripted: the question answered "Replace"; the file is still there for
  // the writer to replace.
  ScriptSetModalShownHook(nullptr);
  ScriptAnswerFileDialog(existing.string());
  ScriptAnswerAlert(0, 1);
  StandardPutFile("Save PDB file as…", "1crn.pdb", Point{-1, -1}, &reply);
  EXPECT_TRUE(reply.good);
  EXPECT_TRUE(reply.replacing);
  EXPECT_EQ(ReadAll(existing), before);
  const auto& log = ScriptDialogLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 1].kind, ShownDialog::kCautionAlert);
  EXPECT_EQ(log[log.size() - 1].texts, std::vector<std::string>{"Replace existing “1crn.pdb”?"});
  EXPECT_EQ(log[log.size() - 2].kind, ShownDialog::kSaveFile);
  EXPECT_EQ(log[log.size() - 2].prompt, "Save PDB file as…");
  EXPECT_EQ(log[log.size() - 2].defaultName, "1crn.pdb");
}

// Runs a shell command line (xdotool); its exit status.
int Sh(const std::string& command) { return std::system(command.c_str()); }

// The box's shell on the screen: x, y, width, height.
std::vector<int> ShellGeometry(Widget box) {
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(XtParent(box), XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
  return {x, y, width, height};
}

// Keys pressed for real with the pointer over the box, then Return: one
// xdotool command each ("type 'x.pdb'" takes the rest of its line).
void KeysIntoBox(Widget box, const std::vector<std::string>& keys) {
  const std::vector<int> g = ShellGeometry(box);
  Sh("xdotool mousemove " + std::to_string(g[0] + g[2] / 2) + " " + std::to_string(g[1] + g[3] / 2) + " sleep 0.2");
  for (const std::string& k : keys) Sh("xdotool " + k);
  Sh("xdotool key Return");
}

// A text typed for real with the pointer over the box, then Return.
void TypeIntoBox(Widget box, const std::string& text) { KeysIntoBox(box, {"type --delay 10 '" + text + "'"}); }

// The typed name replaces the proposed one; Ctrl+A in the name field
// (select all in other programs) puts no ^A into it.
TEST_F(FileDialogs, TypingAFileNameReplacesTheProposedOne) {
  if (Sh("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  const struct {
    std::vector<std::string> keys;
    const char* name;
  } rows[] = {
      {{"type --delay 10 'typed.pdb'"}, "typed.pdb"},
      {{"type --delay 10 'ab'", "key ctrl+a", "type --delay 10 'c.pdb'"}, "abc.pdb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int shown = 0;
    SetStandardFileShownHook([&] {
      if (++shown == 1) {
        KeysIntoBox(CurrentStandardFileWidget(), row.keys);
        return;
      }
      PressStandardFileButton(false);
    });
    StandardFileReply reply;
    StandardPutFile("Save PDB file as…", "1crn.pdb", Point{-1, -1}, &reply);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(reply.good);
    EXPECT_EQ(reply.path, (dir_ / row.name).string()) << "not appended to the proposed name";
    EXPECT_FALSE(reply.replacing);
  }
}

TEST_F(FileDialogs, OpenDialogKeepsItsSizeInATypedFolder) {
  if (Sh("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  const std::string folder = "a_folder_whose_name_is_longer_than_the_names_in_it";
  fs::create_directories(dir_ / folder / "s");
  std::ofstream(dir_ / folder / "x.pdb") << "HEADER\n";
  std::vector<std::vector<int>> sizes;
  std::vector<std::string> listed;
  SetStandardFileShownHook([&] {
    Widget box = CurrentStandardFileWidget();
    const std::vector<int> g = ShellGeometry(box);
    sizes.push_back({g[2], g[3]});
    if (sizes.size() == 1) {
      TypeIntoBox(box, folder);
      return;
    }
    listed = ListedNames(box);
    ShotOfWidget(box, "open_dialog_in_typed_folder.png");
    PressStandardFileButton(false);
  });
  StandardFileReply reply;
  StandardGetFile(nullptr, Point{-1, -1}, &reply);
  EXPECT_FALSE(reply.good);
  ASSERT_EQ(sizes.size(), 2u) << "the box came back in the typed folder";
  EXPECT_EQ(listed, std::vector<std::string>{"x.pdb"});
  EXPECT_EQ(sizes[1], sizes[0]) << "the box keeps its size";
}

// A name the box cannot take, typed for real: the box stays up and says
// why under its list (a beep alone is silent on most desktops). The
// symmetry copy's old default name "X-Y,X,Z+1/6.pdb" reads as a folder.
TEST_F(FileDialogs, ARefusedNameIsExplainedInTheBox) {
  if (Sh("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  const std::string dir = dir_.string();
  struct Row {
    bool save;
    const char* typed;
    std::string says;
  };
  const Row rows[] = {
      {true, "no_such_folder/x.pdb", "The folder “" + dir + "/no_such_folder” does not exist."},
      {true, "X-Y,X,Z+1/6.pdb", "The folder “" + dir + "/X-Y,X,Z+1” does not exist."},
      {true, "missing/", "The folder “" + dir + "/missing” does not exist."},
      {true, "1crn.pdb/x.pdb", "“" + dir + "/1crn.pdb” is a file, not a folder."},
      {false, "nothere.pdb", "There is no file “nothere.pdb” in “" + dir + "”."},
      {false, "gone/1crn.pdb", "The folder “" + dir + "/gone” does not exist."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    SetStandardFileFolder(dir);
    int shown = 0;
    std::string before, after;
    bool labelShown = false;
    SetStandardFileShownHook([&] {
      Widget box = CurrentStandardFileWidget();
      if (++shown == 1) {
        before = StandardFileMessage();
        TypeIntoBox(box, row.typed);
        return;
      }
      after = StandardFileMessage();
      Widget label = XtNameToWidget(box, "talmaFileMessage");
      labelShown = label && XtIsManaged(label) && XtIsRealized(label);
      if (&row == &rows[1]) ShotOfWidget(box, "save_dialog_refused_name.png");
      PressStandardFileButton(false);
    });
    StandardFileReply reply;
    if (row.save) StandardPutFile("Save PDB file as…", "1crn.pdb", Point{-1, -1}, &reply);
    else StandardGetFile(nullptr, Point{-1, -1}, &reply);
    EXPECT_FALSE(reply.good);
    EXPECT_EQ(shown, 2) << "the box stays up after the refusal";
    EXPECT_EQ(before, "") << "nothing said before a name was refused";
    EXPECT_EQ(after, row.says);
    EXPECT_TRUE(labelShown) << "the reason is on the screen";
  }
}

TEST_F(FileDialogs, ColourPickerTakesTypedValuesAndKeepsUntouchedChannels) {
  const RGBColor start{1234, 40000, 65535};
  RGBColor out{1, 2, 3};
  std::vector<RGBColor> pixels;
  Rect content{};
  ScriptSetModalShownHook([&](WindowPtr w) {
    GetWindowContentGlobal(w, &content);
    ScriptReadRootPixels(content, &pixels);
    // The red field has the keyboard with its text selected.
    PostKey('2');
    PostKey('5');
    PostKey('5');
    PostKey(kReturnChar);
  });
  EXPECT_TRUE(GetColor(Point{-1, -1}, "Select a Color", &start, &out));
  EXPECT_EQ(out.red, 65535);
  EXPECT_EQ(out.green, 40000);  // not touched: exactly as it was
  EXPECT_EQ(out.blue, 65535);
  ASSERT_FALSE(pixels.empty());
  WritePng(TestOutputDir() + "/color_picker.png", content.right - content.left,
           content.bottom - content.top, pixels);
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_EQ(ScriptDialogLog().back().kind, ShownDialog::kColorPicker);
  EXPECT_EQ(ScriptDialogLog().back().prompt, "Select a Color");

  // Cancel leaves the caller's colour as it was; scripted answers too.
  ScriptSetModalShownHook([](WindowPtr) { PostKey(kEscapeChar); });
  RGBColor kept{7, 8, 9};
  EXPECT_FALSE(GetColor(Point{-1, -1}, "Cancel = by atom type", &start, &kept));
  EXPECT_EQ(kept, (RGBColor{7, 8, 9}));
  ScriptAnswerColorPicker(RGBColor{1, 2, 3});
  ScriptAnswerColorPicker(std::nullopt);
  EXPECT_TRUE(GetColor(Point{-1, -1}, "p", &start, &kept));
  EXPECT_EQ(kept, (RGBColor{1, 2, 3}));
  EXPECT_FALSE(GetColor(Point{-1, -1}, "p", &start, &kept));
}

}  // namespace
