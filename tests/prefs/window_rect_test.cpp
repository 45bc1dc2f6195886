// Acceptance of remembered window placements on a 1024 x 768 screen.
#include "prefs/window_rect.h"

#include <gtest/gtest.h>

#include "model/settings.h"
#include "model/window_slots.h"

namespace {

// Checks which saved window placements are accepted and how accepted windows are made to fit the
// current screen. The first two tests hand a prefilled slot to a restore function, which either
// overwrites it and returns true or returns false and leaves it as it was. The fitting tests
// instead write into the global window slots, run one fitting pass over them and read the slots
// back. Each test sets the screen size through InitApplicationState before anything else, since
// the expected limits follow from it.
class WindowRectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitApplicationState(1024, 768), 1); }
};

TEST_F(WindowRectTest, NormalPlacementKeepsEightPixelsFromTheRightAndBottom) {
  struct Case {
    int top, left, width, height;
    bool taken;
  } cases[] = {
      {0, 0, 300, 300, true},
      {-8, 0, 100, 100, true},
      {-9, 0, 100, 100, false},
      {0, 915, 100, 100, true},     // right edge at 1015
      {0, 916, 100, 100, false},    // right edge at 1016: within 8 pixels
      {0, -500, 100, 100, true},    // nothing tests the left edge alone
      {659, 0, 100, 100, true},     // bottom at 759
      {660, 0, 100, 100, false},    // bottom at 760
      {0, 0, 65535, 100, false},    // a width read from "-1"
  };
  for (const Case& c : cases) {
    // The starting values 77, 66 and 11 x 22 occur in no row, so a refused placement that still
    // wrote part of the slot would show up below.
    WindowSlot slot;
    slot.top = 77;
    slot.left = 66;
    slot.bounds = SizeRect(11, 22);
    // The call takes left before top, while the table lists top first. Width and height go in
    // unsigned, so 65535 stays a huge width beyond the right limit instead of turning into -1,
    // which would pass it.
    bool taken = RestoreWindowRect(slot, static_cast<int16_t>(c.left), static_cast<int16_t>(c.top),
                                   static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
    EXPECT_EQ(taken, c.taken) << c.top << " " << c.left << " " << c.width << " " << c.height;
    if (c.taken) {
      EXPECT_EQ(slot.top, c.top);
      EXPECT_EQ(slot.left, c.left);
      EXPECT_EQ(slot.bounds, SizeRect(c.width, c.height));
    } else {
      EXPECT_EQ(slot.top, 77);
      EXPECT_EQ(slot.left, 66);
      EXPECT_EQ(slot.bounds, SizeRect(11, 22));
    }
  }
}

// The limit is half of 768: top 0 with height 383 ends at 383 and is taken, height 384 is not. The
// width must stay below 1024, and no left is passed.
TEST_F(WindowRectTest, StereoPlacementMustStayInTheUpperHalf) {
  struct Case {
    int top, width, height;
    bool taken;
  } cases[] = {
      {0, 300, 383, true},
      {0, 300, 384, false},   // bottom reaches the middle of the screen
      {-8, 300, 100, true},
      {-9, 300, 100, false},
      {0, 1023, 100, true},
      {0, 1024, 100, false},
  };
  for (const Case& c : cases) {
    WindowSlot slot;
    slot.stereoTop = 5;
    slot.stereoBounds = SizeRect(1, 2);
    bool taken = RestoreStereoRect(slot, static_cast<int16_t>(c.top), static_cast<uint16_t>(c.width),
                                   static_cast<uint16_t>(c.height));
    EXPECT_EQ(taken, c.taken) << c.top << " " << c.width << " " << c.height;
    EXPECT_EQ(slot.stereoTop, c.taken ? c.top : 5);
    EXPECT_EQ(slot.stereoBounds, c.taken ? SizeRect(c.width, c.height) : SizeRect(1, 2));
  }
}

// Windows from a file made on another screen, fitted to 1280 x 1024.
TEST(WindowFitting, FilesFromOtherScreensLeaveEveryWindowOnThisOne) {
  // The expected sizes are the room that remains. The width is 1075 - 4 - 20 = 1051. The height is
  // 1024 - 187 = 837 below the toolbar, or 1024 - 71 = 953 when linked is 0. The stored top stays
  // 71 in both cases.
  struct Case {
    const char* name;
    WindowSlot* slot;
    int top, left, width, height;
    int wantTop, wantLeft, wantWidth, wantHeight;
    uint8_t linked = 1;
  } cases[] = {
      // Under the toolbar (32 + 55 + 100 pixels down) while it follows it,
      // and ending 4 pixels before the Control Panel (at 1075).
      {"a 3D view from a larger screen", &gDisplayWindowSlot, 71, 20, 2300, 1400, 71, 20, 1051, 837},
      {"a 3D view of 16384 x 16384", &gDisplayWindowSlot, 71, 20, 16384, 16384, 71, 20, 1051, 837},
      {"a 3D view on its own from a larger screen", &gDisplayWindowSlot, 71, 20, 2300, 1400, 71, 20, 1051, 953, 0},
      {"a 3D view far to the left", &gDisplayWindowSlot, 100, -20000, 600, 400, 71, 20, 600, 400},
      {"a 3D view below the screen", &gDisplayWindowSlot, 3000, 20, 600, 400, 71, 20, 600, 400},
      {"a toolbar far to the left", &gToolbarSlot, 0, -30000, 670, 55, 0, 20, 670, 55},
      {"a control panel past the right edge", &gControlPanelSlot, 0, 1270, 185, 900, 0, 1075, 185, 900},
      {"a window above the screen", &gRamaSlot, -500, 40, 300, 300, 0, 32, 300, 300},
      {"a window partly off the left edge stays", &gRamaSlot, 10, -200, 300, 300, 10, -200, 300, 300},
      {"a window on the screen stays", &gLayerInfoSlot, 300, 400, 250, 60, 300, 400, 250, 60},
      {"a text window taller than the screen", &gTextWindows[1], 16, 26, 500, 5000, 16, 26, 500, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slots are globals that the previous row changed, so the state is set up anew first and
    // the row's own values are written over it.
    ASSERT_EQ(InitApplicationState(1280, 1024), 1);
    gLinkToolbarToDisplay = c.linked;
    c.slot->top = static_cast<int16_t>(c.top);
    c.slot->left = static_cast<int16_t>(c.left);
    c.slot->bounds = SizeRect(c.width, c.height);
    FitWindowSlotsToScreen();
    EXPECT_EQ(c.slot->top, c.wantTop);
    EXPECT_EQ(c.slot->left, c.wantLeft);
    EXPECT_EQ(c.slot->bounds, SizeRect(c.wantWidth, c.wantHeight));
    // The view's size is held twice, in its slot and in these two globals, and fitting has to keep
    // them equal.
    if (c.slot == &gDisplayWindowSlot) {
      EXPECT_EQ(gDisplayWidth, c.wantWidth);
      EXPECT_EQ(gImageHeight, c.wantHeight);
    }
  }
}

// Places saved on one screen, the program run on another: the 3D view and
// the Control Panel end up side by side, never one over the other.
TEST(WindowFitting, TheViewEndsWhereTheControlPanelBegins) {
  // A view that is too wide is cut to end 4 pixels before the panel: 819 - 4 - 20 = 795, and 824 -
  // 4 - 20 = 800. One that already ends earlier is not widened: 799 stays, though the panel begins
  // at 1075.
  struct Case {
    const char* name;
    int screenW, screenH;
    int panelLeft, viewLeft, viewWidth;
    int wantPanelLeft, wantViewWidth;
  } cases[] = {
      {"saved at 1280 x 1024, run at 1024 x 768", 1024, 768, 819, 20, 1055, 819, 795},
      {"saved at 1024 x 768, run at 1280 x 1024", 1280, 1024, 1075, 20, 799, 1075, 799},
      {"a view beside the panel stays", 1280, 1024, 1075, 20, 1051, 1075, 1051},
      {"a panel in the view's way from its left goes right", 1024, 768, 0, 20, 1055, 824, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(InitApplicationState(c.screenW, c.screenH), 1);
    gControlPanelSlot.left = c.panelLeft;
    gDisplayWindowSlot.left = c.viewLeft;
    gToolbarSlot.left = c.viewLeft;
    // Only the width is replaced; the height remains as initialized.
    gDisplayWindowSlot.bounds.right = static_cast<int16_t>(c.viewWidth);
    FitWindowSlotsToScreen();
    EXPECT_EQ(gControlPanelSlot.left, c.wantPanelLeft);
    EXPECT_EQ(gDisplayWindowSlot.bounds.right, c.wantViewWidth);
    EXPECT_EQ(gDisplayWidth, c.wantViewWidth);
    const int viewRight = gDisplayWindowSlot.left + gDisplayWindowSlot.bounds.right;
    // Either order of the two windows would pass, with 15 pixels added to the panel's width when
    // it stands on the left. The rows above all end with the view on the left, the first with 20 +
    // 795 = 815 against 819.
    EXPECT_TRUE(viewRight <= gControlPanelSlot.left ||
                gControlPanelSlot.left + gControlPanelSlot.bounds.right + 15 <= gDisplayWindowSlot.left);
  }
}

}  // namespace
