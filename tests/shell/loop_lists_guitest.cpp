// Loop rebuilding in the running program under Xvfb, with 1ubq: Build >
// Build Loop… through the menu bar, the two anchors picked by clicks in the
// 3D view, the candidate list that opens with its first line applied, and
// a click on another line that builds and scores that candidate into its
// line; then Build > Scan Loop Database… the same way. A screenshot goes to
// out/loop_lists.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/sidechain_fixing.h"
#include "model/records.h"
#include "model/state.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "ui/alerts.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/scripted.h"
#include "view/window_projection.h"

namespace {

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// Clicks the 3D view on an atom of the group that the hit test gives to it.
bool ClickGroup(int group) {
  const GroupRecord& g = *gLayer[0].groups[group];
  for (int a = 0; a < g.atomCount; ++a) {
    int x = 0, y = 0;
    if (!ProjectPointToWindowWide(g.atom(a), x, y)) continue;
    PickRecord probe;
    if (HitTestAtoms(probe, x, y) != 0 || probe.layer != 0 || int(probe.group) != group) continue;
    DispatchPick(1, x, y, 0, 0, 0);
    return true;
  }
  return false;
}

TEST(LoopLists, BuildLoopByPicksAndScoreALine) {
  ProgramSandbox box("loop_lists");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();

  ASSERT_TRUE(ScriptChooseMenuItem(137, 1));  // Build > Build Loop…
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickLoopAnchors; }));
  const int first = Group(7), last = Group(11);
  ASSERT_TRUE(ClickGroup(first));
  ASSERT_EQ(gPickStep, 1);
  ASSERT_TRUE(ClickGroup(last));
  Settle();

  // The list opened on the search's file, its first candidate applied.
  int slot = -1;
  for (int s = 0; s < kTextWindowCount; ++s)
    if (TextWindowKind(s) == kTextLoopSearch) slot = s;
  ASSERT_GE(slot, 0);
  TextWindowData& list = gTextWindowData[slot];
  ASSERT_GT(gLoopsFound, 1);
  EXPECT_EQ(list.lineCount, uint32_t(gLoopsFound));
  EXPECT_EQ(list.markedLine, 0u);
  EXPECT_EQ(list.columnOffset, 24);
  EXPECT_EQ(gLoopStart, first);
  EXPECT_EQ(gLoopLength, last - first);
  const std::string path = list.path;
  EXPECT_EQ(path, box.temp + "/_loops_1");
  auto lineOf = [&](int n) {
    std::string all = ReadText(path), line;
    size_t at = 0;
    for (int k = 0; k < 32 + n; ++k) at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) - at);
  };
  const std::string firstScored = lineOf(0);
  EXPECT_NE(firstScored.substr(30, 22), "         0.00     0.00") << firstScored;

  // A click on the third line (below the 40-pixel header) builds it.
  const std::string before = lineOf(2);
  EXPECT_EQ(before.substr(30, 22), "         0.00     0.00");
  TextWindowClick(slot, 20, 40 + 2 * 10 + 5, 0);
  Settle();
  EXPECT_EQ(list.markedLine, 2u);
  const std::string after = lineOf(2);
  EXPECT_EQ(after.substr(0, 7), before.substr(0, 7));
  EXPECT_EQ(after.substr(52), before.substr(52));
  EXPECT_NE(after.substr(30, 22), before.substr(30, 22)) << after;
  EXPECT_EQ(std::atoi(after.c_str() + 25), gLoopClashScore);
  const double cn = std::sqrt(
      [&] {
        const double* c = gLayer[0].groups[last - 1]->atom(2);
        const double* n = gLayer[0].groups[last]->atom(0);
        return (c[0] - n[0]) * (c[0] - n[0]) + (c[1] - n[1]) * (c[1] - n[1]) + (c[2] - n[2]) * (c[2] - n[2]);
      }());
  EXPECT_NEAR(cn - 1.335, std::atof(after.c_str()), 0.006);

  // Build > Scan Loop Database… on the same anchors: a list of the
  // database kind; a click on its second line fetches and scores it.
  ASSERT_TRUE(ScriptChooseMenuItem(137, 2));
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickLoopAnchors; }));
  ASSERT_TRUE(ClickGroup(first));
  ASSERT_TRUE(ClickGroup(last));
  Settle();
  int dbSlot = -1;
  for (int s = 0; s < kTextWindowCount; ++s)
    if (TextWindowKind(s) == kTextLoopDatabase) dbSlot = s;
  ASSERT_GE(dbSlot, 0);
  ASSERT_GT(gLoopsFound, 1);
  TextWindowData& db = gTextWindowData[dbSlot];
  EXPECT_EQ(db.lineCount, uint32_t(gLoopsFound));
  EXPECT_EQ(db.path, box.temp + "/_loops_2");
  auto dbLine = [&](int n) {
    std::string all = ReadText(db.path);
    size_t at = 0;
    for (int k = 0; k < 6 + n; ++k) at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) - at);
  };
  const std::string unscored = dbLine(1);
  EXPECT_EQ(unscored.substr(22, 27), "    0         0.00     0.00");
  TextWindowClick(dbSlot, 20, 40 + 1 * 10 + 5, 0);
  Settle();
  EXPECT_EQ(db.markedLine, 1u);
  const std::string fetched = dbLine(1);
  EXPECT_EQ(fetched.substr(0, 22), unscored.substr(0, 22));
  EXPECT_NE(fetched.substr(22, 27), unscored.substr(22, 27)) << fetched;
  EXPECT_EQ(std::atoi(fetched.c_str() + 22), gLoopClashScore);
  std::system(("import -window root " + std::string(TALMA_BINARY_DIR) + "/loop_lists.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
}

}  // namespace
