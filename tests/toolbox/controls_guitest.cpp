// The Control Manager under Xvfb: values kept in range, hit parts, push
// buttons released inside or outside, scroll bars tracked live (arrows and
// page areas repeating while held, the thumb following the pointer) with
// and without action procedures, and pop-up fields choosing from their list.
// The mouse is the scripted one: a drag is the pointer moved by the action
// procedure while the button is held.
#include <gtest/gtest.h>

#include <vector>

#include "support/gui_support.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    Rect r;
    SetRect(&r, 300, 200, 700, 500);
    window_ = NewCWindow(nullptr, &r, "controls", true, noGrowDocProc, kFirstWindowOfClass, false, 0);
    ASSERT_NE(window_, nullptr);
    SetPort(window_);
    DrainEvents(50);
  }
  void TearDown() override {
    ScriptReleaseMouse();
    KillControls(window_);
    DisposeWindow(window_);
    DrainEvents(20);
  }
  ControlHandle Make(int left, int top, int right, int bottom, int16_t proc, int32_t value, int32_t min,
                     int32_t max, const char* title = "") {
    Rect r;
    SetRect(&r, left, top, right, bottom);
    return NewControl(window_, &r, title, true, value, min, max, proc, 0);
  }
  // A local point of the window as a global one.
  Point Global(int h, int v) {
    Point p;
    SetPt(&p, h, v);
    SetPort(window_);
    LocalToGlobal(&p);
    return p;
  }
  Point Local(int h, int v) {
    Point p;
    SetPt(&p, h, v);
    return p;
  }
  WindowPtr window_ = nullptr;
};

TEST_F(Controls, ValuesStayWithinTheirRange) {
  ControlHandle c = Make(10, 10, 26, 200, scrollBarProc, 50, 0, 100);
  struct Row {
    int32_t set;
    int32_t got;
  };
  for (Row r : {Row{70, 70}, Row{-5, 0}, Row{1000, 100}, Row{100, 100}}) {
    SetControlValue(c, r.set);
    EXPECT_EQ(GetControlValue(c), r.got);
  }
  SetControlMaximum(c, 40);
  EXPECT_EQ(GetControlValue(c), 40);
  SetControlMinimum(c, 60);  // the maximum follows a minimum above it
  EXPECT_EQ(GetControlMaximum(c), 60);
  EXPECT_EQ(GetControlValue(c), 60);
  // Values beyond 16 bits, as long scroll ranges need.
  SetControlMinimum(c, 0);
  SetControlMaximum(c, 200000);
  SetControlValue(c, 150000);
  EXPECT_EQ(GetControlValue(c), 150000);
}

TEST_F(Controls, PartsUnderThePoint) {
  ControlHandle bar = Make(10, 10, 26, 210, scrollBarProc, 0, 0, 100);  // vertical, 200 high
  ControlHandle button = Make(100, 10, 180, 30, pushButProc, 0, 0, 1, "OK");
  ControlHandle box = Make(100, 50, 250, 66, checkBoxProc, 0, 0, 1, "Hydrogens");
  struct Row {
    int h, v;
    int16_t part;
    ControlHandle control;
  };
  const Row rows[] = {
      {18, 15, kControlUpButtonPart, bar},     {18, 205, kControlDownButtonPart, bar},
      {18, 30, kControlIndicatorPart, bar},    {18, 100, kControlPageDownPart, bar},
      {120, 20, kControlButtonPart, button},   {110, 58, kControlCheckBoxPart, box},
      {300, 200, kControlNoPart, nullptr},
  };
  for (const Row& r : rows) {
    ControlHandle found = nullptr;
    EXPECT_EQ(FindControl(Local(r.h, r.v), window_, &found), r.part) << r.h << "," << r.v;
    EXPECT_EQ(found, r.control);
  }
  SetControlValue(bar, 100);  // the thumb at the bottom: the track above is page up
  EXPECT_EQ(TestControl(bar, Local(18, 100)), kControlPageUpPart);
  HiliteControl(button, kControlInactivePart);
  ControlHandle found = nullptr;
  EXPECT_EQ(FindControl(Local(120, 20), window_, &found), kControlNoPart);
  HideControl(box);
  EXPECT_EQ(FindControl(Local(110, 58), window_, &found), kControlNoPart);
  // A scroll bar with nothing to scroll has arrows but no thumb.
  SetControlMaximum(bar, 0);
  EXPECT_EQ(TestControl(bar, Local(18, 100)), kControlNoPart);
}

TEST_F(Controls, PushButtonsCountOnlyWhenReleasedInside) {
  ControlHandle button = Make(100, 10, 180, 30, pushButProc, 0, 0, 1, "OK");
  ScriptSetMouse(Global(120, 20), false);
  EXPECT_EQ(TrackControl(button, Local(120, 20)), kControlButtonPart);
  ScriptSetMouse(Global(300, 200), false);  // dragged off before the release
  EXPECT_EQ(TrackControl(button, Local(120, 20)), kControlNoPart);
  EXPECT_EQ(GetControlHilite(button), 0);
}

TEST_F(Controls, ScrollBarsTrackArrowsPagesAndTheThumbLive) {
  ControlHandle bar = Make(10, 10, 26, 210, scrollBarProc, 10, 0, 100);
  // An arrow held down: the action runs again and again until the release.
  int calls = 0;
  ScriptSetMouse(Global(18, 205), true);
  int16_t part = TrackControl(bar, Local(18, 205), [&](ControlHandle c, int16_t p) {
    EXPECT_EQ(p, kControlDownButtonPart);
    SetControlValue(c, GetControlValue(c) + 1);
    if (++calls == 4) ScriptSetMouse(Global(18, 205), false);
  });
  EXPECT_EQ(part, kControlDownButtonPart);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(GetControlValue(bar), 14);
  // Without an action the arrows step by 1 and the page areas by a tenth.
  ScriptSetMouse(Global(18, 15), false);
  TrackControl(bar, Local(18, 15));
  EXPECT_EQ(GetControlValue(bar), 13);
  ScriptSetMouse(Global(18, 190), false);
  TrackControl(bar, Local(18, 190));
  EXPECT_EQ(GetControlValue(bar), 23);
  // The thumb dragged down: the value follows the pointer while the button
  // is held, and the action sees each new value.
  SetControlValue(bar, 0);
  std::vector<int32_t> seen;
  int v = 34 + 42;  // clicked at v 34 on the thumb (v 26 to 42 at value 0), then moved
  ScriptSetMouse(Global(18, v), true);
  part = TrackControl(bar, Local(18, 34), [&](ControlHandle c, int16_t p) {
    EXPECT_EQ(p, kControlIndicatorPart);
    seen.push_back(GetControlValue(c));
    v += 42;
    ScriptSetMouse(Global(18, v), v < 150);
  });
  EXPECT_EQ(part, kControlIndicatorPart);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.back(), 50);
  // Dragged beyond the end, the value stops at the maximum.
  SetControlValue(bar, 0);
  ScriptSetMouse(Global(18, 400), false);
  TrackControl(bar, Local(18, 34));
  EXPECT_EQ(GetControlValue(bar), 100);
}

TEST_F(Controls, PopupFieldsChooseFromTheirList) {
  ControlHandle popup = Make(20, 100, 260, 120, popupMenuProc, 1, 0, 0, "Method:");
  SetPopupControlItems(popup, {"Steepest Descent", "Conjugate Gradients", "Adopted Basis Newton-Raphson"});
  EXPECT_EQ(GetControlMaximum(popup), 3);
  Rect bounds;
  GetControlBounds(popup, &bounds);
  // The list opens with the current choice over the field, one 16-pixel row
  // below the other; the pointer released on the third row chooses it.
  ControlHandle found = nullptr;
  ASSERT_EQ(FindControl(Local(200, 110), window_, &found), kControlMenuPart);
  Point third = Global(200, 100 + 2 * 16 + 8);
  ScriptSetMouse(third, false);
  EXPECT_EQ(TrackControl(popup, Local(200, 110)), kControlMenuPart);
  EXPECT_EQ(GetControlValue(popup), 3);
  // Released away from the list: nothing changes.
  ScriptSetMouse(Global(10, 280), false);
  EXPECT_EQ(TrackControl(popup, Local(200, 110)), kControlNoPart);
  EXPECT_EQ(GetControlValue(popup), 3);
}

TEST_F(Controls, PopupListReturnsTheRowUnderThePointer) {
  const std::vector<std::string> rows = {"1crn.pdb", "1ubq.pdb", "4hhb.pdb"};
  PopupListStyle style;
  style.font = kFontIDGeneva;
  style.size = 10;
  style.rowHeight = 12;
  Point at = Local(50, 50);
  struct Row {
    int h, v;
    int row;
  };
  // One pixel of frame, then 12-pixel rows.
  for (Row r : {Row{60, 51 + 6, 0}, Row{60, 51 + 12 + 6, 1}, Row{60, 51 + 24 + 11, 2}, Row{60, 51 + 36 + 2, -1},
                Row{20, 60, -1}}) {
    ScriptSetMouse(Global(r.h, r.v), false);
    EXPECT_EQ(PopupListSelect(window_, at, rows, -1, style), r.row) << r.v;
  }
}

}  // namespace
