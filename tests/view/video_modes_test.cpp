// The choice of the stereo video mode: modes of at most half the monitor's
// top vertical sync rate qualify; the widest line (largest htotal) wins.
#include "view/video_modes.h"

#include <gtest/gtest.h>

TEST(VideoModes, ChoosesTheWidestModeAtHalfTheSyncLimit) {
  // dotclock kHz, htotal, vtotal: refresh = dotclock * 1000 / htotal / vtotal
  const std::vector<VideoModeTiming> modes = {
      {107900, 1688, 1066},  // 59.97 Hz
      {157500, 1728, 1072},  // 85.0 Hz: too fast for a 120 Hz monitor
      {64900, 1344, 806},    // 59.92 Hz
      {78750, 1312, 800},    // 75.0 Hz
  };
  int saved = -1;
  EXPECT_EQ(ChooseStereoVideoMode(modes, 157500, 1728, 120.0f, saved), 0);
  EXPECT_EQ(saved, 1);
  // Equal htotal: the lower index wins.
  const std::vector<VideoModeTiming> tie = {{64900, 1344, 806}, {50000, 1344, 806}};
  EXPECT_EQ(ChooseStereoVideoMode(tie, 1, 1, 160.0f, saved), 0);
  EXPECT_EQ(saved, -1);
  // Nothing slow enough.
  EXPECT_EQ(ChooseStereoVideoMode(modes, 0, 0, 100.0f, saved), -1);
  // A broken mode line (htotal 0) is skipped, not divided by.
  EXPECT_EQ(ChooseStereoVideoMode({{65000, 0, 806}}, 0, 0, 120.0f, saved), -1);
}
