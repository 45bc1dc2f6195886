// The program's modal dialog utilities on real dialogs under Xvfb: the key
// filter against live items (dimmed defaults, leading blanks, small
// letters, Command-period), the item accessors, the default-button outline
// in pixels, the placement of GetNewDialogCentered, and the pop-up fields
// chosen with the (scripted) mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/settings.h"
#include "model/state.h"
#include "resources/embedded.h"
#include "support/gui_support.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"
#include "ui/popup_fields.h"

namespace {

const RGBColor kBlack{0, 0, 0};

// Shaped like the program's settings dialogs: OK 1, Cancel 2 (with a
// leading blank), the outline user item 3 over OK, then fields.
const std::vector<std::string> kSettingsItems = {
    "1 button 150 230 170 290 \"OK\"",
    "2 button 150 150 170 210 \" Cancel\"",
    "3 user 150 230 170 290 disabled",
    "4 checkbox 20 20 36 200 \"cancel the fit\"",
    "5 checkbox 40 20 56 200 \"Colors by chain\"",
    "6 edit 70 120 86 280 \"\"",
    "7 edit 100 120 116 280 \"\"",
    "8 user 130 20 146 200",
    "9 static 70 20 86 110 \"Angle:\" disabled",
};

class ShellDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptReleaseMouse();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    gStereoOn = 0;
    gStereoMode = 0;
  }
  void TearDown() override {
    ScriptReleaseMouse();
    gStereoOn = 0;
    for (DialogPtr d : made_) DisposeDialog(d);
    DrainEvents(20);
  }
  DialogPtr Make() {
    Rect r;
    SetRect(&r, 200, 150, 500, 330);
    DialogPtr d = NewDialog(&r, "", true, dBoxProc, kFirstWindowOfClass, false, 0, kSettingsItems);
    made_.push_back(d);
    return d;
  }
  static EventRecord Key(char c, uint16_t modifiers = 0) {
    EventRecord e;
    e.what = keyDown;
    e.message = static_cast<uint8_t>(c);
    e.modifiers = modifiers;
    return e;
  }
  std::vector<DialogPtr> made_;
};

TEST_F(ShellDialogs, KeyFilterPressesTheItemsOfALiveDialog) {
  DialogPtr d = Make();
  ASSERT_NE(d, nullptr);
  struct Row {
    const char* what;
    char key;
    uint16_t modifiers;
    bool dimOk;
    bool dimCancel;
    int16_t item;  // 0: not handled
  };
  const Row rows[] = {
      {"Return presses OK", kReturnChar, 0, false, false, 1},
      {"Enter presses OK", kEnterChar, 0, false, false, 1},
      {"Return with OK dimmed does nothing", kReturnChar, 0, true, false, 0},
      {"Esc presses Cancel", kEscapeChar, 0, false, false, 2},
      {"Esc with Cancel dimmed does nothing", kEscapeChar, 0, false, true, 0},
      {"Command-c finds \" Cancel\" past its blank", 'c', cmdKey, false, false, 2},
      {"Command-c with Cancel dimmed skips \"cancel the fit\"", 'c', cmdKey, false, true, 5},
      {"Command-o presses OK", 'o', cmdKey, false, false, 1},
      {"Command-period is left to the dialog", '.', cmdKey, false, false, 0},
      {"a letter without Command is typing", 'c', 0, false, false, 0},
  };
  for (const Row& r : rows) {
    SetDialogItemEnabled(d, 1, !r.dimOk);
    SetDialogItemEnabled(d, 2, !r.dimCancel);
    EventRecord e = Key(r.key, r.modifiers);
    int16_t item = 0;
    bool handled = DialogKeyFilter(d, &e, &item);
    EXPECT_EQ(handled, r.item != 0) << r.what;
    if (handled) {
      EXPECT_EQ(item, r.item) << r.what;
    }
  }
  SetDialogItemEnabled(d, 1, true);
  SetDialogItemEnabled(d, 2, true);
  EXPECT_EQ(FindDialogItemByKey(d, 'c'), 2);
  EXPECT_EQ(FindDialogItemByKey(d, 'z'), 0);
  // Other events are the Dialog Manager's.
  EventRecord click;
  click.what = mouseDown;
  int16_t item = 0;
  EXPECT_FALSE(DialogKeyFilter(d, &click, &item));
}

TEST_F(ShellDialogs, ModalLoopEndsOnReturnThroughTheFilter) {
  DialogPtr d = Make();
  ScriptSetModalTimeout(3000);
  for (char c : std::string("42")) {
    EventRecord e = Key(c);
    ScriptPostEvent(e);
  }
  EventRecord ret = Key(kReturnChar);
  ScriptPostEvent(ret);
  int16_t hit = 0;
  do {
    ModalDialog(DialogKeyFilter, &hit);
  } while (hit != 1 && hit != 2);
  ScriptSetModalTimeout(0);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(GetDialogItemNumber(d, 6), 42);
}

TEST_F(ShellDialogs, ItemAccessorsReadAndWriteNumbersRealsTextsAndChecks) {
  DialogPtr d = Make();
  struct RealRow {
    std::string text;
    double value;
  };
  for (const RealRow& r : {RealRow{"", kEmptyRealField}, RealRow{"12.5", 12.5}, RealRow{"-0.25x", -0.25},
                           RealRow{"abc", 0.0}, RealRow{" 3e2", 300.0}}) {
    SetDialogItemCString(d, 6, r.text);
    EXPECT_DOUBLE_EQ(GetDialogItemReal(d, 6), r.value) << "\"" << r.text << "\"";
  }
  struct IntRow {
    std::string text;
    int32_t value;
  };
  for (const IntRow& r : {IntRow{"", 0}, IntRow{"-42x", -42}, IntRow{"abc", 0}, IntRow{"99999999999", INT32_MAX}}) {
    SetDialogItemPString(d, 7, r.text);
    EXPECT_EQ(GetDialogItemNumber(d, 7), r.value) << "\"" << r.text << "\"";
  }
  SetDialogItemReal(1.23456, d, 6);
  EXPECT_EQ(GetDialogItemCString(d, 6), "1.235");
  SetDialogItemReal(-0.0004, d, 6);
  EXPECT_EQ(GetDialogItemCString(d, 6), "-0.000");
  SetDialogItemNumber(-120, d, 7);
  EXPECT_EQ(GetDialogItemCString(d, 7), "-120");
  // Texts are kept whole, however long.
  const std::string longText(400, 'x');
  SetDialogItemCString(d, 7, longText);
  EXPECT_EQ(GetDialogItemCString(d, 7), longText);
  SetDialogItemCheck(d, 4, true);
  EXPECT_EQ(GetDialogItemCheck(d, 4), 1);
  SetDialogItemCheck(d, 4, false);
  EXPECT_EQ(GetDialogItemCheck(d, 4), 0);
  EXPECT_TRUE(IsDialogItemEnabled(d, 5));
  SetDialogItemEnabled(d, 5, false);
  EXPECT_FALSE(IsDialogItemEnabled(d, 5));
  EXPECT_FALSE(IsDialogItemEnabled(d, 9));  // a static text disabled in its list
  EXPECT_EQ(GetDefaultDialogItem(d), 1);
  EXPECT_EQ(GetDialogItemRect(d, 8), (Rect{130, 20, 146, 200}));
}

TEST_F(ShellDialogs, DefaultButtonOutlineIsARoundedRingAroundOk) {
  DialogPtr d = Make();
  SetDialogItemProc(d, 3, DrawDefaultButtonOutline);
  DrawDialog(d);
  // OK is 230..290 x 150..170; the ring is 3 pixels wide, 4 outside it.
  std::vector<RGBColor> pixels;
  Rect left;
  SetRect(&left, 226, 158, 229, 162);
  ASSERT_TRUE(ScriptReadPortPixels(d, left, &pixels));
  for (const RGBColor& c : pixels) EXPECT_TRUE(SameColor(c, kBlack));
  Rect gap;
  SetRect(&gap, 229, 158, 230, 162);  // between the ring and the button's frame
  ASSERT_TRUE(ScriptReadPortPixels(d, gap, &pixels));
  for (const RGBColor& c : pixels) EXPECT_FALSE(SameColor(c, kBlack));
  Rect corner;
  SetRect(&corner, 226, 146, 227, 147);  // rounded: the very corner stays white
  ASSERT_TRUE(ScriptReadPortPixels(d, corner, &pixels));
  EXPECT_FALSE(SameColor(pixels[0], kBlack));
}

TEST_F(ShellDialogs, CentredConstructorPlacesTheDialog) {
  const std::string extra = R"(
DLOG 920
  bounds 40 40 140 340
  items 920
  visible 0
end
DITL 920
  1 button 70 220 90 290 "OK"
  2 button 70 140 90 210 "Cancel"
end
)";
  std::string text = std::string(kEmbeddedResourceText, kEmbeddedResourceLength) + extra;
  std::string error;
  ASSERT_TRUE(LoadResourceText(text.data(), text.size(), &error)) << error;
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  struct Row {
    int version;
    bool aboveBelow;
    int left, top;
  };
  const Row rows[] = {
      {0x0760, false, 40, 40},  // a modern system keeps the template's place
      {0x0600, false, (screenW - 300) / 2, (screenH - 35 - 100) / 3 + 35},
      {0x0760, true, (screenW - 300) / 2, (screenH / 2 - 100 - 25) / 3 + 25},
  };
  for (const Row& r : rows) {
    gStereoOn = r.aboveBelow ? 1 : 0;
    gStereoMode = r.aboveBelow ? 1 : 0;
    gScreenWidth = screenW;
    gScreenHeight = screenH;
    DialogPtr d = GetNewDialogCentered(920, nullptr, kFirstWindowOfClass, r.version);
    ASSERT_NE(d, nullptr);
    made_.push_back(d);
    Rect content;
    GetWindowContentGlobal(d, &content);
    EXPECT_EQ(content.left, r.left) << std::hex << r.version;
    EXPECT_EQ(content.top, r.top) << std::hex << r.version;
  }
  EXPECT_EQ(GetNewDialogCentered(921, nullptr, kFirstWindowOfClass, 0x0760), nullptr);
  // The rule itself: never closer than 15 pixels below the menu bar.
  Rect tall;
  SetRect(&tall, 0, 0, 200, 2000);
  Rect screen;
  SetRect(&screen, 0, 0, 1280, 1024);
  PlaceDialogRect(&tall, screen, 20);
  EXPECT_EQ(tall.top, 35);
  EXPECT_EQ(tall.left, 540);
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
}

TEST_F(ShellDialogs, PopupFieldsShowAndTakeAChoice) {
  DialogPtr d = Make();
  int choice = 1;
  bool active = true;
  PopupField f;
  f.item = 8;
  f.choices = [] { return std::vector<std::string>{"Nothing", "CA", "Backbone"}; };
  f.choice = [&] { return choice; };
  f.choose = [&](int row) { choice = row; };
  f.active = [&] { return active; };
  SetPopupFields(d, {f});
  DrawDialog(d);
  // The triangle at the right of the field (rows bottom - 7 to bottom - 4).
  auto triangle = [&] {
    std::vector<RGBColor> px;
    Rect r;
    SetRect(&r, 200 - 10, 146 - 7, 200 - 3, 146 - 6);
    ScriptReadPortPixels(d, r, &px);
    int black = 0;
    for (const RGBColor& c : px) black += SameColor(c, kBlack);
    return black;
  };
  EXPECT_GT(triangle(), 4);
  Rect content;
  GetWindowContentGlobal(d, &content);
  EventRecord click;
  click.what = mouseDown;
  SetPt(&click.where, content.left + 100, content.top + 138);
  int16_t item = 0;
  // The list opens on the current row ("CA"), centred on the click; rows
  // are 12 pixels: "Backbone" lies one row below the click.
  Point row2;
  SetPt(&row2, content.left + 60, content.top + 138 + 12);
  ScriptSetMouse(row2, false);
  EXPECT_TRUE(PopupDialogFilter(d, &click, &item));
  EXPECT_EQ(item, 0);  // the dialog stays up
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(gPopupNames, (std::vector<std::string>{"Nothing", "CA", "Backbone"}));
  // Released where it was pressed: the list opened on "Backbone" there, and
  // the choice stays.
  ScriptSetMouse(click.where, false);
  EXPECT_TRUE(PopupDialogFilter(d, &click, &item));
  EXPECT_EQ(choice, 2);
  // Released outside the list: the choice stays.
  Point away;
  SetPt(&away, content.left + 280, content.top + 20);
  ScriptSetMouse(away, false);
  EXPECT_TRUE(PopupDialogFilter(d, &click, &item));
  EXPECT_EQ(choice, 2);
  // An inactive field shows no triangle and opens no list.
  active = false;
  DrawPopupItem(d, 8);
  EXPECT_EQ(triangle(), 0);
  ScriptSetMouse(row2, false);
  choice = 0;
  EXPECT_TRUE(PopupDialogFilter(d, &click, &item));
  EXPECT_EQ(choice, 0);
  // Keys still go to the key filter; clicks elsewhere to the Dialog Manager.
  EventRecord ret = Key(kReturnChar);
  EXPECT_TRUE(PopupDialogFilter(d, &ret, &item));
  EXPECT_EQ(item, 1);
  SetPt(&click.where, content.left + 20, content.top + 5);
  EXPECT_FALSE(PopupDialogFilter(d, &click, &item));
}

}  // namespace
