// Window slots: closing by slot (a closed slot, a Toolbox window, the
// display window's marker), the redraw guard of the display window, the
// scrolled view rectangle and the size-box glyph in pixels.
#include <gtest/gtest.h>

#include <vector>

#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "support/gui_support.h"
#include "toolbox/controls.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"

namespace {

int gCloseCalls = 0;
int gRenderCalls = 0;

class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    gCloseCalls = gRenderCalls = 0;
    gDisplayWindowCalls.close = [] {
      ++gCloseCalls;
      gDisplayWindowSlot.window = nullptr;
    };
    gDisplayWindowCalls.render = [] { ++gRenderCalls; };
  }
  void TearDown() override {
    gDisplayWindowCalls = DisplayWindowCalls{};
    gLastLayer = -1;
    gLayer[0] = LayerRecord{};
    gLayer[1] = LayerRecord{};
  }
};

TEST_F(Slots, DisposeWindowRefClosesByKind) {
  WindowSlot closed;
  closed.top = 77;
  DisposeWindowRef(&closed);  // nothing to close: nothing changes
  EXPECT_EQ(closed.window, nullptr);
  EXPECT_EQ(closed.top, 77);

  WindowSlot slot;
  Rect r;
  SetRect(&r, 100, 100, 200, 150);
  WindowPtr w = NewCWindow(nullptr, &r, "slot", true, documentProc, kFirstWindowOfClass, true, 0);
  slot.window = w;
  slot.scrollBar = reinterpret_cast<void*>(0x10);  // controls die with their window
  slot.scrollBar2 = reinterpret_cast<void*>(0x20);
  slot.top = 100;
  slot.left = 100;
  DisposeWindowRef(&slot);
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(slot.scrollBar, nullptr);
  EXPECT_EQ(slot.scrollBar2, nullptr);
  EXPECT_FALSE(IsValidWindow(w));
  EXPECT_EQ(slot.top, 100);  // the position stays for the next opening

  gDisplayWindowSlot.window = kDisplayWindowOpen;
  DisposeWindowRef(&gDisplayWindowSlot);
  EXPECT_EQ(gCloseCalls, 1);
  EXPECT_EQ(gDisplayWindowSlot.window, nullptr);
  DisposeDisplayWindow();  // already closed
  EXPECT_EQ(gCloseCalls, 1);
}

TEST_F(Slots, RedrawDisplayWindowOnlyWithSomethingToDraw) {
  struct Case {
    bool open;
    int lastLayer;
    int groups;
    int result;
  } cases[] = {{false, 0, 3, 1}, {true, -1, 0, 1}, {true, 1, 0, 1}, {true, 1, 2, 0}};
  for (const Case& c : cases) {
    gDisplayWindowSlot.window = c.open ? kDisplayWindowOpen : nullptr;
    gLastLayer = c.lastLayer;
    gLayer[1] = LayerRecord{};
    gLayer[1].groups.resize(static_cast<size_t>(c.groups));
    gRenderCalls = 0;
    EXPECT_EQ(RedrawDisplayWindowIfLoaded(), c.result);
    EXPECT_EQ(gRenderCalls, c.result == 0 ? 1 : 0);
  }
  gDisplayWindowSlot.window = nullptr;
}

TEST_F(Slots, ScrolledViewRectFollowsTheScrollBars) {
  Rect r;
  SetRect(&r, 40, 60, 156, 176);
  WindowPtr w = NewCWindow(nullptr, &r, "scrolled", true, documentProc, kFirstWindowOfClass, true, 0);
  ASSERT_NE(w, nullptr);
  WindowSlot slot;
  slot.window = w;
  slot.bounds = SizeRect(100, 100);
  Rect out;
  GetScrolledViewRect(&slot, 300, 400, &out);  // no scroll bars: the whole picture
  EXPECT_EQ(out.bottom, 400);
  EXPECT_EQ(out.right, 300);
  Rect bar;
  SetRect(&bar, 100, -1, 116, 101);
  ControlHandle vertical = NewControl(w, &bar, "", true, 50, 0, 100, scrollBarProc, 0);
  ASSERT_NE(vertical, nullptr);
  slot.scrollBar2 = vertical;
  GetScrolledViewRect(&slot, 300, 400, &out);  // vertical at 50: rows 150 to 250
  EXPECT_EQ(out.top, 150);
  EXPECT_EQ(out.bottom, 250);
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.right, 300);
  SetRect(&bar, -1, 100, 101, 116);
  ControlHandle horizontal = NewControl(w, &bar, "", true, 100, 0, 100, scrollBarProc, 0);
  ASSERT_NE(horizontal, nullptr);
  slot.scrollBar = horizontal;
  GetScrolledViewRect(&slot, 300, 400, &out);  // horizontal at the end
  EXPECT_EQ(out.left, 200);
  EXPECT_EQ(out.right, 300);
  DisposeWindow(w);
}

TEST_F(Slots, SizeBoxGlyph) {
  GrafPtr port = NewOffscreenPort(30, 30);
  GrafPtr keep;
  GetPort(&keep);
  SetPort(port);
  DrawSizeBox(5, 5);
  SetPort(keep);
  std::vector<RGBColor> px;
  Rect r;
  SetRect(&r, 0, 0, 30, 30);
  ASSERT_TRUE(ScriptReadPortPixels(port, r, &px));
  auto at = [&](int h, int v) { return px[static_cast<size_t>(v) * 30 + h]; };
  const RGBColor black{0, 0, 0}, light{53248, 53248, 53248}, white{65535, 65535, 65535};
  EXPECT_TRUE(SameColor(at(5, 12), black));   // left edge
  EXPECT_TRUE(SameColor(at(12, 5), black));   // top edge
  EXPECT_TRUE(SameColor(at(8, 8), black));    // small frame h+3..h+7
  EXPECT_TRUE(SameColor(at(10, 10), light));  // inside the small frame
  EXPECT_TRUE(SameColor(at(16, 13), black));  // the open square's right side, h+11
  EXPECT_TRUE(SameColor(at(13, 16), black));  // its bottom, v+11
  EXPECT_TRUE(SameColor(at(18, 18), light));  // the box's bottom-right corner
  EXPECT_TRUE(SameColor(at(20, 20), white));  // outside the 15 x 15 box
  DisposeOffscreenPort(port);
}

}  // namespace
