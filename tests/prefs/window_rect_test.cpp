// Acceptance of remembered window placements on a 1024 x 768 screen.
#include "prefs/window_rect.h"

#include <gtest/gtest.h>

#include "model/settings.h"
#include "model/window_slots.h"

namespace {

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
    WindowSlot slot;
    slot.top = 77;
    slot.left = 66;
    slot.bounds = SizeRect(11, 22);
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

}  // namespace
