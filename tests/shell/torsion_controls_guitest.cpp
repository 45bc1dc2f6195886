// The toolbar's torsion controls in the running program under Xvfb, with
// 1ubq: the Torsion button starts the tool, a pick on Lys48 begins the
// edit, the toolbar shows the arrows (phi, psi and four chi rows), a press
// on the chi 1 increase arrow, held for three steps through the event
// loop, raises chi 1 by three degrees, and the Torsion button again with
// Accept keeps it and takes the arrows away. A screenshot of the edit goes
// to out/torsion_controls.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"

namespace {

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

double Chi1(int group) {
  const GroupRecord& g = *gLayer[0].groups[group];
  return ComputeDihedral(Point3(g.atom(0)), Point3(g.atom(1)), Point3(g.atom(4)), Point3(g.atom(5)));
}

// A press on the toolbar at (h, v), through the event loop; the button
// stays down for `steps` of the held-button checks.
void PressToolbar(int h, int v, int steps) {
  // The loading log opens over the toolbar: bring the toolbar forward.
  SelectWindow(static_cast<WindowPtr>(gToolbarSlot.window));
  ScriptPump(100);
  const Point where = ToolbarGlobal(h, v);
  ScriptSetMouse(where, steps > 0);
  int queries = 0;
  ScriptSetMouseStep([&queries, where, steps] {
    ++queries;
    ScriptSetMouse(where, queries < steps);
  });
  EventRecord click{};
  click.what = mouseDown;
  click.where = where;
  ScriptPostEvent(click);
  TurnUntil([] { return ScriptQueuedEventCount() == 0; }, 5);
  RunEventLoopOnce();
  ScriptReleaseMouse();
}

// Red pixels (the arrows) in the toolbar's rectangle, as X shows it.
int RedPixels(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, left, top, right, bottom);
  std::vector<RGBColor> pixels;
  if (!ScriptReadScreenPixels(static_cast<WindowPtr>(gToolbarSlot.window), r, &pixels)) return -1;
  int red = 0;
  for (const RGBColor& c : pixels) red += c.red > 50000 && c.green < 20000 && c.blue < 20000;
  return red;
}

TEST(TorsionControls, ChiArrowRaisesTheAngleAndAcceptKeepsIt) {
  ProgramSandbox box("torsion_controls");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();
  EXPECT_EQ(RedPixels(469, 2, 489, 52), 0) << "no chi arrows before an edit";

  // The Torsion button (h 399-430 of the button row), then Lys48 picked.
  PressToolbar(410, 20, 0);
  ASSERT_TRUE(TurnUntil([] { return gPickTool == 8; }, 5));
  const int lys = Group(48);
  ASSERT_GE(lys, 0);
  PickRecord& pick = gPicks[0];
  pick.layer = 0;
  pick.group = static_cast<uint32_t>(lys);
  pick.atom = 4;
  for (int k = 0; k < 3; ++k) pick.point[k] = gLayer[0].groups[lys]->atom(4)[k];
  PickTorsion();
  ASSERT_TRUE(gTorsionActive);
  ASSERT_EQ(gTorsionCount, 4);
  Settle();

  // The arrows: phi and psi, and one pair per chi row 1 to 4, none in row 5.
  EXPECT_GT(RedPixels(404, 36, 426, 44), 10) << "phi arrows";
  EXPECT_GT(RedPixels(404, 46, 426, 54), 10) << "psi arrows";
  for (int row = 0; row < 4; ++row) EXPECT_GT(RedPixels(469, 2 + 10 * row, 489, 10 + 10 * row), 10) << "chi " << row + 1;
  EXPECT_EQ(RedPixels(469, 42, 489, 50), 0) << "no fifth chi";

  // Three steps on the chi 1 increase arrow.
  gLayer[0].unsavedChanges = 0;
  const double before = Chi1(lys);
  PressToolbar(488, 5, 3);
  EXPECT_NEAR(std::remainder(Chi1(lys) - before, 360.0), 3.0, 1e-6);
  EXPECT_TRUE(gTorsionActive) << "the edit goes on";
  EXPECT_TRUE(gLayer[0].unsavedChanges);
  Settle();
  const std::string shot = TestOutputDir() + "/torsion_controls.png";
  std::system(("import -window root " + shot + " 2>/dev/null").c_str());

  // A press below the torsion icon, on the top rows of the phi arrows,
  // turns phi and leaves the edit running.
  double phi0, psi0, phi1, psi1;
  MeasurePhiPsi(0, lys, phi0, psi0);
  PressToolbar(410, 37, 1);
  MeasurePhiPsi(0, lys, phi1, psi1);
  EXPECT_TRUE(gTorsionActive);
  EXPECT_NEAR(std::remainder(phi1 - phi0, 360.0), -1.0, 1e-6);
  PressToolbar(422, 37, 1);
  MeasurePhiPsi(0, lys, phi1, psi1);
  EXPECT_NEAR(std::remainder(phi1 - phi0, 360.0), 0.0, 1e-6);
  const double raised = Chi1(lys);

  // The Torsion button again: Accept keeps the raised angle.
  ScriptAnswerAlert(197, 1);
  PressToolbar(410, 20, 0);
  ASSERT_TRUE(TurnUntil([] { return !gTorsionActive; }, 5));
  EXPECT_NEAR(Chi1(lys), raised, 1e-9);
  EXPECT_NEAR(std::remainder(Chi1(lys) - before, 360.0), 3.0, 1e-6);
  Settle();
  EXPECT_EQ(RedPixels(469, 2, 489, 52), 0) << "the chi arrows are gone";

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
