// Notes and questions as the user sees them: the presenter's alert boxes
// under Xvfb, answered with the keys a user presses (posted to the event
// queue while the box is on the screen), their logged texts, the growth of
// the note box for a long text, and a screenshot of the note box
// (out/alert_199.png) for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/dialog_utils.h"

namespace {

void PostKey(char c, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = static_cast<uint8_t>(c);
  e.modifiers = modifiers;
  ScriptPostEvent(e);
}

class AlertBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ClearAlertLog();
    InstallAlertPresenter();
    // A box nobody answers ends by itself instead of hanging the test.
    ScriptSetModalTimeout(4000);
  }
  void TearDown() override {
    ScriptSetModalShownHook(nullptr);
    ScriptSetModalTimeout(0);
    SetAlertPresenter(AlertPresenter{});
  }
  // Answers the next box with keys once it is on the screen.
  void AnswerWithKeys(std::vector<std::pair<char, uint16_t>> keys) {
    ScriptSetModalShownHook([keys](WindowPtr) {
      for (auto [c, m] : keys) PostKey(c, m);
    });
  }
};

TEST_F(AlertBoxes, NotesShowTheExactTextInTheNoteBox) {
  struct Row {
    std::string text;
    long number;
    bool withNumber;
    std::string shown;
  };
  const Row rows[] = {
      {"Cannot open the PDB file...", 0, false, "Cannot open the PDB file..."},
      {"Too many atoms in residue", 0, true, "Too many atoms in residue  (0)"},
      {"Bad record at line", -5, true, "Bad record at line  (-5)"},
  };
  for (const Row& r : rows) {
    ScriptClearDialogLog();
    ClearAlertLog();
    AnswerWithKeys({{kReturnChar, 0}});
    if (r.withNumber) {
      ShowAlertWithNumber(r.text, r.number);
    } else {
      ShowAlert(r.text);
    }
    ASSERT_EQ(ScriptDialogLog().size(), 1u) << r.shown;
    const ShownDialog& shown = ScriptDialogLog()[0];
    EXPECT_EQ(shown.kind, ShownDialog::kNoteAlert);
    EXPECT_EQ(shown.id, kNoteAlertId);
    EXPECT_EQ(shown.params[0], r.shown);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], r.shown);
    EXPECT_FALSE(shown.timedOut) << "Return did not dismiss the note";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, r.shown);
  }
}

TEST_F(AlertBoxes, QuestionsAnswerTheKeysWithEachDefault) {
  struct Row {
    bool defaultYes;
    char key;
    uint16_t modifiers;
    int answer;
  };
  const Row rows[] = {
      {true, kReturnChar, 0, 1},    {true, kEnterChar, 0, 1},   {true, kEscapeChar, 0, 0},
      {true, 'y', cmdKey, 1},       {true, 'n', cmdKey, 0},     {false, kReturnChar, 0, 0},
      {false, kEnterChar, 0, 0},    {false, kEscapeChar, 0, 0}, {false, 'y', cmdKey, 1},
      {false, 'n', cmdKey, 0},
  };
  for (const Row& r : rows) {
    ScriptClearDialogLog();
    AnswerWithKeys({{r.key, r.modifiers}});
    const std::string text = "Do you want to discard the map?";
    int answer = r.defaultYes ? ConfirmAlert(text) : ConfirmAlertDefaultNo(text);
    EXPECT_EQ(answer, r.answer) << (r.defaultYes ? "Yes" : "No") << " default, key " << int(r.key);
    ASSERT_EQ(ScriptDialogLog().size(), 1u);
    const ShownDialog& shown = ScriptDialogLog()[0];
    EXPECT_EQ(shown.kind, ShownDialog::kCautionAlert);
    EXPECT_EQ(shown.id, r.defaultYes ? kQuestionYesAlertId : kQuestionNoAlertId);
    EXPECT_EQ(shown.texts, std::vector<std::string>{text});
    EXPECT_FALSE(shown.timedOut);
  }
}

TEST_F(AlertBoxes, CommandPeriodAndOtherLettersLeaveTheQuestionUp) {
  // Command-period and Command-Q press nothing; the box stays until the
  // timeout gives it its default.
  ScriptSetModalTimeout(600);
  AnswerWithKeys({{'.', cmdKey}, {'q', cmdKey}});
  EXPECT_EQ(ConfirmAlertDefaultNo("Replace the layer?"), 0);
  ASSERT_EQ(ScriptDialogLog().size(), 1u);
  EXPECT_TRUE(ScriptDialogLog()[0].timedOut);
}

TEST_F(AlertBoxes, ScriptedAnswersTakeTheirItems) {
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // "Yes" in the No-default box
  ScriptAnswerAlert(kQuestionYesAlertId, 2);  // "No"
  EXPECT_EQ(ConfirmAlertDefaultNo("Overwrite?"), 1);
  EXPECT_EQ(ConfirmAlert("Overwrite?"), 0);
  // An answer for another box is not taken by this one.
  ScriptSetModalTimeout(300);
  ScriptAnswerAlert(kQuestionYesAlertId, 1);
  EXPECT_EQ(ConfirmAlertDefaultNo("Overwrite?"), 0);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 1);
  ScriptClearAnswers();
}

TEST_F(AlertBoxes, LongTextsGrowTheNoteBoxAndShowWhole) {
  // A message with a long path appended, far beyond 255 characters.
  std::string path = "/home/someone/structures/very/deeply/nested/folder/of/the/project/with/many/levels/";
  for (int i = 0; i < 12; ++i) path += "and_more_levels_of_folders_" + std::to_string(i) + "/";
  std::string text = "Cannot open the file " + path + "1abc.pdb because it is not a PDB file and cannot be read";
  ASSERT_GT(text.size(), 500u);
  Rect content{};
  std::vector<RGBColor> pixels;
  ScriptSetModalShownHook([&](WindowPtr w) {
    GetWindowContentGlobal(w, &content);
    ScriptReadRootPixels(content, &pixels);
    PostKey(kReturnChar);
  });
  ShowAlert(text);
  if (!pixels.empty())
    WritePng(TestOutputDir() + "/alert_199_long.png", content.right - content.left,
             content.bottom - content.top, pixels);
  ASSERT_EQ(ScriptDialogLog().size(), 1u);
  EXPECT_EQ(ScriptDialogLog()[0].texts[0], text);
  EXPECT_GT(content.bottom - content.top, 250 - 57) << "the box did not grow for the long text";
  EXPECT_EQ(AlertLog().back().text, text);
}

TEST_F(AlertBoxes, FatalNotesShowTheStopBoxThenEnd) {
  SetFatalAlertsThrow(true);
  ScriptAnswerAlert(kNoteAlertId, 1);
  EXPECT_THROW(ShowAlert("Not enough memory to start", true), FatalAlert);
  SetFatalAlertsThrow(false);
  ASSERT_EQ(ScriptDialogLog().size(), 1u);
  EXPECT_EQ(ScriptDialogLog()[0].kind, ShownDialog::kStopAlert);
  EXPECT_EQ(ScriptDialogLog()[0].texts, std::vector<std::string>{"Not enough memory to start"});
}

int gErased = 0, gRedrawn = 0, gRebuilt = 0;

TEST_F(AlertBoxes, OnlyTheAboveBelowStereoModeTouchesTheView) {
  const ModalDisplayHooks keep = gModalDisplayHooks;
  gModalDisplayHooks = {[] { ++gErased; }, [] { ++gRedrawn; }, [] { ++gRebuilt; }};
  struct Row {
    uint8_t stereoOn;
    int32_t mode;
    int erased, redrawn;
  };
  // A note erases and redraws; a question erases only (the caller redraws).
  for (Row r : {Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{1, 1, 2, 1}}) {
    gStereoOn = r.stereoOn;
    gStereoMode = r.mode;
    gErased = gRedrawn = 0;
    ScriptAnswerAlert(kNoteAlertId, 1);
    ShowAlertWithNumber("Too many atoms in residue", 12);
    ScriptAnswerAlert(kQuestionYesAlertId, 1);
    ConfirmAlert("Continue?");
    EXPECT_EQ(gErased, r.erased) << int(r.stereoOn) << " " << r.mode;
    EXPECT_EQ(gRedrawn, r.redrawn) << int(r.stereoOn) << " " << r.mode;
  }
  // The colour picker rebuilds the GL context whatever the answer.
  gRebuilt = 0;
  RGBColor in{1, 2, 3}, out{4, 5, 6};
  ScriptAnswerColorPicker(std::nullopt);
  EXPECT_FALSE(PickColor(Point{-1, -1}, "Select a Color", in, out));
  EXPECT_EQ(out, (RGBColor{4, 5, 6}));
  ScriptAnswerColorPicker(RGBColor{7, 8, 9});
  EXPECT_TRUE(PickColor(Point{-1, -1}, "Select a Color", in, out));
  EXPECT_EQ(out, (RGBColor{7, 8, 9}));
  EXPECT_EQ(gRebuilt, 2);
  gStereoOn = 0;
  gStereoMode = 0;
  gModalDisplayHooks = keep;
}

TEST_F(AlertBoxes, NoteBoxScreenshot) {
  // The note box as a person sees it: icon, text, outlined OK button.
  const std::string text = "Cannot open the PDB file...  (12)";
  std::vector<RGBColor> pixels;
  Rect content{};
  ScriptSetModalShownHook([&](WindowPtr w) {
    GetWindowContentGlobal(w, &content);
    ScriptReadRootPixels(content, &pixels);
    PostKey(kReturnChar);
  });
  ShowAlert(text);
  const int width = content.right - content.left, height = content.bottom - content.top;
  EXPECT_EQ(width, 436 - 40);
  // One line of text: the box shrinks from its drawn-up 193 pixels to the
  // text, keeping room for the icon and the button below.
  EXPECT_LT(height, 250 - 57);
  ASSERT_GT(height, 60);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  // The outline of the default button: black 2 to 4 pixels left of the OK
  // button, which keeps its distance from the box's bottom.
  const RGBColor black{0, 0, 0};
  int outlined = 0;
  for (int y = height - 33; y < height - 21; ++y)
    for (int x = 310; x <= 312; ++x) outlined += SameColor(pixels[y * width + x], black);
  EXPECT_GT(outlined, 10);
  EXPECT_TRUE(WritePng(TestOutputDir() + "/alert_199.png", width, height, pixels));
}

}  // namespace
