// Accessibility by point sampling: exposed and buried extremes, the
// boundary rule, groups without a table value, cancellation, the selection
// and colour modes.
#include "model/accessibility.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis_fixture.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/progress_clock.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/quickdraw.h"

namespace {

std::vector<double> Accessibilities() {
  std::vector<double> v;
  EXPECT_EQ(ComputeGroupAccessibilities(0, v), 0);
  return v;
}

TEST(Accessibility, LoneWaterIsFullyExposed) {
  LayerRecord& L = StartFixtureLayer();
  AddFixtureWater(L, 1, 2, 3);
  EXPECT_DOUBLE_EQ(Accessibilities()[0], 1.0);
}

TEST(Accessibility, PointExactlyOnANeighbourSphereIsFree) {
  // The top sample point of the first water lies exactly on the expanded
  // sphere of the second (centres 2R apart along y).
  LayerRecord& L = StartFixtureLayer();
  const double R = ExpandedRadius(kElementO);
  AddFixtureWater(L, 0, 0, 0);
  AddFixtureWater(L, 0, 2 * R, 0);
  EXPECT_DOUBLE_EQ(Accessibilities()[0], 1.0);
  // A hair closer and that point is covered.
  L.groups[1]->atom(0)[1] = 2 * R - 1e-6;
  EXPECT_NEAR(Accessibilities()[0], 107.0 / 108.0, 1e-12);
}

TEST(Accessibility, HetGroupsAreMeasuredAgainstThemselves) {
  // A water buried in a shell of waters keeps no free point, while the
  // points covered only by its neighbours still count in its total.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureWater(L, 0, 0, 0);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz)
        if (dx || dy || dz) AddFixtureWater(L, 2.6 * dx, 2.6 * dy, 2.6 * dz);
  EXPECT_DOUBLE_EQ(Accessibilities()[0], 0.0);
}

TEST(Accessibility, AminoAcidsAgainstTheirTableValue) {
  // A lone alanine has more free points than its table value (192): its
  // relative accessibility exceeds 1 and it is selected at a threshold of 100.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'A', "ALA",
                  {{" N  ", "N_", -0.53, 1.36, 0}, {" CA ", "CH", 0, 0, 0}, {" C  ", "C_", 1.53, 0, 0},
                   {" O  ", "O_", 2.16, 1.05, 0}, {" CB ", "C3", -0.53, -0.76, -1.2}});
  const double a = Accessibilities()[0];
  EXPECT_GT(a, 1.0);
  gAccessibilityThreshold = 100;
  ComputeAccessibility(0, false);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);
  EXPECT_EQ(MaxAccessiblePoints('W'), 316);
  EXPECT_EQ(MaxAccessiblePoints('B'), 0);
  EXPECT_EQ(MaxAccessiblePoints(kHetCode), 0);
}

TEST(Accessibility, PseudoGroupsAndUnplacedAtoms) {
  // An OXT pseudo-group (code 'X', table value 0) is measured against
  // itself instead of being divided by 0; an atom without a position
  // carries no points; a group of no placed atom gets 0.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'X', "OXT", {{" OXT", "O_", 0, 0, 0}}, kGroupOXT);
  AddFixtureGroup(L, kHetCode, "LIG", {{" C1 ", "C_", 20, 0, 0}, {" C2 ", "C_", 9e99, 9e99, 9e99}});
  AddFixtureGroup(L, kHetCode, "LIG", {{" C1 ", "C_", 9e99, 9e99, 9e99}});
  const std::vector<double> v = Accessibilities();
  EXPECT_DOUBLE_EQ(v[0], 1.0);
  EXPECT_DOUBLE_EQ(v[1], 1.0);
  EXPECT_DOUBLE_EQ(v[2], 0.0);
}

TEST(Accessibility, SelectionModeAndTheSavedSelection) {
  LayerRecord& L = StartFixtureLayer();
  AddFixtureWater(L, 0, 0, 0);  // exposed
  AddFixtureWater(L, 30, 0, 0); // buried below
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz)
        if (dx || dy || dz) AddFixtureWater(L, 30 + 2.6 * dx, 2.6 * dy, 2.6 * dz);
  L.groups[1]->flags |= kGroupSelected;
  SaveSelection(0);
  gAccessibilityThreshold = 30;
  ComputeAccessibility(0, false);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[1]->flags & kGroupSelected);
  // The neighbour marks of the computation do not touch the saved bit.
  RestoreSelection(0);
  EXPECT_FALSE(L.groups[0]->flags & kGroupSelected);
  EXPECT_TRUE(L.groups[1]->flags & kGroupSelected);
}

TEST(Accessibility, CancelLeavesTheRestUnchanged) {
  LayerRecord& L = StartFixtureLayer();
  for (int i = 0; i < 10; ++i) AddFixtureWater(L, 10.0 * i, 0, 0);
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  gProgressFirstReport = 0;
  gProgressInterval = 0;
  AlertPresenter cancelAtFive;
  cancelAtFive.progress = [](int message, long total, long done) {
    EXPECT_EQ(message, 32);
    EXPECT_EQ(total, 10);
    return done >= 4 ? 1 : 0;
  };
  SetAlertPresenter(cancelAtFive);
  ComputeAccessibility(0, false);
  SetAlertPresenter(AlertPresenter{});
  gProgressFirstReport = 2.0;
  gProgressInterval = 0.5;
  for (int i = 0; i < 10; ++i) EXPECT_EQ((L.groups[i]->flags & kGroupSelected) != 0, i <= 4) << i;
}

TEST(Accessibility, ColourRamp) {
  struct Case {
    double value;
    bool aminoAcid;
    RGBColor rgb;
  };
  const Case cases[] = {
      {0.0, false, {0, 0, 65535}},      {0.25, false, {0, 65535, 65535}},
      {0.5, false, {0, 65535, 0}},      {0.75, false, {65535, 65535, 0}},
      {1.0, false, {65535, 0, 0}},      {1.6, false, {65535, 0, 0}},
      {0.375, true, {0, 65535, 0}},     {0.9, true, {65535, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const RGBColor got = AccessibilityColor(c.value, c.aminoAcid);
    EXPECT_NEAR(got.red, c.rgb.red, 2);
    EXPECT_NEAR(got.green, c.rgb.green, 2);
    EXPECT_NEAR(got.blue, c.rgb.blue, 2);
  }
  // Colour mode writes the ramp colour into the fields of the colour target.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureWater(L, 0, 0, 0);
  gColorTarget = 3;
  ComputeAccessibility(0, true);
  RGBColor ribbon;
  Index2Color(L.groups[0]->ribbonColor, &ribbon);
  EXPECT_EQ(ribbon.red, 65535);
  EXPECT_EQ(ribbon.green, 0);
  gColorTarget = 0;
}

}  // namespace
