// The neighbours of a picked atom under Xvfb: the radius dialog is the
// real one, answered as a user would; Cancel ends the tool with nothing
// changed, OK (the settings as they stand) shows the groups within the
// radius, the radius itself included, with their side chains, and a
// radius that reaches nothing hides every group without asking for a
// redraw.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "model/analysis_fixture.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "support/gui_support.h"
#include "toolbox/dialog_script.h"

namespace {

constexpr uint32_t kShownBits = kGroupShown | kGroupSideChainShown;

// The pick of the first group's atom at the origin, as the tool's click
// leaves it.
void PickFirstAtom() {
  gPickStep = 0;
  gPickTool = kPickNeighbors;
  gPicks[0].layer = 0;
  gPicks[0].group = 0;
  gPicks[0].atom = 0;
  gPicks[0].point[0] = gPicks[0].point[1] = gPicks[0].point[2] = 0;
}

long RadiusDialogsShown() {
  return std::count_if(ScriptDialogLog().begin(), ScriptDialogLog().end(),
                       [](const ShownDialog& d) { return d.id == kDisplayRadiusDialogId; });
}

TEST(NeighborPicks, TheRadiusDialogDecidesAndShowOnlyShowsTheGroupsWithin) {
  ASSERT_TRUE(StartKitForTests());
  ScriptClearAnswers();
  ScriptClearDialogLog();
  ScriptSetModalTimeout(4000);
  ResetProgramState();
  LayerRecord& L = StartFixtureLayer();
  gNeighborAllLayers = 0;
  // Four one-atom groups 3 A apart along x.
  for (int i = 0; i < 4; ++i)
    AddFixtureGroup(L, 'A', "ALA", {{" CA ", "CH", 3.0 * i, 0, 0}}, kGroupShown, 'A');
  gNeighborRadius = 6;  // groups 0, 1 and 2 (exactly 6 A)
  gNeighborAction = kNeighborShowOnly;

  ScriptAnswerDialog(kDisplayRadiusDialogId, {2});
  PickFirstAtom();
  PickNeighborsOfAtom();
  EXPECT_EQ(RadiusDialogsShown(), 1);
  EXPECT_EQ(gPickTool, kNoPickTool);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(L.groups[g]->flags & kShownBits, kGroupShown) << g;

  ScriptAnswerDialog(kDisplayRadiusDialogId, {1});
  PickFirstAtom();
  gRedrawFlags = 0;
  PickNeighborsOfAtom();
  EXPECT_EQ(RadiusDialogsShown(), 2);
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(gNeighborRadius, 6);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(L.groups[g]->flags & kShownBits, g < 3 ? kShownBits : 0u) << g;
  EXPECT_TRUE(gRedrawFlags & kRedrawDisplay);

  // Show only, reaching nothing: every group hidden and no redraw asked.
  gNeighborRadius = 0.5;
  ScriptAnswerDialog(kDisplayRadiusDialogId, {1});
  PickFirstAtom();
  gPicks[0].point[1] = 100;
  gRedrawFlags = 0;
  PickNeighborsOfAtom();
  EXPECT_EQ(RadiusDialogsShown(), 3);
  for (int g = 0; g < 4; ++g) EXPECT_FALSE(L.groups[g]->flags & kGroupShown) << g;
  EXPECT_FALSE(gRedrawFlags & kRedrawDisplay);
  ScriptSetModalTimeout(0);
  ResetProgramState();
}

}  // namespace
