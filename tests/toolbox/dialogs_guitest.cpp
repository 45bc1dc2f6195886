// The Dialog Manager under Xvfb: item lists read from the resource syntax
// (and mistakes refused), ParamText in static texts and in the log, typing
// and clicking through ModalDialog with the events a user gives, hits on
// enabled items only, alert stages and cancel items, scripted answers and
// the modal timeout.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/embedded.h"
#include "support/gui_support.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {

const RGBColor kBlack{0, 0, 0};

void PostKey(char c, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = static_cast<uint8_t>(c);
  e.modifiers = modifiers;
  ScriptPostEvent(e);
}

void PostKeys(const std::string& text) {
  for (char c : text) PostKey(c);
}

Point GlobalCentre(DialogPtr d, int16_t item) {
  Rect r, content;
  GetDialogItem(d, item, nullptr, nullptr, &r);
  GetWindowContentGlobal(d, &content);
  Point p;
  SetPt(&p, content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2);
  return p;
}

// A click as the user gives it: the button goes down at p and comes up there.
void PostClick(Point p) {
  ScriptSetMouse(p, false);
  EventRecord e;
  e.what = mouseDown;
  e.where = p;
  ScriptPostEvent(e);
}

// A settings-like dialog: OK 1, Cancel 2, two fields, a check box, a dimmed
// button, a static text.
const std::vector<std::string> kFormItems = {
    "1 button 150 230 170 290 \"OK\"",
    "2 button 150 150 170 210 \"Cancel\"",
    "3 edit 20 120 36 280 \"12.5\"",
    "4 edit 50 120 66 280 \"\"",
    "5 checkbox 80 20 96 200 \"Show hydrogens\"",
    "6 button 110 20 130 120 \"Dimmed\"",
    "7 static 20 20 40 110 \"Distance:\" disabled",
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptReleaseMouse();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ScriptSetModalTimeout(3000);
    ParamText("", "", "", "");
  }
  void TearDown() override {
    ScriptSetModalShownHook(nullptr);
    ScriptSetModalTimeout(0);
    ScriptReleaseMouse();
    for (DialogPtr d : made_) DisposeDialog(d);
    DrainEvents(20);
  }
  DialogPtr Make(const std::vector<std::string>& items, int width = 300, int height = 180) {
    Rect r;
    SetRect(&r, 200, 150, 200 + width, 150 + height);
    DialogPtr d = NewDialog(&r, "", true, dBoxProc, kFirstWindowOfClass, false, 0, items);
    if (d) made_.push_back(d);
    return d;
  }
  std::vector<DialogPtr> made_;
};

TEST_F(Dialogs, ItemListsAreReadAndMistakesRefused) {
  DialogPtr d = Make({"1 button 10 20 30 80 \"OK\"", "2 checkbox 40 20 56 200 \"Hydrogens\" disabled",
                      "3 radio 60 20 76 200 \"CA\"", "4 static 80 20 96 200 \"Text with \\\"quotes\\\"\"",
                      "5 edit 100 20 116 200 \"7\"", "6 user 10 100 30 180", "7 icon 10 200 42 232 id 300",
                      "8 scrollbar 120 20 136 200 value 5 min 0 max 10",
                      "9 popup 140 20 160 200 \"Method:\" menu 0"});
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(CountDITL(d), 9);
  struct Row {
    int16_t item;
    int16_t kind;
    Rect rect;
    const char* text;
  };
  const Row rows[] = {
      {1, kButtonDialogItem, {10, 20, 30, 80}, "OK"},
      {2, kCheckBoxDialogItem | kItemDisableBit, {40, 20, 56, 200}, "Hydrogens"},
      {3, kRadioButtonDialogItem, {60, 20, 76, 200}, "CA"},
      {4, kStaticTextDialogItem, {80, 20, 96, 200}, "Text with \"quotes\""},
      {5, kEditTextDialogItem, {100, 20, 116, 200}, "7"},
      {6, kUserDialogItem, {10, 100, 30, 180}, ""},
      {7, kIconDialogItem, {10, 200, 42, 232}, ""},
      {8, kResourceControlDialogItem, {120, 20, 136, 200}, ""},
  };
  for (const Row& r : rows) {
    int16_t kind = -1;
    ControlHandle c = nullptr;
    Rect box;
    GetDialogItem(d, r.item, &kind, &c, &box);
    EXPECT_EQ(kind, r.kind) << "item " << r.item;
    EXPECT_EQ(box, r.rect) << "item " << r.item;
    std::string text;
    GetDialogItemText(d, r.item, &text);
    EXPECT_EQ(text, r.text) << "item " << r.item;
    EXPECT_EQ(c != nullptr, (r.kind & ~kItemDisableBit) >= kButtonDialogItem &&
                                (r.kind & ~kItemDisableBit) <= kResourceControlDialogItem);
  }
  ControlHandle bar = GetDialogItemControl(d, 8);
  EXPECT_EQ(GetControlProcID(bar), scrollBarProc);
  EXPECT_EQ(GetControlValue(bar), 5);
  EXPECT_EQ(GetControlMaximum(bar), 10);
  EXPECT_EQ(GetControlProcID(GetDialogItemControl(d, 9)), popupMenuProc);
  EXPECT_EQ(GetDialogKeyboardFocusItem(d), 5);

  const std::vector<std::string> bad[] = {
      {"1 button 10 20 30 \"OK\""},                   // three corners
      {"2 button 10 20 30 80 \"OK\""},                // numbered out of order
      {"1 slider 10 20 30 80"},                       // no such kind
      {"1 button 10 20 30 80 \"OK"},                  // unclosed quote
      {"1 edit 10 20 30 80 \"x\" colour 3"},          // no such option
      {"1 scrollbar 10 20 30 80 value five"},         // not a number
  };
  for (const auto& lines : bad) EXPECT_EQ(Make(lines), nullptr) << lines[0];
}

TEST_F(Dialogs, TemplatesComeFromTheResourceText) {
  const std::string extra = R"(
DLOG 901
  bounds 40 40 140 340
  items 902
  position 0x280A
  default 3
  cancel 1
  visible 0
end
DITL 902
  1 button 70 220 90 290 "Stop"
  2 button 70 140 90 210 "Go"
  3 button 70 20 90 100 "Later"
end
DLOG 903
  bounds 40 40 140 340
  items 904
end
)";
  std::string text = std::string(kEmbeddedResourceText, kEmbeddedResourceLength) + extra;
  std::string error;
  ASSERT_TRUE(LoadResourceText(text.data(), text.size(), &error)) << error;
  DialogPtr d = GetNewDialog(901, nullptr, kFirstWindowOfClass);
  ASSERT_NE(d, nullptr);
  made_.push_back(d);
  EXPECT_FALSE(IsWindowVisible(d));
  EXPECT_EQ(GetDialogResourceID(d), 901);
  EXPECT_EQ(GetDialogDefaultItem(d), 3);
  EXPECT_EQ(GetDialogCancelItem(d), 1);
  Rect content;
  GetWindowContentGlobal(d, &content);
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  EXPECT_EQ(content.left, (screenW - 300) / 2);  // centred by its position word
  EXPECT_EQ(content.right - content.left, 300);
  // A DLOG whose DITL is missing, and a missing DLOG, make no dialog.
  EXPECT_EQ(GetNewDialog(903, nullptr, kFirstWindowOfClass), nullptr);
  EXPECT_EQ(GetNewDialog(905, nullptr, kFirstWindowOfClass), nullptr);
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
}

TEST_F(Dialogs, ParamTextFillsStaticTextsAndTheLog) {
  ParamText("Distance", " is ", "3.5", "");
  DialogPtr d = Make({"1 button 150 230 170 290 \"OK\"", "2 static 20 20 40 280 \"^0^1^2^3 (^4)\" disabled"});
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(ScriptDialogLog().empty());
  const ShownDialog& shown = ScriptDialogLog().back();
  EXPECT_EQ(shown.params[0], "Distance");
  EXPECT_EQ(shown.params[2], "3.5");
  EXPECT_EQ(shown.texts, std::vector<std::string>{"Distance is 3.5 (^4)"});
  EXPECT_EQ(SubstituteParamText("^3^2^1^0^"), "3.5 is Distance^");
  // The item keeps its own text; the strings are put in when it is drawn.
  std::string text;
  GetDialogItemText(d, 2, &text);
  EXPECT_EQ(text, "^0^1^2^3 (^4)");
}

TEST_F(Dialogs, TypingEditsTheFieldWithTheKeyboard) {
  DialogPtr d = Make(kFormItems);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetDialogKeyboardFocusItem(d), 3);
  // The first field starts with its whole text selected: typing replaces it.
  PostKeys("3.75");
  PostKey(kBackspaceChar);
  PostKey(kLeftArrowChar);
  PostKey(kLeftArrowChar);
  PostKeys("0");
  PostKey(kEndChar);
  PostKeys("5");
  PostKey(kTabChar);
  PostKeys("abc");
  PostKey(kLeftArrowChar, shiftKey);
  PostKey(kLeftArrowChar, shiftKey);
  PostKeys("Z");
  PostKey(kReturnChar);
  int16_t hit = 0;
  std::vector<int16_t> hits;
  do {
    ModalDialog(StdFilterProc, &hit);
    hits.push_back(hit);
  } while (hit != 1 && hit != 2);
  std::string first, second;
  GetDialogItemText(d, 3, &first);
  GetDialogItemText(d, 4, &second);
  EXPECT_EQ(first, "30.75");
  EXPECT_EQ(second, "aZ");
  EXPECT_EQ(hits.back(), 1);
  EXPECT_FALSE(ScriptDialogLog().back().timedOut);
  // Each change of an enabled field is reported as a hit on it.
  EXPECT_EQ(std::count(hits.begin(), hits.end(), 3), 7);
}

TEST_F(Dialogs, ClicksHitEnabledItemsOnly) {
  DialogPtr d = Make(kFormItems);
  ASSERT_NE(d, nullptr);
  HiliteControl(GetDialogItemControl(d, 6), kControlInactivePart);
  DrainEvents(50);
  // A click on the dimmed button, the disabled static text and outside the
  // dialog hit nothing; the click on the check box does.
  PostClick(GlobalCentre(d, 6));
  PostClick(GlobalCentre(d, 7));
  Point outside;
  SetPt(&outside, 20, 900);
  PostClick(outside);
  Point box = GlobalCentre(d, 5);
  EventRecord e;
  e.what = mouseDown;
  e.where = box;
  ScriptPostEvent(e);
  int16_t hit = 0;
  ScriptSetModalShownHook([&](WindowPtr) { ScriptSetMouse(box, false); });
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 5);
  EXPECT_FALSE(ScriptDialogLog().back().timedOut);
  // With nothing more to do the timeout ends the dialog with its cancel item.
  ScriptSetModalTimeout(300);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 2);
  EXPECT_TRUE(ScriptDialogLog().back().timedOut);
}

TEST_F(Dialogs, ScriptedAnswersSetTextsAndReportHits) {
  DialogPtr d = Make(kFormItems);
  ASSERT_NE(d, nullptr);
  ScriptAnswerDialog(0, {5, 1}, {{3, "9.5"}, {4, "name"}});
  int16_t hit = 0;
  ModalDialog(StdFilterProc, &hit);
  EXPECT_EQ(hit, 5);
  ModalDialog(StdFilterProc, &hit);
  EXPECT_EQ(hit, 1);
  std::string text;
  GetDialogItemText(d, 3, &text);
  EXPECT_EQ(text, "9.5");
  GetDialogItemText(d, 4, &text);
  EXPECT_EQ(text, "name");
  const ShownDialog& shown = ScriptDialogLog().back();
  EXPECT_TRUE(shown.scripted);
  EXPECT_EQ(shown.hits, (std::vector<int16_t>{5, 1}));
  // An answer for another dialog id is left for that dialog.
  ScriptAnswerDialog(777, {1});
  ScriptSetModalTimeout(300);
  ModalDialog(StdFilterProc, &hit);
  EXPECT_EQ(hit, 2);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 1);
}

TEST_F(Dialogs, HiddenItemsAreNeitherDrawnNorHit) {
  DialogPtr d = Make(kFormItems);
  ASSERT_NE(d, nullptr);
  Rect r;
  GetDialogItem(d, 5, nullptr, nullptr, &r);
  Point inside;
  SetPt(&inside, r.left + 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(FindDialogItem(d, inside), 5);
  HideDialogItem(d, 5);
  EXPECT_TRUE(IsDialogItemHidden(d, 5));
  EXPECT_EQ(FindDialogItem(d, inside), 0);
  std::vector<RGBColor> pixels;
  ASSERT_TRUE(ScriptReadPortPixels(d, r, &pixels));
  for (const RGBColor& c : pixels) ASSERT_FALSE(SameColor(c, kBlack)) << "a hidden item was drawn";
  // Hiding the focused field passes the keyboard to the next one.
  HideDialogItem(d, 3);
  EXPECT_EQ(GetDialogKeyboardFocusItem(d), 4);
  ShowDialogItem(d, 5);
  EXPECT_EQ(FindDialogItem(d, inside), 5);
}

TEST_F(Dialogs, DisposingTheWindowForgetsTheDialogAndItsControls) {
  Rect r;
  SetRect(&r, 200, 150, 500, 330);
  DialogPtr d = NewDialog(&r, "", true, dBoxProc, kFirstWindowOfClass, false, 0, kFormItems);
  ASSERT_TRUE(IsDialog(d));
  ControlHandle ok = GetDialogItemControl(d, 1);
  ASSERT_TRUE(IsValidControl(ok));
  DisposeWindow(d);
  EXPECT_FALSE(IsDialog(d));
  EXPECT_FALSE(IsValidControl(ok));
}

TEST_F(Dialogs, TextWrapsAtBlanksThenSlashesThenCharacters) {
  DialogPtr d = Make(kFormItems);
  SetPort(d);
  TextFont(systemFont);
  TextSize(12);
  const int w = StringWidth("aaaaaaaa");  // eight letters to a line
  struct Row {
    std::string text;
    std::vector<int> starts;
  };
  const Row rows[] = {
      {"", {0}},
      {"aaaa", {0}},
      {"aaaa aaaa aaaa", {0, 5, 10}},
      {"aaaa   aaaa", {0, 7}},  // the blanks stay at the end of the first line
      {std::string(20, 'a'), {0, 8, 16}},
      {"aaaa/aaaa/aaaa", {0, 5, 10}},
      {"one\ntwo", {0, 4}},
      {"one\r\ntwo\n", {0, 5, 9}},
      {"a\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", {0, 15}},  // never inside a character
  };
  for (const Row& r : rows) EXPECT_EQ(WrapTextLines(r.text, w), r.starts) << r.text;
}

TEST_F(Dialogs, AlertsKeepTheirStagesAndCancelItems) {
  const std::string extra = R"(
ALRT 910
  bounds 40 40 140 340
  items 910
  stages 0x0044
  position 0x300A
  cancel 2
end
DITL 910
  1 button 70 220 90 290 "OK"
  2 button 70 140 90 210 "Stop"
  3 static 10 60 60 290 "^0" disabled
end
)";
  std::string text = std::string(kEmbeddedResourceText, kEmbeddedResourceLength) + extra;
  std::string error;
  ASSERT_TRUE(LoadResourceText(text.data(), text.size(), &error)) << error;
  ResetAlertStage();
  ParamText("Stage test", "", "", "");
  ScriptSetModalShownHook([](WindowPtr) { PostKey(kEscapeChar); });
  EXPECT_EQ(CautionAlert(910, nullptr), 2);  // Esc: the cancel item
  ScriptSetModalShownHook([](WindowPtr) { PostKey(kReturnChar); });
  EXPECT_EQ(CautionAlert(910, nullptr), 1);  // second stage: Return, the default
  EXPECT_EQ(GetAlertStage(), 1);
  EXPECT_EQ(CautionAlert(910, nullptr), -1);  // third stage shows no box
  ASSERT_GE(ScriptDialogLog().size(), 3u);
  EXPECT_EQ(ScriptDialogLog().back().texts, std::vector<std::string>{"Stage test"});
  ResetAlertStage();
  EXPECT_EQ(Alert(999, nullptr), -1);  // no such alert
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
}

// In the tests, an alert or dialog that nothing queued, posted or hooked can
// answer fails the running test at once with its text and ends: an alert
// with its default item, a dialog with its cancel item.
int16_t gUnansweredHit = 0;
DialogPtr gUnansweredDialog = nullptr;

TEST_F(Dialogs, NobodyToAnswerFailsTheTestAtOnceAndCloses) {
  const std::string extra = R"(
ALRT 911
  bounds 40 40 140 340
  items 911
  stages 0x4444
  cancel 2
end
DITL 911
  1 button 70 220 90 290 "OK"
  2 button 70 140 90 210 "Stop"
  3 static 10 60 60 290 "^0" disabled
end
)";
  std::string text = std::string(kEmbeddedResourceText, kEmbeddedResourceLength) + extra;
  std::string error;
  ASSERT_TRUE(LoadResourceText(text.data(), text.size(), &error)) << error;
  ScriptSetModalTimeout(0);
  ResetAlertStage();
  ParamText("Cannot open file nowhere.pdb", "", "", "");
  EXPECT_NONFATAL_FAILURE(gUnansweredHit = Alert(911, nullptr),
                          "An alert nobody answers (id 911): Cannot open file nowhere.pdb");
  EXPECT_EQ(gUnansweredHit, 1);
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_TRUE(ScriptDialogLog().back().unanswered);
  EXPECT_FALSE(ScriptDialogLog().back().timedOut);

  gUnansweredDialog = Make(kFormItems);
  ASSERT_NE(gUnansweredDialog, nullptr);
  EXPECT_NONFATAL_FAILURE(ModalDialog(StdFilterProc, &gUnansweredHit), "A dialog nobody answers");
  EXPECT_EQ(gUnansweredHit, 2);

  // A key posted before the dialog waits answers it: no failure.
  PostKey(kReturnChar);
  ModalDialog(StdFilterProc, &gUnansweredHit);
  EXPECT_EQ(gUnansweredHit, 1);
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
}

// Runs the dialog until a button (1 or 2) is hit.
int16_t RunUntilButton() {
  int16_t hit = 0;
  do ModalDialog(StdFilterProc, &hit);
  while (hit != 1 && hit != 2);
  return hit;
}

// Runs a shell command line (xdotool); its exit status.
int Sh(const std::string& command) { return std::system(command.c_str()); }

TEST_F(Dialogs, CommandLetterPressesTheFirstButtonTitledWithIt) {
  // Alt typed for real over the box, as the user does: Alt+C is "Cancel".
  if (Sh("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  {
    DialogPtr d = Make({"1 button 90 220 110 290 \"Replace\"", "2 button 90 140 110 210 \"Cancel\"",
                        "3 static 10 60 60 290 \"Replace existing \u201cB.pdb\u201d?\" disabled"});
    ASSERT_NE(d, nullptr);
    int shown = 0;
    ScriptSetModalShownHook([&](WindowPtr w) {
      if (++shown > 1) return;
      Rect r;
      GetWindowContentGlobal(w, &r);
      Sh("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
         " sleep 0.2 key alt+c");
    });
    EXPECT_EQ(RunUntilButton(), 2);
    EXPECT_FALSE(ScriptDialogLog().back().timedOut) << "Alt+C reached the box";
    ScriptSetModalShownHook(nullptr);
  }
  // The rule, with posted keys: Command-c, then Return (the default, 1)
  // for the boxes in which it presses nothing.
  struct Case {
    const char* what;
    std::vector<std::string> items;
    int16_t expected;
  } cases[] = {
      {"Cancel", {"1 button 90 220 110 290 \"OK\"", "2 button 90 140 110 210 \"Cancel\""}, 2},
      {"a leading blank", {"1 button 90 220 110 290 \"OK\"", "2 button 90 140 110 210 \" Cancel\""}, 2},
      {"a small letter", {"1 button 90 220 110 290 \"OK\"", "2 button 90 140 110 210 \"cancel\""}, 1},
      {"a dimmed button", {"1 button 90 220 110 290 \"OK\"", "2 button 90 140 110 210 \"Cancel\" disabled"}, 1},
      {"a text field copies", {"1 button 90 220 110 290 \"OK\"", "2 button 90 140 110 210 \"Cancel\"",
                               "3 edit 20 120 36 280 \"12.5\""}, 1},
  };
  for (const Case& c : cases) {
    DialogPtr d = Make(c.items);
    ASSERT_NE(d, nullptr) << c.what;
    PostKey('c', cmdKey);
    PostKey(kReturnChar);
    EXPECT_EQ(RunUntilButton(), c.expected) << c.what;
    ScriptResetEvents();  // the Return a pressed button left
    DisposeDialog(d);
    made_.pop_back();
  }
}

// The pixels of a text drawn in a fresh window.
std::vector<RGBColor> TextPixels(const std::string& text) {
  Rect r;
  SetRect(&r, 100, 100, 300, 140);
  WindowPtr w = NewCWindow(nullptr, &r, "text", true, plainDBox, kFirstWindowOfClass, false, 0);
  SetPort(w);
  TextFont(systemFont);
  TextSize(12);
  Rect all;
  GetWindowPortBounds(w, &all);
  EraseRect(&all);
  MoveTo(10, 25);
  DrawString(text.c_str());
  std::vector<RGBColor> px;
  EXPECT_TRUE(ScriptReadPortPixels(w, all, &px));
  DisposeWindow(w);
  return px;
}

TEST_F(Dialogs, CurlyQuotesAreDrawnAsQuotesNotQuestionMarks) {
  const std::vector<RGBColor> curly = TextPixels("\u201cB.pdb\u201d"), question = TextPixels("?B.pdb?"),
                              blank = TextPixels("");
  auto same = [](const std::vector<RGBColor>& a, const std::vector<RGBColor>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RGBColor& x, const RGBColor& y) {
             return x.red == y.red && x.green == y.green && x.blue == y.blue;
           });
  };
  ASSERT_FALSE(curly.empty());
  EXPECT_FALSE(same(curly, blank)) << "the text is drawn";
  EXPECT_FALSE(same(curly, question)) << "curly quotes are not drawn as '?'";
  // A character no font has is drawn as '?', one with plain letters as them.
  EXPECT_TRUE(same(TextPixels("\u4e00"), TextPixels("?")));
  // The Motif labels (Latin-1) take the plain letters.
  EXPECT_EQ(DisplayText("\u201cB.pdb\u201d \u2013 \u2018x\u2019\u2026 \u00e9\u4e00"), "\"B.pdb\" - 'x'... \xe9?");
}

TEST_F(Dialogs, DefaultOutlineAndCheckMarkArePainted) {
  DialogPtr d = Make(kFormItems);
  ASSERT_NE(d, nullptr);
  SetDialogDefaultItem(d, 1);
  ControlHandle check = GetDialogItemControl(d, 5);
  SetControlValue(check, 1);
  Rect ring;
  GetDialogItem(d, 1, nullptr, nullptr, &ring);
  std::vector<RGBColor> pixels;
  Rect left;
  SetRect(&left, ring.left - 4, ring.top + 6, ring.left - 1, ring.bottom - 6);
  ASSERT_TRUE(ScriptReadPortPixels(d, left, &pixels));
  for (const RGBColor& c : pixels) EXPECT_TRUE(SameColor(c, kBlack)) << "outline missing";
  // The check box's X crosses its box: its centre is black when checked.
  Rect box;
  GetDialogItem(d, 5, nullptr, nullptr, &box);
  int mid = (box.top + box.bottom) / 2;
  Rect centre;
  SetRect(&centre, box.left + 8, mid, box.left + 9, mid + 1);
  ASSERT_TRUE(ScriptReadPortPixels(d, centre, &pixels));
  EXPECT_TRUE(SameColor(pixels[0], kBlack));
  SetControlValue(check, 0);
  ASSERT_TRUE(ScriptReadPortPixels(d, centre, &pixels));
  EXPECT_FALSE(SameColor(pixels[0], kBlack));
}

}  // namespace
