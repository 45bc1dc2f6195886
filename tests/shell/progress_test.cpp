// The progress box's title line and bar fill, without a display.
#include <gtest/gtest.h>

#include <limits>

#include "ui/progress.h"

// Passes each total through ProgressScale and the result to ProgressBarEnd, then checks the text
// ProgressTitle builds from a message number and the same two counts.
TEST(ProgressBox, FillsTheBarInProportionAndNeverOutsideItsFrame) {
  struct Row {
    double total, done;
    int end;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The end is 16 plus done times the scale, truncated and held to 16..320: 999 of 1000 gives 16 +
  // 303.696, so 319.
  const Row rows[] = {
      {100, 0, 16},      {100, 50, 168},   {100, 100, 320},  {3, 1, 117},  // 16 + 101.33 truncated
      {1000, 999, 319},  {100, 150, 320},  {100, -5, 16},    {0, 0, 16},   // no fill for a total of 0
      {0, 10, 16},       {-10, 5, 16},     {nan, 5, 16},     {100, nan, 16},
      {1e12, 5e11, 168},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ProgressBarEnd(ProgressScale(r.total), r.done), r.end) << r.total << " " << r.done;
  EXPECT_EQ(ProgressScale(0), 0);
  // The bar spans 320 - 16 = 304 pixels, so here one step is one pixel.
  EXPECT_DOUBLE_EQ(ProgressScale(304), 1.0);
}

TEST(ProgressBox, TitlesShowTheMessageOrTheDownloadCount) {
  EXPECT_EQ(ProgressTitle(5, 100, 1), "Reading PDB file...");
  EXPECT_EQ(ProgressTitle(18, 0, 0), "Saving PDB file...");
  EXPECT_EQ(ProgressTitle(77, 10, 1), "Completion");
  // Bytes are divided by 1024 and truncated, so 2047 shows as 1; a zero total drops the "of" part.
  EXPECT_EQ(ProgressTitle(0, 1048576, 2047), "KBytes Downloaded: 1 of 1024");
  EXPECT_EQ(ProgressTitle(0, 0, 5000), "KBytes Downloaded: 4");
  EXPECT_EQ(ProgressTitle(0, 0, 0), "KBytes Downloaded: 0");
}
