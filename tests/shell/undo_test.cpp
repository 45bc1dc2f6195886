// Undo and Redo of every kind of undoable operation, each recorded the way
// the program records it (drags, centring, colourings, the group-flag and
// transformation records), undone and redone, the state compared exactly;
// and the records that must not outlive the layers they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "build/torsions.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "shell/load_front_end.h"
#include "shell/rama_window.h"
#include "shell/undo.h"
#include "support_shell.h"
#include "view/color_schemes.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"

namespace {

// Three layers of three groups of two placed atoms each, all movable.
void MakeAtomLayers() {
  MakeLayers(3, 0);
  for (int l = 0; l < 3; ++l) {
    LayerRecord& L = gLayer[l];
    for (int g = 0; g < 3; ++g) {
      auto group = std::make_unique<GroupRecord>();
      std::vector<AtomInfo> infos;
      ResizeGroupAtoms(*group, infos, 2, 0);
      for (int a = 0; a < 2; ++a) {
        group->atom(a)[0] = l * 10.0 + g;
        group->atom(a)[1] = a * 1.5 - g;
        group->atom(a)[2] = 0.25 * (g + a + l);
      }
      group->code = 'A';
      InsertGroup(L, g, std::move(group), std::move(infos));
    }
    L.flags |= kLayerCanMove | kLayerVisible;
    for (int i = 0; i < 7; ++i) {
      static const double unit[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
      for (int k = 0; k < 3; ++k) L.axisPoints[i][k] = unit[i][k];
    }
  }
}

std::vector<double> Coordinates(int layer) {
  std::vector<double> out;
  for (const auto& g : gLayer[layer].groups) out.insert(out.end(), g->coords.begin(), g->coords.end());
  return out;
}

void ExpectNear(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << what << " #" << i;
}

bool SameFrame(const ReferenceFrame& a, const ReferenceFrame& b) {
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (a.m[r][k] != b.m[r][k]) return false;
  return true;
}

void Drag(int (*handler)(int, int, int, int, int, int), int dx, int dy) {
  handler(1, 0, 0, 0, 0, 0);
  handler(0, dx, dy, 0, 0, 0);
  handler(2, 0, 0, 0, 0, 0);
}

void SelectGroups(int layer, std::initializer_list<int> groups) {
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  for (int g : groups) gLayer[layer].groups[g]->flags |= kGroupSelected;
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("undo");
    MakeAtomLayers();
    gMoveSelectionOnly = 0;
    ClearUndo();
    ClearAlertLog();
  }
  void TearDown() override {
    gMoveSelectionOnly = 0;
  }
};

TEST_F(UndoTest, ViewDragsExchangeTheFramesExactly) {
  struct Case {
    const char* name;
    int (*drag)(int, int, int, int, int, int);
    int kind;
  } cases[] = {{"translate", TranslateDrag, 1}, {"rotate", RotateDrag, 2}};
  for (const Case& c : cases) {
    SetIdentityFrame(gViewFrame);
    RotateFrameZ(gViewFrame, 0.2);
    const ReferenceFrame before = gViewFrame;
    Drag(c.drag, 7, -3);
    const ReferenceFrame after = gViewFrame;
    ASSERT_EQ(gUndoKind, c.kind) << c.name;
    ASSERT_FALSE(SameFrame(before, after)) << c.name;
    UndoLastOperation();
    EXPECT_TRUE(SameFrame(gViewFrame, before)) << c.name;
    EXPECT_EQ(gUndoKind, 0);
    EXPECT_EQ(gRedoKind, c.kind);
    UndoLastOperation();  // nothing left to undo
    EXPECT_TRUE(SameFrame(gViewFrame, before)) << c.name;
    EXPECT_EQ(gRedoKind, 0) << "a second Undo leaves nothing to redo";
    gUndoKind = 0;
    gRedoKind = c.kind;
    SwapFrames(gViewFrame, gUndoViewFrame);  // as after the first undo
    SwapFrames(gViewFrame, gUndoViewFrame);
    RedoLastOperation();
    EXPECT_TRUE(SameFrame(gViewFrame, after)) << c.name;
    EXPECT_EQ(gUndoKind, c.kind);
  }
}

TEST_F(UndoTest, ZoomDragAndCentringZoom) {
  gZoom = 2.0;
  Drag(ZoomDrag, 0, 25);
  ASSERT_EQ(gUndoKind, 3);
  const double zoomed = gZoom;
  ASSERT_GT(zoomed, 2.0);
  UndoLastOperation();
  EXPECT_DOUBLE_EQ(gZoom, 2.0);
  RedoLastOperation();
  EXPECT_DOUBLE_EQ(gZoom, zoomed);

  // Nothing may move: the note, and the zoom stays.
  UndoLastOperation();
  RedoLastOperation();
  for (int l = 0; l < 3; ++l) gLayer[l].flags &= ~kLayerCanMove;
  UndoLastOperation();
  EXPECT_DOUBLE_EQ(gZoom, zoomed);
  EXPECT_EQ(AlertLog().back().text,
            "Cannot move anything because no layer is marked as 'can move' in the control Panel");

  // Kind 4 exchanges zoom and frame together.
  gZoom = 3;
  gUndoZoom = 1.5;
  SetIdentityFrame(gViewFrame);
  gUndoViewFrame = gViewFrame;
  RotateFrameX(gUndoViewFrame, 1.0);
  const ReferenceFrame old = gUndoViewFrame;
  RecordUndo(kUndoCentreAndZoom);
  UndoLastOperation();
  EXPECT_EQ(gZoom, 1.5);
  EXPECT_TRUE(SameFrame(gViewFrame, old));
  RedoLastOperation();
  EXPECT_EQ(gZoom, 3);
}

TEST_F(UndoTest, GroupFlagBitKeptOutsideTheGroupFlags) {
  // Return over the 3D view on every layer: the shown bit saved, then changed.
  for (int l = 0; l < 3; ++l)
    for (int g = 0; g < 3; ++g) gLayer[l].groups[g]->flags = g == 1 ? kGroupShown : 0;
  RecordGroupFlagUndo(kUndoAllLayers, kGroupShown);
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) g->flags |= kGroupShown;
  // Another command uses bit 16 as scratch meanwhile.
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) g->flags |= kGroupScratch;
  UndoLastOperation();
  for (int l = 0; l < 3; ++l)
    for (int g = 0; g < 3; ++g)
      EXPECT_EQ((gLayer[l].groups[g]->flags & kGroupShown) != 0, g == 1) << l << "/" << g;
  EXPECT_EQ(gRedrawFlags & 0x2F, 0x2Fu);
  RedoLastOperation();
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) EXPECT_TRUE(g->flags & kGroupShown);

  // A group removed since: the record no longer fits and is dropped.
  UndoLastOperation();
  RedoLastOperation();
  EraseGroup(gLayer[2], 0);
  UndoLastOperation();
  EXPECT_EQ(gUndoKind, 0);
  EXPECT_EQ(gRedoKind, 0);
  for (int l = 0; l < 2; ++l)
    for (auto& g : gLayer[l].groups) EXPECT_TRUE(g->flags & kGroupShown);
}

TEST_F(UndoTest, TransformationKeepsItsOwnMatrixLayerAndGroups) {
  gCurrentLayer = 1;
  SelectGroups(1, {0, 2});
  SetIdentityFrame(gTransformMatrix);
  RotateFrameZ(gTransformMatrix, 0.7);
  gTransformMatrix.m[4][0] = 3;
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  const std::vector<double> before = Coordinates(1);
  ApplyTransformationWithUndo();
  ASSERT_EQ(gUndoKind, kUndoTransformation);
  const std::vector<double> after = Coordinates(1);

  // The Matrix dialog changes the matrix, the user another layer and the
  // selection: Undo still moves back exactly what moved.
  SetIdentityFrame(gTransformMatrix);
  gTransformReverse = 1;
  gCurrentLayer = 0;
  SelectGroups(1, {1});
  UndoLastOperation();
  ExpectNear(Coordinates(1), before, "undo");
  EXPECT_TRUE(gLayer[1].groups[1]->flags & kGroupSelected) << "the selection of now stays";
  EXPECT_FALSE(gLayer[1].groups[0]->flags & kGroupSelected);
  RedoLastOperation();
  ExpectNear(Coordinates(1), after, "redo");
}

TEST_F(UndoTest, MoveSelectionDragsUndoneInTheirOwnView) {
  using DragFn = int (*)(int, int, int, int, int, int);
  const std::pair<DragFn, int> drags[] = {{RotateDrag, 10}, {TranslateDrag, 9}};
  for (auto [drag, kind] : drags) {
    gMoveSelectionOnly = 1;
    gCurrentLayer = 2;
    SelectGroups(2, {1});
    SetIdentityFrame(gViewFrame);
    RotateFrameY(gViewFrame, 0.4);
    const std::vector<double> before = Coordinates(2);
    Drag(drag, 12, 5);
    ASSERT_EQ(gUndoKind, kind);
    const std::vector<double> after = Coordinates(2);
    ASSERT_NE(before, after);
    // The view turns and the Matrix dialog runs before the undo.
    RotateFrameX(gViewFrame, 1.1);
    SetIdentityFrame(gTransformMatrix);
    UndoLastOperation();
    ExpectNear(Coordinates(2), before, "undo");
    RedoLastOperation();
    ExpectNear(Coordinates(2), after, "redo");
  }
}

// Redo too is replayed only onto the model Undo left: a later shift of the
// moved group alone goes along with it; one of the moved group together
// with a group the drag did not move leaves the model as it is, with the
// alert, and nothing left to undo or redo.
TEST_F(UndoTest, RedoIsReplayedOnlyOntoTheModelUndoLeft) {
  struct Case {
    const char* what;
    std::vector<int> shifted;  // the groups a later command shifts
    bool carried;
  } cases[] = {{"the moved group shifted", {1}, true}, {"the moved group and another shifted", {0, 1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeAtomLayers();
    ClearUndo();
    gMoveSelectionOnly = 1;
    gCurrentLayer = 2;
    SetIdentityFrame(gViewFrame);
    SelectGroups(2, {1});
    const std::vector<double> before = Coordinates(2);
    Drag(TranslateDrag, 12, 5);
    const std::vector<double> dragged = Coordinates(2);
    gMoveSelectionOnly = 0;
    UndoLastOperation();
    ASSERT_EQ(gRedoKind, kUndoSelectionTranslate);
    ExpectNear(Coordinates(2), before, "undo");

    // A command that keeps no undo shifts atoms.
    for (int g = 0; g < 3; ++g) {
      const bool shifted = std::find(c.shifted.begin(), c.shifted.end(), g) != c.shifted.end();
      if (shifted) gLayer[2].groups[g]->flags |= kGroupSelected;
      else gLayer[2].groups[g]->flags &= ~kGroupSelected;
    }
    ReferenceFrame shift;
    SetIdentityFrame(shift);
    shift.m[4][2] = 2;
    ASSERT_EQ(TransformLayer(2, shift, kTransformSelectedOnly), 0);
    std::vector<double> expected = Coordinates(2);
    ClearAlertLog();
    RedoLastOperation();
    if (c.carried) {
      for (size_t i = 0; i < expected.size(); ++i) expected[i] += dragged[i] - before[i];
      ExpectNear(Coordinates(2), expected, "redo carries the shift along");
      EXPECT_TRUE(AlertLog().empty());
      EXPECT_EQ(gUndoKind, kUndoSelectionTranslate);
    } else {
      EXPECT_EQ(Coordinates(2), expected) << "the redo moved atoms";
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, kUndoNotExactAlert);
      EXPECT_EQ(gUndoKind, 0);
      EXPECT_EQ(gRedoKind, 0);
    }
  }
}

TEST_F(UndoTest, LayerDragKeepsFramesAndFlagsInStep) {
  // Layer 0 was fitted before (its own frame); layer 2 is fixed, so a drag
  // moves layers 0 and 1 only.
  ReferenceFrame fit;
  SetIdentityFrame(fit);
  RotateFrameZ(fit, 0.5);
  fit.m[4][1] = 2;
  TransformLayer(0, fit, 0);
  gLayer[0].frame = fit;
  gLayer[0].flags |= kLayerFrameMoved;
  gLayer[2].flags &= ~kLayerCanMove;
  const std::vector<double> before0 = Coordinates(0), before1 = Coordinates(1), fixed = Coordinates(2);
  const ReferenceFrame frame1 = gLayer[1].frame;

  Drag(RotateDrag, 20, 10);
  ASSERT_EQ(gUndoKind, 12);
  const std::vector<double> after0 = Coordinates(0), after1 = Coordinates(1);
  const ReferenceFrame moved0 = gLayer[0].frame;

  UndoLastOperation();
  ExpectNear(Coordinates(0), before0, "layer 0 back to its fitted place, not to the file");
  ExpectNear(Coordinates(1), before1, "layer 1");
  ExpectNear(Coordinates(2), fixed, "fixed layer");
  EXPECT_TRUE(SameFrame(gLayer[0].frame, fit));
  EXPECT_TRUE(gLayer[0].flags & kLayerFrameMoved);
  EXPECT_TRUE(SameFrame(gLayer[1].frame, frame1));
  EXPECT_FALSE(gLayer[1].flags & kLayerFrameMoved);

  RedoLastOperation();
  ExpectNear(Coordinates(0), after0, "redo 0");
  ExpectNear(Coordinates(1), after1, "redo 1");
  EXPECT_TRUE(SameFrame(gLayer[0].frame, moved0));
  EXPECT_TRUE(gLayer[1].flags & kLayerFrameMoved);
}

TEST_F(UndoTest, ColouringSavedOverTheRangeAndItsTarget) {
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) {
      g->backboneColor = 5 + l;
      g->sideChainColor = 50 + l;
    }
  gColorTarget = 0;
  SaveColorsForUndo(0, 2);
  EXPECT_EQ(gUndoLayer, kUndoAllLayers);
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) g->backboneColor = g->sideChainColor = 99;
  gColorTarget = 2;  // changed before the undo
  UndoLastOperation();
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) {
      EXPECT_EQ(g->backboneColor, 5 + l);
      EXPECT_EQ(g->sideChainColor, 50 + l);
    }
  EXPECT_EQ(gRedrawFlags & 0xF, 0xFu);
  RedoLastOperation();
  EXPECT_EQ(gLayer[1].groups[2]->sideChainColor, 99);
}

TEST_F(UndoTest, PhiPsiChangeAndAGroupThatWentAway) {
  gPath = SharedStructure("1A8O.pdb");
  ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1);
  const int l = gLastLayer, g = 5;
  double phi0 = 0, psi0 = 0, nextPhi0 = 0, nextPsi0 = 0;
  MeasurePhiPsi(l, g, phi0, psi0);
  MeasurePhiPsi(l, g + 1, nextPhi0, nextPsi0);
  SelectGroups(l, {0});
  // A drag in the plot from the residue's angles to (-120, 130).
  BeginRamaDrag(l, g);
  ASSERT_TRUE(TurnGroupPhiPsi(l, g, -120, 130));
  EndRamaDrag(true);
  ASSERT_EQ(gUndoKind, kUndoPhiPsi);
  UndoLastOperation();
  double phi = 0, psi = 0;
  MeasurePhiPsi(l, g, phi, psi);
  EXPECT_NEAR(phi, phi0, 0.01);
  EXPECT_NEAR(psi, psi0, 0.01);
  MeasurePhiPsi(l, g + 1, phi, psi);
  EXPECT_NEAR(phi, nextPhi0, 0.01) << "only the residue is turned";
  EXPECT_TRUE(gLayer[l].groups[0]->flags & kGroupSelected) << "the selection comes back";
  EXPECT_FALSE(gLayer[l].groups[g]->flags & kGroupSelected);
  EXPECT_NEAR(gUndoPhi, -120, 0.01) << "the angles it had, for the redo";
  RedoLastOperation();
  MeasurePhiPsi(l, g, phi, psi);
  EXPECT_NEAR(phi, -120, 0.01);
  EXPECT_NEAR(psi, 130, 0.01);
  EXPECT_TRUE(gLayer[l].groups[g]->flags & kGroupSelected) << "redo leaves only the residue selected";

  // Remove Selected Residues shrank the layer: nothing is changed.
  UndoLastOperation();
  RedoLastOperation();
  while (gLayer[l].groupCount() > g) EraseGroup(gLayer[l], gLayer[l].groupCount() - 1);
  MeasurePhiPsi(l, g - 1, phi0, psi0);
  UndoLastOperation();
  MeasurePhiPsi(l, g - 1, phi, psi);
  EXPECT_EQ(phi, phi0);
  EXPECT_EQ(gUndoKind, 0);
}

TEST_F(UndoTest, LoadingALayerForgetsTheUndo) {
  RecordGroupFlagUndo(kUndoAllLayers, kGroupShown);
  gPath = SharedStructure("1A8O.pdb");
  ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1);
  EXPECT_EQ(gUndoKind, 0);
  EXPECT_EQ(gRedoKind, 0);
}

}  // namespace
