// The Ramachandran plot window under Xvfb on ubiquitin: the frame, core
// (yellow) and allowed (blue) region edges and a residue's mark in the
// window's pixels, the black background, a window made smaller than the
// plot allows, the names under the pointer, and a scripted drag that turns
// a residue's phi and psi (and keeps phi while key 1 is held). A PNG is left
// beside the test output for a person.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ramachandran.h"
#include "analysis/residue_torsions.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/layer_lifecycle.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/idle.h"
#include "shell/rama_window.h"
#include "shell/search_link.h"
#include "shell/text_windows.h"
#include "shell/undo.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kYellow{0xFFFF, 0xFFFF, 0}, kBlue{0, 0, 0xFFFF};

class RamaPlot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    MakeShellSandbox("rama_plot");
    InstallTextWindows();
    InstallSearchLinks();
    UpdateColorIndices();
    gShowLoadLog = 0;
    gRamaBlackBackground = 0;
    gRamaIgnoreGly = gRamaIgnorePro = 0;
    gRamaDisplayMode = 1;
    gMoveCTerminal = 1;
    ClearAlertLog();
    ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
    gCurrentLayer = 0;
    for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
    gRamaSlot.bounds = SizeRect(300, 300);
    ASSERT_EQ(OpenRamaPlot(0), 0);
    Redraw();
  }
  void TearDown() override {
    ScriptReleaseMouse();
    ScriptSetMouseStep(nullptr);
    ScriptSetKeysDown({});
    DisposeWindowRef(&gRamaSlot);
    for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
    CloseAllLayers();
  }
  WindowPtr Window() { return static_cast<WindowPtr>(gRamaSlot.window); }
  void Redraw() {
    DrainEvents(50);
    GetRedrawService(kRedrawRama)();
  }
  std::vector<RGBColor> Pixels(int& w, int& h) {
    Rect r;
    GetWindowPortBounds(Window(), &r);
    w = r.right - r.left;
    h = r.bottom - r.top;
    std::vector<RGBColor> px;
    EXPECT_TRUE(ScriptReadPortPixels(Window(), r, &px));
    return px;
  }
  Point Global(int h, int v) {
    Point p;
    SetPt(&p, h, v);
    GrafPtr keep;
    GetPort(&keep);
    SetPort(Window());
    LocalToGlobal(&p);
    SetPort(keep);
    return p;
  }
  // A residue with both angles whose mark no other residue shares.
  int SomeResidue() {
    const RamaPlotPoints& p = gRamaPlotBuffer;
    for (int g = 10; g < p.groupCount; ++g)
      if (p.x[g] >= 0 && p.y[g] >= 0 && RamaGroupsAt(0, p, p.x[g], p.y[g], nullptr) == g) {
        std::string names;
        RamaGroupsAt(0, p, p.x[g], p.y[g], &names);
        if (names.find("   ") == names.size() - 3) return g;
      }
    return -1;
  }
};

bool NearColor(const std::vector<RGBColor>& px, int w, int x, int y, const RGBColor& c) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const size_t i = static_cast<size_t>((y + dy) * w + x + dx);
      if (i < px.size() && SameColor(px[i], c)) return true;
    }
  return false;
}

TEST_F(RamaPlot, DrawsFrameRegionsAndMarks) {
  int w, h;
  std::vector<RGBColor> px = Pixels(w, h);
  ASSERT_EQ(w, 300);
  const int W = w - 80, H = h - 80;
  // The frame's corners and the axes through phi 0 and psi 0.
  EXPECT_TRUE(SameColor(px[40 * w + RamaX(90, W)], kBlack));
  EXPECT_TRUE(SameColor(px[(40 + H) * w + RamaX(90, W)], kBlack));
  EXPECT_TRUE(SameColor(px[(40 + H) * w + 40 + W], kBlack));
  EXPECT_TRUE(SameColor(px[(40 + H / 2) * w + 100], kBlack));
  // A vertex of core zone 2 (-120, 20) and of allowed zone 1 (-150, 50).
  EXPECT_TRUE(NearColor(px, w, RamaX(-120, W), RamaY(20, H), kYellow));
  EXPECT_TRUE(NearColor(px, w, RamaX(-150, W), RamaY(50, H), kBlue));
  // The mark of residue 30 sits at its phi/psi in its own colour (not the
  // white background).
  const int g = SomeResidue();
  ASSERT_GE(g, 0);
  const int x = gRamaPlotBuffer.x[g], y = gRamaPlotBuffer.y[g];
  ASSERT_GE(x, 0);
  EXPECT_FALSE(SameColor(px[y * w + x], kWhite));
  EXPECT_TRUE(SameColor(px[150 * w + 20], kWhite));
  EXPECT_TRUE(WritePng(TestOutputDir() + "/rama_plot_1ubq.png", w, h, px));
  // Core regions only: no blue left.
  gRamaDisplayMode = 2;
  Redraw();
  px = Pixels(w, h);
  EXPECT_FALSE(NearColor(px, w, RamaX(-150, W), RamaY(50, H), kBlue));
  EXPECT_TRUE(NearColor(px, w, RamaX(-120, W), RamaY(20, H), kYellow));
  // Black background, the plot in white.
  gRamaBlackBackground = 1;
  Redraw();
  px = Pixels(w, h);
  EXPECT_TRUE(SameColor(px[150 * w + 20], kBlack));
  EXPECT_TRUE(SameColor(px[40 * w + RamaX(90, W)], kWhite));
}

TEST_F(RamaPlot, SmallWindowStillDraws) {
  SizeWindow(Window(), 60, 60, true);
  Redraw();
  int w, h;
  std::vector<RGBColor> px = Pixels(w, h);
  EXPECT_EQ(w, 60);
  // The plot keeps its smallest size (20 x 20 inside the margins); marks
  // use arm 1 and nothing divides by zero.
  EXPECT_EQ(gRamaPlotBuffer.width, kRamaMinWindowSize - 2 * kRamaMargin);
  EXPECT_TRUE(SameColor(px[40 * w + 55], kBlack));
}

TEST_F(RamaPlot, NamesUnderThePointer) {
  const int g = SomeResidue();
  std::string names;
  // The first group there (another may share the spot) and g's name.
  const int first = RamaGroupsAt(0, gRamaPlotBuffer, gRamaPlotBuffer.x[g], gRamaPlotBuffer.y[g], &names);
  EXPECT_GE(first, 0);
  EXPECT_LE(first, g);
  EXPECT_NE(names.find(std::string(gLayer[0].groups[g]->resName, 3)), std::string::npos) << names;
  // A click on empty space beeps.
  const int beeps = ScriptBeepCount();
  Point p;
  SetPt(&p, 250, 60);
  ScriptSetMouse(Global(250, 60), false);
  RamaPlotClick(p, 0);
  EXPECT_EQ(ScriptBeepCount(), beeps + 1);
}

TEST_F(RamaPlot, DragSetsPhiAndPsi) {
  const int g = SomeResidue();
  ASSERT_GE(g, 0);
  const int W = gRamaPlotBuffer.width, H = gRamaPlotBuffer.height;
  double phi0, psi0;
  GetPhiPsi(0, g, phi0, psi0);
  auto drag = [&](int toH, int toV) {
    Point start;
    SetPt(&start, gRamaPlotBuffer.x[g], gRamaPlotBuffer.y[g]);
    ScriptSetMouse(Global(start.h, start.v), true);
    auto step = std::make_shared<int>(0);
    ScriptSetMouseStep([this, step, toH, toV, start] {
      const int k = (*step)++;
      if (k < 3) ScriptSetMouse(Global(start.h + (toH - start.h) * (k + 1) / 3, start.v + (toV - start.v) * (k + 1) / 3), true);
      else ScriptSetMouse(Global(toH, toV), false);
    });
    RamaPlotClick(start, 0);
    ScriptSetMouseStep(nullptr);
  };
  // To an empty corner of the plot, so that the next drag starts on g alone.
  const int toH = RamaX(-150, W), toV = RamaY(-165, H);
  drag(toH, toV);
  double phi, psi;
  GetPhiPsi(0, g, phi, psi);
  EXPECT_NEAR(phi, -150, 360.0 / W + 0.01);
  EXPECT_NEAR(psi, -165, 360.0 / H + 0.01);
  EXPECT_NEAR(gRamaPlotBuffer.x[g], toH, 1);
  // With key 1 held, phi stays.
  ScriptSetKeysDown({kHoldPhiKey});
  drag(RamaX(-60, W), RamaY(-40, H));
  ScriptSetKeysDown({});
  double phi2, psi2;
  GetPhiPsi(0, g, phi2, psi2);
  EXPECT_NEAR(phi2, phi, 0.01);
  EXPECT_NEAR(psi2, -40, 360.0 / H + 0.01);
  // Edit > Undo puts back the angles of before the last drag.
  EXPECT_EQ(gUndoKind, kUndoPhiPsi);
  UndoLastOperation();
  GetPhiPsi(0, g, phi2, psi2);
  EXPECT_NEAR(phi2, phi, 0.01);
  EXPECT_NEAR(psi2, psi, 0.01);
  (void)phi0;
  (void)psi0;
}

// Every atom of the layer, hydrogens of the table included.
std::vector<double> AllPositions(int layer) {
  std::vector<double> all;
  for (const auto& g : gLayer[layer].groups) all.insert(all.end(), g->coords.begin(), g->coords.end());
  for (const PolarHydrogen& h : gLayer[layer].polarHydrogens) all.insert(all.end(), h.coords, h.coords + 3);
  return all;
}

// A drag turns the whole C-terminal part, its OXT included; Undo puts back
// every atom, the carbonyl O the drag placed again included, and Redo the
// dragged model.
TEST_F(RamaPlot, DragMovesTheWholePartAndUndoPutsEveryAtomBack) {
  const int g = SomeResidue();
  ASSERT_GE(g, 0);
  LayerRecord& L = gLayer[0];
  int oxt = -1;
  for (int k = 0; k < L.groupCount(); ++k)
    if (L.groups[k]->flags & kGroupOXT) oxt = k;
  ASSERT_GT(oxt, g) << "1ubq ends with its OXT";
  const std::vector<double> before = AllPositions(0);
  Point start;
  SetPt(&start, gRamaPlotBuffer.x[g], gRamaPlotBuffer.y[g]);
  const int toH = RamaX(-150, gRamaPlotBuffer.width), toV = RamaY(-165, gRamaPlotBuffer.height);
  ScriptSetMouse(Global(start.h, start.v), true);
  auto step = std::make_shared<int>(0);
  ScriptSetMouseStep([this, step, toH, toV] {
    ScriptSetMouse(Global(toH, toV), (*step)++ < 2);
  });
  RamaPlotClick(start, 0);
  ScriptSetMouseStep(nullptr);
  const std::vector<double> dragged = AllPositions(0);
  ASSERT_NE(dragged, before);
  EXPECT_LT(Distance(Point3(L.groups[oxt]->atom(0)), Point3(L.groups[oxt - 1]->atom(2))), 1.5)
      << "the OXT stays on its carbon";
  ASSERT_EQ(gUndoKind, kUndoPhiPsi);
  UndoLastOperation();
  std::vector<double> now = AllPositions(0);
  ASSERT_EQ(now.size(), before.size());
  for (size_t k = 0; k < now.size(); ++k) ASSERT_NEAR(now[k], before[k], 1e-6) << "coordinate " << k;
  RedoLastOperation();
  now = AllPositions(0);
  for (size_t k = 0; k < now.size(); ++k) ASSERT_NEAR(now[k], dragged[k], 1e-6) << "coordinate " << k;
}

}  // namespace
