// Cursors from the resource text: the watch, the spinner frames and the
// colour drag cursors load once each, SetCursor and InitCursor switch the
// cursor shown over the layer's windows, and a missing id gives no cursor.
#include <gtest/gtest.h>

#include "support/gui_support.h"
#include "toolbox/cursors.h"
#include "toolbox/scripted.h"

namespace {

TEST(Cursors, LoadOnceSwitchAndRefuseMissingOnes) {
  ASSERT_TRUE(StartKitForTests());
  CursHandle watch = GetCursor(watchCursor);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(GetCursor(watchCursor), watch);
  for (int16_t id = 330; id <= 337; ++id) {
    CursHandle frame = GetCursor(id);
    ASSERT_NE(frame, nullptr) << id;
    SetCursor(frame);
    EXPECT_EQ(CursorResourceID(CurrentCursor()), id);
  }
  for (int16_t id : {128, 129, 130, 131, 133, 134, 135, 136, 137}) {
    CCrsrHandle c = GetCCursor(id);
    ASSERT_NE(c, nullptr) << id;
    SetCCursor(c);
    EXPECT_EQ(CurrentCursor(), c);
  }
  ScriptPump(10);
  InitCursor();
  EXPECT_EQ(CurrentCursor(), nullptr);
  EXPECT_EQ(GetCursor(999), nullptr);
  EXPECT_EQ(GetCCursor(330), nullptr);  // spinner frames are CURS, not crsr
  HideCursor();
  ShowCursor();
}

}  // namespace
