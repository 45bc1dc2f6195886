// Centring and fitting of the view, headless: with the display slot marked
// open (no GL context is needed, the camera is worked out in software),
// AdjustView must put every displayed atom of a real structure inside the
// window and fill it; the displayed-atom rule; a lone ion gets a usable
// zoom; side-by-side stereo fits into half the window; the refusals.
#include "view/view_fitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "view/camera.h"
#include "view/displayed_atoms.h"
#include "view/frame.h"
#include "view/support_scene.h"
#include "view/window_projection.h"

namespace {

// Residues 1-30 of ubiquitin chain A (the first helix and the hairpin).
int AddUbiquitinLayer(int first = 1, int last = 30) {
  static const char kCodes[] = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  std::vector<ResidueFixture> groups;
  for (int n = first; n <= last; ++n) groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', n, kCodes[n - 1]));
  const int layer = AddLayer(std::move(groups));
  gLayer[layer].flags |= kLayerVisible | kLayerCanMove;
  return layer;
}

struct WindowExtent {
  int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
};

WindowExtent ProjectDisplayedAtoms() {
  SetupCamera();
  WindowExtent e;
  ForEachDisplayedAtom([&e](const double* p) {
    int x = 0, y = 0;
    ASSERT_TRUE(ProjectPointToWindowWide(p, x, y));
    e.minX = std::min(e.minX, x);
    e.maxX = std::max(e.maxX, x);
    e.minY = std::min(e.minY, y);
    e.maxY = std::max(e.maxY, y);
  });
  return e;
}

void OpenSlot(int width, int height) {
  gDisplayWindowSlot.window = kDisplayWindowOpen;
  gDisplayWidth = width;
  gDisplayHeight = height;
}

TEST(ViewFitting, CentringFitsTheStructureInsideTheWindowAndFillsIt) {
  ResetSceneState();
  OpenSlot(640, 480);
  const int layer = AddUbiquitinLayer();
  for (auto& g : gLayer[layer].groups) g->flags |= kGroupSideChainShown;
  RotateFrameY(gViewFrame, 1.0);
  RotateFrameX(gViewFrame, -0.5);
  CenterViewOnDisplayed();
  EXPECT_EQ(gUndoKind, 4);
  EXPECT_TRUE(gRedrawFlags & kRedrawDisplay);
  EXPECT_EQ(gSlabCenter, 0);

  const WindowExtent inside = ProjectDisplayedAtoms();
  EXPECT_GE(inside.minX, 0);
  EXPECT_LE(inside.maxX, 640);
  EXPECT_GE(inside.minY, 0);
  EXPECT_LE(inside.maxY, 480);
  // Filled: the structure spans a good part of the shorter side.
  EXPECT_GT(std::max(inside.maxX - inside.minX, inside.maxY - inside.minY), 240);
  // Half as large again, it no longer fits.
  gZoom *= 1.5;
  const WindowExtent outside = ProjectDisplayedAtoms();
  EXPECT_TRUE(outside.minX < 0 || outside.maxX > 640 || outside.minY < 0 || outside.maxY > 480);
  gDisplayWindowSlot.window = nullptr;
}

TEST(ViewFitting, DisplayedAtomRule) {
  ResetSceneState();
  const int layer = AddUbiquitinLayer(1, 3);
  auto& groups = gLayer[layer].groups;
  // Group 0 hidden but showing its ribbon: fitted by N, CA, C, O.
  groups[0]->flags = kGroupRibbon;
  // Group 1 shown with side chain, its first atom without a position (as a
  // nucleotide without its 5' phosphate): passed over, the rest counted.
  groups[1]->flags = kGroupShown | kGroupSideChainShown;
  groups[1]->atom(0)[0] = kNoPosition;
  // Group 2 hidden: does not count.
  groups[2]->flags = 0;
  int count = 0;
  ForEachDisplayedAtom([&count](const double*) { ++count; });
  EXPECT_EQ(count, 4 + groups[1]->atomCount - 1);
  gLayer[layer].flags &= ~kLayerVisible;
  count = 0;
  ForEachDisplayedAtom([&count](const double*) { ++count; });
  EXPECT_EQ(count, 0);
}

TEST(ViewFitting, LoneIonGetsAZoomThatShowsIt) {
  ResetSceneState();
  OpenSlot(600, 400);
  std::vector<ResidueFixture> one;
  one.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', 1, 'M'));
  const int layer = AddLayer(std::move(one));
  GroupRecord& g = *gLayer[layer].groups[0];
  g.code = kHetCode;
  g.flags = kGroupShown;
  g.atomCount = 1;  // only the N atom: a single atom as a lone ion would be
  CenterViewOnDisplayed();
  EXPECT_TRUE(std::isfinite(gZoom));
  EXPECT_LT(gZoom, 1e4);
  UpdateSceneBox();
  SetupCamera();
  // The atom lies between the near and far planes, well in front of the eye.
  EXPECT_LT(gCamera.zNear, gCamera.eyeDistance - 1.0);
  EXPECT_GT(gCamera.zFar, gCamera.eyeDistance);
  gDisplayWindowSlot.window = nullptr;
}

TEST(ViewFitting, SideBySideStereoFitsIntoHalfTheWindow) {
  ResetSceneState();
  OpenSlot(800, 400);
  AddUbiquitinLayer();
  gStereoOn = 1;
  gStereoMode = 0;
  CenterViewOnDisplayed();
  gStereoEye = 1;
  const WindowExtent e = ProjectDisplayedAtoms();
  EXPECT_GE(e.minX, 0);
  EXPECT_LE(e.maxX, 400);
  EXPECT_EQ(gStereoPairOffset, 400 - gStereoSeparation);
  gStereoOn = 0;
  gDisplayWindowSlot.window = nullptr;
}

TEST(ViewFitting, RefusalsLeaveTheViewAlone) {
  ResetSceneState();
  AddUbiquitinLayer(1, 2);
  ClearAlertLog();
  gDisplayWindowSlot.window = nullptr;
  const double zoom = gZoom;
  AdjustView();
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Attempt to AdjustView too early");
  EXPECT_EQ(gZoom, zoom);

  // Nothing displayed: nothing changes, nothing said.
  ClearAlertLog();
  for (auto& g : gLayer[0].groups) g->flags = 0;
  const ReferenceFrame before = gViewFrame;
  CenterViewOnDisplayed();
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(std::memcmp(&before, &gViewFrame, sizeof before), 0);

  // A zero-size window gives no camera distance: distance and zoom stay.
  gDisplayWidth = gDisplayHeight = 0;
  const double distance = gCameraDistance;
  UpdateEyeDistance();
  EXPECT_EQ(gCameraDistance, distance);
  EXPECT_EQ(gZoom, zoom);
}

TEST(ViewFitting, CentringOnGroupsKeepsTheZoom) {
  ResetSceneState();
  const int layer = AddUbiquitinLayer(1, 10);
  auto& groups = gLayer[layer].groups;
  for (auto& g : groups) g->flags &= ~kGroupSelected;
  groups[4]->flags = kGroupSelected;  // hidden but selected
  gZoom = 3.5;
  CenterViewOnGroups(layer, kGroupSelected);
  EXPECT_EQ(gZoom, 3.5);
  EXPECT_EQ(gCenterLayer, layer);
  EXPECT_EQ(gCenterGroup, 4);
  EXPECT_TRUE(groups[4]->flags & kGroupShown);
  // The centre is the middle of its N, CA, C, O box.
  double lo = 1e9, hi = -1e9;
  for (int a = 0; a < 4; ++a) {
    lo = std::min(lo, groups[4]->atom(a)[0]);
    hi = std::max(hi, groups[4]->atom(a)[0]);
  }
  EXPECT_NEAR(gViewFrame.m[3][0], (lo + hi) / 2, 1e-9);
}

}  // namespace
