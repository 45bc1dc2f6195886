// Undo and Redo of every kind of undoable operation, each recorded the way
// the program records it (drags, centring, colourings, the group-flag and
// transformation records), undone and redone, the state compared exactly;
// and the records that must not outlive the layers they name. Then every
// command that changes what a save writes, run as the user runs it on a
// structure with disulfides, counts as an edit, one that changes nothing a
// save writes leaves the layer as saved, and the debug build's check names
// a command made to skip its count and one made to mark a layer it left as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/gap_edits.h"
#include "analysis/layer_alignment.h"
#include "build/command_checks.h"
#include "build/force_field.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/point.h"
#include "model/read_back_check.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "prefs/rename_dialogs.h"
#include "shell/load_front_end.h"
#include "shell/menus.h"
#include "shell/rama_window.h"
#include "shell/startup.h"
#include "shell/text_file_index.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "shell/undo.h"
#include "support/check_faults.h"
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

// The layer a Move Selection drag moved held still since: Undo, then
// Redo, move nothing, say why and leave the record as it is; the layer
// free again, they give back each side.
TEST_F(UndoTest, MoveSelectionDragWaitsForItsLayerToMoveAgain) {
  gMoveSelectionOnly = 1;
  gCurrentLayer = 2;
  SetIdentityFrame(gViewFrame);
  SelectGroups(2, {1});
  const std::vector<double> before = Coordinates(2);
  Drag(TranslateDrag, 12, 5);
  gMoveSelectionOnly = 0;
  const std::vector<double> dragged = Coordinates(2);
  ASSERT_NE(before, dragged);
  const auto heldStill = [&](void (*replay)(), int undo, int redo, const std::vector<double>& model) {
    gLayer[2].flags &= ~kLayerCanMove;
    ClearAlertLog();
    replay();
    EXPECT_EQ(Coordinates(2), model) << "the replay moved a layer held still";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, kUndoLayerHeldAlert);
    EXPECT_EQ(gUndoKind, undo);
    EXPECT_EQ(gRedoKind, redo);
    gLayer[2].flags |= kLayerCanMove;
  };
  heldStill(UndoLastOperation, kUndoSelectionTranslate, 0, dragged);
  UndoLastOperation();
  ExpectNear(Coordinates(2), before, "undo");
  heldStill(RedoLastOperation, 0, kUndoSelectionTranslate, Coordinates(2));
  RedoLastOperation();
  ExpectNear(Coordinates(2), dragged, "redo");
}

// Redo too is replayed only onto the model Undo left: a later shift of the
// moved group, alone or together with a group the drag did not move, is a
// change it cannot follow; the Redo leaves the model as it is, with the
// alert, and nothing left to undo or redo.
TEST_F(UndoTest, RedoIsReplayedOnlyOntoTheModelUndoLeft) {
  struct Case {
    const char* what;
    std::vector<int> shifted;  // the groups a later command shifts
    bool carried;
  } cases[] = {{"the moved group shifted", {1}, false}, {"the moved group and another shifted", {0, 1}, false}};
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

// --- Every change is an edit ------------------------------------------------

std::string Example(const char* name) { return std::string(TALMA_SHARED_DIR) + "/data/examples/" + name; }

// The layers each row starts from.
enum class Start {
  kTrypsin,         // layer 0: trypsin 1AN1 E, every hydrogen, six disulfides
  kModel,           // and layer 1: its sequence with three substitutions, raw
  kThreadedModel,   // the same after Fit > Raw Sequence
  kHeldLayer,       // layer 0 trypsin, layer 1 1tii_gaps, which cannot move
  kTwoMovable,      // the same, both free to move
};

// A drag in the 3D view from its press to its release, one user action as
// the view's input handlers make it.
void DragInView(int (*drag)(int, int, int, int, int, int)) {
  NoteBeforeUserAction();
  drag(1, 0, 0, 0, 0, 0);
  for (int step = 0; step < 3; ++step) drag(0, 9, -4, 0, 0, 0);
  drag(2, 0, 0, 0, 0, 0);
  CheckAfterUserAction("a drag in the 3D view");
}

// OK on the Matrix dialog as it opens (the identity), the selection as
// it is.
void IdentityTransformation() {
  SetIdentityFrame(gTransformMatrix);
  gTransformAllLayers = 0;
  gTransformReverse = 0;
  NoteBeforeUserAction();
  ApplyTransformationWithUndo();
  CheckAfterUserAction("Tools > Apply Transformation on Current Layer...");
}

// A Move Selection drag with nothing selected on the current layer: it
// says so and moves nothing.
void MoveSelectionDragOfNothing() {
  for (auto& g : gLayer[gCurrentLayer].groups) g->flags &= ~kGroupSelected;
  ClearAlertLog();
  gMoveSelectionOnly = 1;
  DragInView(TranslateDrag);
  gMoveSelectionOnly = 0;
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Nothing has been selected. Only Selected Groups are transformed");
  ClearAlertLog();
}

// A gap key typed over the Align window, with the model's residue 60
// clicked before: space inserts a gap in front of it, Backspace takes it
// out again; each threads the model again.
void GapKeys() {
  for (auto& g : gLayer[1].groups) g->flags &= ~kGroupSelected;
  gLayer[1].groups[60]->flags |= kGroupSelected;
  for (int n : {+1, -1}) {
    NoteBeforeUserAction();
    InsertGapInRawSequence(n);
    CheckAfterUserAction("a key in the Align window");
  }
}

// The first cysteine of trypsin bonded to another.
int FirstBondedCysteine() {
  for (int g = 0; g < gLayer[0].groupCount(); ++g)
    if (gLayer[0].groups[g]->code == 'C' && (gLayer[0].groups[g]->flags & kGroupDisulfide)) return g;
  return -1;
}

// The Build menu's own handler, which a row wraps.
MenuHandler gBuildMenu = nullptr;

// Another entry's cell, as a text window shows its file: 1ubq's CRYST1
// line.
std::string OtherEntrysCell() {
  std::ifstream in(SharedStructure("1ubq.pdb"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("CRYST1", 0) == 0) return line;
  ADD_FAILURE() << "1ubq.pdb has no CRYST1 line";
  return {};
}

// A click on that line in a text window, OK on "Cell infos loaded".
void ClickOtherEntrysCell() {
  const std::string line = OtherEntrysCell();
  NoteBeforeUserAction();
  ActOnTextLine(0, 0, line, 0, 0);
  CheckAfterUserAction("a click in a text window");
  EXPECT_EQ(gLayer[0].cryst1, line.substr(0, 73));
}

// The side chains of trypsin's first three leucines selected, searched
// together by Tools > Fix Selected Sidechains > Exhaustive Search.
void SearchSideChains() {
  int chosen = 0;
  for (auto& g : gLayer[0].groups) {
    g->flags &= ~kGroupSelected;
    if (g->code == 'L' && chosen < 3) g->flags |= kGroupSelected, ++chosen;
  }
  ASSERT_EQ(chosen, 3);
  ChooseMenuCommand(kFixSidechainsMenuId, 2);
}

// The Display menu's own handler, which the row planting a mark wraps.
MenuHandler gDisplayMenu = nullptr;

struct EditRow {
  const char* what;
  Start start;
  void (*prepare)();  // run before the layers count as saved
  void (*run)();      // the command
  int changed;        // the layer it changes; -1: none
  bool threads;       // the model is threaded: its cysteines follow the template's
  // It counts an edit of a layer it leaves as saved: what it built from
  // the model and a save does not write (the force field's hydrogens, the
  // H-bond table) is built again.
  bool recounts = false;
  // A fault made on purpose for the debug check to name: the mark is not
  // what a save writes says.
  bool planted = false;
};

const EditRow kEditRows[] = {
    {"Fit > Raw Sequence", Start::kModel, nullptr, [] { ChooseMenuCommand(kFitMenuId, 1); }, 1, true},
    {"gap keys in the Align window", Start::kThreadedModel, nullptr, GapKeys, 1, true},
    // A residue of the model moved by a transformation: threading puts it
    // back on the template.
    {"Orlanda > Update Threading Display Now", Start::kThreadedModel,
     [] {
       for (auto& g : gLayer[1].groups) g->flags &= ~kGroupSelected;
       gLayer[1].groups[60]->flags |= kGroupSelected;
       SetIdentityFrame(gTransformMatrix);
       gTransformMatrix.m[4][0] = 1.5;
       gTransformAllLayers = 0;
       gTransformReverse = 0;
       NoteBeforeUserAction();
       ApplyTransformationWithUndo();
       CheckAfterUserAction("Tools > Apply Transformation on Current Layer...");
     },
     [] { ChooseMenuCommand(kOrlandaMenuId, 21); }, 1, true},
    {"a drag of trypsin while 1tii_gaps is held", Start::kHeldLayer, nullptr, [] { DragInView(RotateDrag); }, 0,
     false},
    {"Edit > Undo of that drag", Start::kHeldLayer, [] { DragInView(TranslateDrag); },
     [] { ChooseMenuCommand(kEditMenuId, 1); }, 0, false},
    {"Edit > Redo of that drag", Start::kHeldLayer,
     [] {
       DragInView(TranslateDrag);
       ChooseMenuCommand(kEditMenuId, 1);
     },
     [] { ChooseMenuCommand(kEditMenuId, 2); }, 0, false},
    {"a drag that turns the view alone", Start::kTwoMovable, nullptr, [] { DragInView(RotateDrag); }, -1, false},
    // A line of Explore Alternate Fits' list clicked: 1tii_gaps laid onto
    // trypsin by its quarter turn.
    {"a click on a placement of Explore Alternate Fits", Start::kHeldLayer, nullptr,
     [] {
       gTextWindowData[0].kind = kTextMatch;
       NoteBeforeUserAction();
       ActOnTextLine(0, 1, "RTMAT     1 1tii_gaps  1an1_e_hydrogens 0 1  0 1 0  -1 0 0  0 0 1  0 0 0  3 -2 1", 0, 0);
       CheckAfterUserAction("a click in a text window");
       gTextWindowData[0].kind = 0;
     },
     1, false},
    {"Build > Remove Hydrogens (All)", Start::kTrypsin, nullptr, [] { ChooseMenuCommand(kBuildMenuId, 18); }, 0,
     false},
    // The Y2K check's mutation of a bonded cysteine, as the Mutate tool
    // makes it: its bridge goes.
    {"Mutate and Accept of a bonded cysteine", Start::kTrypsin, nullptr,
     [] {
       const int g = FirstBondedCysteine();
       ASSERT_GE(g, 0);
       const int partner = gLayer[0].groups[g]->disulfidePartner;
       MutateAndAccept(0, g, 'S');
       EXPECT_FALSE(gLayer[0].groups[g]->flags & kGroupDisulfide) << "the serine keeps the bridge";
       EXPECT_FALSE(gLayer[0].groups[partner]->flags & kGroupDisulfide) << "the partner keeps the bridge";
     },
     0, false},
    // The command made to skip its edit count: the debug check names it.
    {"Build > Remove Hydrogens (All) made to skip its edit count", Start::kTrypsin, nullptr,
     [] {
       gBuildMenu = GetMenuHandler(kBuildMenuId);
       SetMenuHandler(kBuildMenuId, [](int item) {
         const uint64_t edits = gLayer[0].edits;
         gBuildMenu(item);
         gLayer[0].edits = edits;
         gLayer[0].unsavedChanges = 0;
       });
       CheckFaultCapture capture;
       // A release build checks only while a test asks it to.
       const bool checks = UserActionChecksOn();
       SetUserActionChecks(true);
       ChooseMenuCommand(kBuildMenuId, 18);
       SetUserActionChecks(checks);
       SetMenuHandler(kBuildMenuId, gBuildMenu);
       ASSERT_EQ(capture.lines().size(), 1u) << capture.Text();
       EXPECT_EQ(capture.lines()[0], "layer 0: changed by Build > Remove Hydrogens (All) without counting an edit");
     },
     -1, false, false, true},
    // Another entry's cell: a save writes it.
    {"a click on another entry's CRYST1 line", Start::kTrypsin, nullptr, ClickOtherEntrysCell, 0, false},
    // Commands that change nothing a save writes: closing does not ask.
    {"a click on the CRYST1 line of the layer's own cell", Start::kTrypsin, ClickOtherEntrysCell,
     ClickOtherEntrysCell, -1, false},
    {"Orlanda > Update Threading Display Now with the alignment as it was", Start::kThreadedModel, nullptr,
     [] { ChooseMenuCommand(kOrlandaMenuId, 21); }, -1, false, true},
    {"Build > Add Hydrogens with every hydrogen there", Start::kTrypsin,
     [] { ChooseMenuCommand(kBuildMenuId, 13); }, [] { ChooseMenuCommand(kBuildMenuId, 13); }, -1, false, true},
    // OK on the dialog as it opens: the layer's name, "-" for the chain and
    // the numbers.
    {"Edit > Rename Current Layer answered with the name it has", Start::kTrypsin, nullptr,
     [] {
       NoteBeforeUserAction();
       ApplyLayerRename(0, gLayer[0].name, std::nullopt, std::nullopt);
       CheckAfterUserAction("Edit > Rename Current Layer...");
       EXPECT_EQ(gLayer[0].name, "1an1_e_hydrogens");
     },
     -1, false},
    // OK on the Matrix dialog as it opens, with every residue selected.
    {"Tools > Apply Transformation answered with its identity defaults", Start::kTrypsin,
     [] { SelectAll(0, 0); },
     [] {
       SetIdentityFrame(gTransformMatrix);
       gTransformAllLayers = 0;
       gTransformReverse = 0;
       NoteBeforeUserAction();
       ApplyTransformationWithUndo();
       CheckAfterUserAction("Tools > Apply Transformation on Current Layer...");
     },
     -1, false},
    // The search run again on the side chains it placed: the same rotamers.
    {"Tools > Fix Selected Sidechains > Exhaustive Search that moves no atom", Start::kTrypsin, SearchSideChains,
     SearchSideChains, -1, false, true},
    // A command made to mark a layer it leaves as it was: the debug check
    // names it.
    {"Display > Show Axis made to mark the layer changed", Start::kTrypsin, nullptr,
     [] {
       gDisplayMenu = GetMenuHandler(kDisplayMenuId);
       SetMenuHandler(kDisplayMenuId, [](int item) {
         gDisplayMenu(item);
         MarkLayerChanged(0);
       });
       CheckFaultCapture capture;
       const bool checks = UserActionChecksOn();
       SetUserActionChecks(true);
       ChooseMenuCommand(kDisplayMenuId, 7);
       ChooseMenuCommand(kDisplayMenuId, 7);
       SetUserActionChecks(checks);
       SetMenuHandler(kDisplayMenuId, gDisplayMenu);
       ASSERT_EQ(capture.lines().size(), 2u) << capture.Text();
       for (const std::string& line : capture.lines())
         EXPECT_EQ(line, "layer 0: marked changed by Display > Show Axis while nothing a save of it writes changed");
       gLayer[0].unsavedChanges = 0;
     },
     -1, false, true, true},
};

// The cysteines of the model (layer 1) facing cysteines of the template
// (layer 0) are bonded as those are, each to the one facing its partner:
// all six bridges.
void ExpectCysteinesPairedAsTheTemplate() {
  const LayerRecord &M = gLayer[1], &T = gLayer[0];
  std::map<uint32_t, int> templateAt;
  for (int g = 0; g < T.groupCount(); ++g)
    if (IsAlignable(*T.groups[g])) templateAt.emplace(T.groups[g]->alignColumn, g);
  int bonded = 0;
  for (int g = 0; g < M.groupCount(); ++g) {
    const GroupRecord& C = *M.groups[g];
    const auto t = templateAt.find(C.alignColumn);
    if (C.code != 'C' || t == templateAt.end() || T.groups[t->second]->code != 'C') continue;
    const GroupRecord& TC = *T.groups[t->second];
    const bool bridge = (TC.flags & kGroupDisulfide) != 0;
    EXPECT_EQ((C.flags & kGroupDisulfide) != 0, bridge) << "model Cys " << C.resNumText;
    if (!bridge || !(C.flags & kGroupDisulfide)) continue;
    EXPECT_EQ(M.groups[C.disulfidePartner]->alignColumn, T.groups[TC.disulfidePartner]->alignColumn)
        << "model Cys " << C.resNumText;
    ++bonded;
  }
  EXPECT_EQ(bonded, 12);
}

double Energy(int layer) { return ComputeEnergy(layer, 0, gLayer[layer].groupCount(), gEnergyTerms | kTermPrepare); }

// The next energy of the layer, its coordinates rounded as its file holds
// them, equals the energy of the layer saved to path and loaded afresh.
void ExpectTheNextEnergyIsTheSavedModels(int layer, const std::string& path) {
  LayerRecord& L = gLayer[layer];
  for (auto& g : L.groups)
    for (double& v : g->coords)
      if (std::fabs(v) < 1e6) v = std::round(v * 1000) / 1000;
  for (PolarHydrogen& h : L.polarHydrogens)
    for (double& v : h.coords) v = std::round(v * 1000) / 1000;
  CountModelEdit(layer);  // an edit made here by hand counts as a command's would
  const double energy = Energy(layer);
  ASSERT_EQ(SaveLayerFile(layer, path, true), 0);
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  const double fresh = Energy(gLastLayer);
  EXPECT_NEAR(energy, fresh, 1e-3 * std::fabs(fresh) + 1.0) << "the saved model loaded afresh has another energy";
  CloseLayer(gLastLayer);
}

// Atoms of a saved file: name, element and place.
struct FileAtom {
  std::string residue, name;
  bool hydrogen = false;
  Point3 at;
};

std::vector<FileAtom> FileAtoms(const std::string& path) {
  std::vector<FileAtom> atoms;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 54 || (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0)) continue;
    FileAtom a;
    a.residue = line.substr(17, 10);
    a.name = line.substr(12, 4);
    const std::string element = line.size() >= 78 ? line.substr(76, 2) : "";
    a.hydrogen = element == " H" || (element.find_first_not_of(' ') == std::string::npos &&
                                     a.name.find('H') == a.name.find_first_not_of(" 0123456789"));
    a.at = Point3(std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                  std::atof(line.substr(46, 8).c_str()));
    atoms.push_back(a);
  }
  return atoms;
}

// No hydrogen of the saved file stands on a sulfur bonded to another one
// (2.5 A at most between the two).
void ExpectNoHydrogenOnABondedSulfur(const std::string& path) {
  const std::vector<FileAtom> atoms = FileAtoms(path);
  std::vector<Point3> bonded;
  for (const FileAtom& s : atoms) {
    if (s.name != " SG ") continue;
    for (const FileAtom& t : atoms)
      if (&t != &s && t.name == " SG " && Distance(s.at, t.at) < 2.5) bonded.push_back(s.at);
  }
  EXPECT_FALSE(bonded.empty()) << "no disulfide in " << path;
  for (const FileAtom& h : atoms)
    for (const Point3& s : bonded)
      EXPECT_FALSE(h.hydrogen && Distance(h.at, s) < 1.6) << h.residue << " " << h.name << " on a bonded sulfur";
}

// What a save of the layer writes, as a project holds it (with its name
// and alignment columns), but for the current view, which is the 3D
// window's and no layer's.
std::string SavedText(int layer) {
  std::string text = LayerFileText(layer, true, false, kWriteLayer, true);
  const size_t view = text.find("TALMAV default;\n");
  if (view == std::string::npos) return text;
  size_t end = view;
  for (int line = 0; line < 7; ++line) {
    end = text.find('\n', end);
    if (end == std::string::npos) return text.erase(view);
    ++end;
  }
  return text.erase(view, end - view);
}

// Trypsin (layer 0) and, for the threading rows, a raw sequence of it
// (layer 1), opened as the user opens them.
class ModelSession : public ::testing::Test {
 protected:
  void SetUp() override {
    box_ = MakeShellSandbox("every_change");
    LoadMenusHeadless();
    InstallServices();
    if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
    FreeForceField();
    gModellingSettings->autoUpdateThreading = 1;
    gLoadIgnoreSolvent = 0;
    ClearUndo();
    ClearAlertLog();
  }
  void TearDown() override { FreeForceField(); }

  // File > Open PDB File…, checked after it as the menu command is.
  void Open(const std::string& path) {
    gPath = path;
    NoteBeforeUserAction();
    ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1) << path;
    CheckAfterUserAction("File > Open PDB File...");
  }
  // Trypsin's sequence with an Ala for the first residue from 20, 100 and
  // 180 on that is none of Ala, Cys, Gly and Pro (an Ala side chain clashes
  // with nothing, where the first rotamer of a large one may); with
  // `inserted` put in before the residue numbered `before` too.
  void LoadModel(const std::string& inserted = "", const char* before = "") {
    std::string letters;
    for (const auto& g : gLayer[0].groups)
      if (IsAlignable(*g)) letters += g->code;
    for (size_t k : {20u, 100u, 180u}) {
      while (k < letters.size() && std::string("ACGP").find(letters[k]) != std::string::npos) ++k;
      ASSERT_LT(k, letters.size());
      letters[k] = 'A';
    }
    size_t at = 0;
    for (const auto& g : gLayer[0].groups)
      if (IsAlignable(*g) && std::strcmp(g->resNumText, before) != 0) ++at;
      else if (IsAlignable(*g)) break;
    if (!inserted.empty()) {
      ASSERT_LT(at, letters.size()) << "no residue " << before;
      letters.insert(at, inserted);
    }
    const std::string fasta = box_ + "/model.fasta";
    std::ofstream(fasta) << ">model\n" << letters << "\n";
    gLoadAsRawSequence = 1;
    Open(fasta);
    gLoadAsRawSequence = 0;
    ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
  }
  void Begin(Start start) {
    ASSERT_NO_FATAL_FAILURE(Open(Example("1an1_e_hydrogens.pdb")));
    ASSERT_FALSE(gLayer[0].polarHydrogens.empty());
    gReferenceLayer = 0;
    gCurrentLayer = 0;
    if (start == Start::kModel || start == Start::kThreadedModel) {
      ASSERT_NO_FATAL_FAILURE(LoadModel());
      gCurrentLayer = 1;
      if (start == Start::kThreadedModel) ChooseMenuCommand(kFitMenuId, 1);
    }
    if (start == Start::kHeldLayer || start == Start::kTwoMovable) {
      ASSERT_NO_FATAL_FAILURE(Open(Example("1tii_gaps.pdb")));
      gLayer[0].flags |= kLayerCanMove;
      if (start == Start::kHeldLayer) gLayer[1].flags &= ~kLayerCanMove;
      else gLayer[1].flags |= kLayerCanMove;
      gCurrentLayer = 0;
    }
    SetIdentityFrame(gViewFrame);
  }
  std::string box_;
};

class EveryChange : public ModelSession, public ::testing::WithParamInterface<EditRow> {};

// Each command, its layers as saved before it: the layer it changes counts
// as changed (closing asks) and as edited, the others neither; a threaded
// model's cysteines are paired as the template's; the next energy is that
// of the saved model loaded afresh; with hydrogens added, the saved file
// has none on a bonded sulfur. The debug check stays silent throughout
// (each test fails on its line), but for the row made to skip its count.
TEST_P(EveryChange, CountsAsAnEditOfTheLayerItChanges) {
  const EditRow& row = GetParam();
  SCOPED_TRACE(row.what);
  ASSERT_NO_FATAL_FAILURE(Begin(row.start));
  if (row.prepare) row.prepare();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<uint64_t> edits;
  std::vector<std::string> saved;
  for (int l = 0; l <= gLastLayer; ++l) {
    gLayer[l].unsavedChanges = 0;  // as saved
    edits.push_back(gLayer[l].edits);
    saved.push_back(SavedText(l));
  }
  row.run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(gLastLayer + 1, static_cast<int>(saved.size()));
  for (int l = 0; l <= gLastLayer; ++l) {
    EXPECT_EQ(gLayer[l].unsavedChanges != 0, l == row.changed) << "layer " << l << ": closing asks, or not";
    // The layer a command changes is saved otherwise; after one that
    // changes none, every layer is saved as before. (A command may change
    // what a save writes of another layer beyond its model without marking
    // it: its alignment columns, its display.)
    if (!row.planted && (row.changed < 0 || l == row.changed)) {
      EXPECT_EQ(SavedText(l) != saved[l], l == row.changed) << "layer " << l << ": what a save writes changed, or not";
    }
    if (l == row.changed) {
      EXPECT_GT(gLayer[l].edits, edits[l]) << "layer " << l << " counts no edit";
    } else if (!row.recounts) {
      EXPECT_EQ(gLayer[l].edits, edits[l]) << "layer " << l << " counts an edit";
    }
  }
  if (row.changed < 0) return;
  if (row.threads) ExpectCysteinesPairedAsTheTemplate();
  ExpectTheNextEnergyIsTheSavedModels(row.changed, box_ + "/saved.pdb");
  gCurrentLayer = row.changed;
  QueueQuestionAnswers({1});  // a raw sequence: proceed
  ChooseMenuCommand(kBuildMenuId, 13);
  ASSERT_FALSE(gLayer[row.changed].polarHydrogens.empty()) << "Build > Add Hydrogens added none";
  ASSERT_EQ(SaveLayerFile(row.changed, box_ + "/hydrogens.pdb", true), 0);
  ExpectNoHydrogenOnABondedSulfur(box_ + "/hydrogens.pdb");
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryChange, ::testing::ValuesIn(kEditRows),
                         [](const ::testing::TestParamInfo<EditRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- Records one after another -------------------------------------------------

// Every atom of every layer bit for bit: each group's atoms and slots, and
// the hydrogen table's entries by group, carrier and name (a replay gives
// the other side's table back group by group, in another order).
struct ModelAtoms {
  std::vector<std::vector<double>> groups;
  std::vector<std::tuple<uint32_t, uint32_t, std::string, double, double, double>> hydrogens;
  bool operator==(const ModelAtoms&) const = default;
};

ModelAtoms AtomsOfEveryLayer() {
  ModelAtoms m;
  for (int l = 0; l <= gLastLayer; ++l) {
    for (const auto& g : gLayer[l].groups) m.groups.push_back(g->coords);
    for (const PolarHydrogen& h : gLayer[l].polarHydrogens)
      m.hydrogens.emplace_back(static_cast<uint32_t>(l) << 24 | h.group, h.atom, std::string(h.name, 4), h.coords[0],
                               h.coords[1], h.coords[2]);
  }
  std::sort(m.hydrogens.begin(), m.hydrogens.end());
  return m;
}

// Tools > Apply Transformation on the current layer (a turn and a shift)
// of its residues first..first + count - 1 (amino acids counted), or of
// every group of every layer with count 0.
void TransformResidues(int first, int count) {
  if (count == 0) {
    SelectAll(0, gLastLayer);
  } else {
    int k = 0;
    for (auto& g : gLayer[gCurrentLayer].groups) {
      const bool in = IsAlignable(*g) && k >= first && k < first + count;
      if (IsAlignable(*g)) ++k;
      if (in) g->flags |= kGroupSelected;
      else g->flags &= ~kGroupSelected;
    }
  }
  SetIdentityFrame(gTransformMatrix);
  RotateFrameZ(gTransformMatrix, 0.3);
  gTransformMatrix.m[4][0] = 2;
  gTransformMatrix.m[4][1] = -1;
  gTransformAllLayers = count == 0;
  gTransformReverse = 0;
  NoteBeforeUserAction();
  ApplyTransformationWithUndo();
  CheckAfterUserAction("Tools > Apply Transformation on Current Layer...");
}

struct RecordStep {
  void (*run)();
  int leaves;  // the step before whose model this one leaves (0 the start), or -1: a model of its own
};

struct RecordRow {
  const char* what;
  Start start;
  std::vector<RecordStep> steps;
};

void Undo() { ChooseMenuCommand(kEditMenuId, 1); }
void Redo() { ChooseMenuCommand(kEditMenuId, 2); }

const RecordRow kRecordRows[] = {
    {"a move of some residues after a move of others",
     Start::kTrypsin,
     {{[] { TransformResidues(0, 20); }, -1}, {[] { TransformResidues(100, 30); }, -1}, {Undo, 1}, {Redo, 2}}},
    {"Undo and Redo of a move of every residue, twice over",
     Start::kTrypsin,
     {{[] { TransformResidues(0, 0); }, -1}, {Undo, 0}, {Redo, 1}, {Undo, 0}, {Redo, 1}}},
    // The file's hydrogens taken away, the program's given (a terminal
    // group on the chain's N among them), a move, then the hydrogens and
    // that group taken away again before the next.
    {"a move after the layer lost a group",
     Start::kTrypsin,
     {{[] { ChooseMenuCommand(kBuildMenuId, 18); }, -1},
      {[] { ChooseMenuCommand(kBuildMenuId, 13); }, -1},
      {[] { TransformResidues(0, 20); }, -1},
      {[] { ChooseMenuCommand(kBuildMenuId, 18); }, -1},
      {[] { TransformResidues(100, 30); }, -1},
      {Undo, 4},
      {Redo, 5}}},
    {"a move of hydrogens Add Hydrogens built after a move of the file's",
     Start::kTrypsin,
     {{[] { TransformResidues(0, 20); }, -1},
      {[] { ChooseMenuCommand(kBuildMenuId, 18); }, -1},
      {[] { ChooseMenuCommand(kBuildMenuId, 13); }, -1},
      {[] { TransformResidues(100, 30); }, -1},
      {Undo, 3},
      {Redo, 4},
      {Undo, 3}}},
    // Commands that move nothing leave the record of the one before.
    {"a move, then the identity",
     Start::kTrypsin,
     {{[] { TransformResidues(0, 20); }, -1}, {IdentityTransformation, 1}, {Undo, 0}, {Redo, 1}}},
    {"a move, then a Move Selection drag with nothing selected",
     Start::kTrypsin,
     {{[] { TransformResidues(0, 20); }, -1}, {MoveSelectionDragOfNothing, 1}, {Undo, 0}, {Redo, 1}}},
    {"a move of both layers after a drag of one, and a drag after it",
     Start::kHeldLayer,
     {{[] { DragInView(TranslateDrag); }, -1},
      {[] { TransformResidues(0, 0); }, -1},
      {Undo, 1},
      {Redo, 2},
      {[] { DragInView(RotateDrag); }, -1},
      {Undo, 2}}},
};

class RecordsInARow : public ModelSession, public ::testing::WithParamInterface<RecordRow> {};

// Commands that record their undo one after another on a layer with
// hydrogens, each record of another shape than the one before (other
// residues, the whole layer, fewer groups, other layers), and their Undo
// and Redo, over and over: each leaves every atom, every hydrogen among
// them, exactly as the model it goes back to had it. (A record keeps the
// room of the one before for its places and hydrogens.)
TEST_P(RecordsInARow, EachReplayGivesBackTheModelOfItsOtherSide) {
  const RecordRow& row = GetParam();
  SCOPED_TRACE(row.what);
  ASSERT_NO_FATAL_FAILURE(Begin(row.start));
  std::vector<ModelAtoms> models = {AtomsOfEveryLayer()};
  for (size_t k = 0; k < row.steps.size(); ++k) {
    ClearAlertLog();
    row.steps[k].run();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(AlertLog().empty()) << "step " << k + 1 << ": " << AlertLog()[0].text;
    models.push_back(AtomsOfEveryLayer());
    const int leaves = row.steps[k].leaves;
    if (leaves >= 0) {
      EXPECT_TRUE(models.back() == models[static_cast<size_t>(leaves)])
          << "step " << k + 1 << " does not leave the model of step " << leaves;
    } else {
      EXPECT_FALSE(models.back() == models[k]) << "step " << k + 1 << " changed nothing";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Undo, RecordsInARow, ::testing::ValuesIn(kRecordRows),
                         [](const ::testing::TestParamInfo<RecordRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- A threaded model saved ---------------------------------------------------

// Every residue of a layer in order (pseudo-groups aside): chain, number
// and insertion code, whether it has a place (its CA) and whether it is
// linked to the next one.
struct SeenResidue {
  std::string id;
  bool placed = false;
  bool linkedNext = false;
  bool operator==(const SeenResidue&) const = default;
};

std::vector<SeenResidue> ResiduesOf(int layer) {
  const LayerRecord& L = gLayer[layer];
  std::vector<SeenResidue> out;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.flags & (kGroupHHT | kGroupOXT)) continue;
    SeenResidue r;
    r.id = std::string(1, G.chain) + std::to_string(std::atoi(G.resNumText)) + G.insertionCode;
    r.placed = G.atomCount > 1 && !IsUnplaced(G.atom(1)[0]);
    r.linkedNext = (G.flags & kGroupLinkedNext) && g + 1 < L.groupCount() &&
                   (L.groups[g + 1]->flags & kGroupLinkedPrev);
    out.push_back(r);
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const SeenResidue& r) {
  return out << r.id << (r.placed ? "" : " unplaced") << (r.linkedNext ? " linked" : "");
}

// A coordinate read from a file as a place while it is the mark of none
// (9999.999): an atom or a hydrogen of the table kilometres away.
int AtomsReadAtTheMarkOfNone(int layer) {
  const LayerRecord& L = gLayer[layer];
  auto far = [](const double* p) {
    for (int k = 0; k < 3; ++k)
      if (!IsUnplaced(p[k]) && std::fabs(p[k]) >= 9999) return true;
    return false;
  };
  int n = 0;
  for (const auto& g : L.groups)
    for (int a = 0; a < g->atomCount + g->hydrogenCount && 3 * static_cast<size_t>(a) + 2 < g->coords.size(); ++a)
      n += far(g->atom(a));
  for (const PolarHydrogen& h : L.polarHydrogens) n += far(h.coords);
  return n;
}

// Terminal pseudo-groups that stand where their residue does not: an HHT
// or OXT group without a place on a residue that has one, or one on a
// residue linked on that side.
std::vector<std::string> TerminalGroupsLeftBehind(int layer) {
  const LayerRecord& L = gLayer[layer];
  std::vector<std::string> out;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    const bool hht = (G.flags & kGroupHHT) != 0;
    if (!hht && !(G.flags & kGroupOXT)) continue;
    const int r = hht ? g + 1 : g - 1;
    const std::string what = std::string(hht ? "HHT" : "OXT") + " of residue " + G.resNumText;
    if (r < 0 || r >= L.groupCount()) {
      out.push_back(what + " without its residue");
      continue;
    }
    const GroupRecord& R = *L.groups[r];
    if (R.flags & (hht ? kGroupLinkedPrev : kGroupLinkedNext)) out.push_back(what + " on a linked residue");
    const bool residuePlaced = !IsUnplaced(R.atom(1)[0]);
    for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a)
      if (residuePlaced && IsUnplaced(G.atom(a)[0])) {
        out.push_back(what + " without a place on a residue in place");
        break;
      }
  }
  return out;
}

// The text of trypsin without the C and O of residue 60: the load leaves
// the residue out (its backbone is incomplete), and the template has a gap.
std::string TrypsinWithoutCarbonylOf60(const std::string& box) {
  std::ifstream in(Example("1an1_e_hydrogens.pdb"));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    const bool atom = line.rfind("ATOM", 0) == 0 && line.size() > 26;
    if (atom && line.substr(22, 4) == "  60" && (line.substr(12, 4) == " C  " || line.substr(12, 4) == " O  ")) continue;
    text += line + "\n";
  }
  const std::string path = box + "/1an1_e_without_60_carbonyl.pdb";
  std::ofstream(path) << text;
  return path;
}

struct ThreadRow {
  const char* what;
  bool templateGap;  // trypsin's residue 60 without its C and O, the model with its Lys
  bool hydrogens;    // Add Hydrogens after Fit > Raw Sequence
  void (*again)();   // then a command that threads again
};

const ThreadRow kThreadRows[] = {
    {"an insertion of three residues", false, false, nullptr},
    {"a template residue without its C and O", true, false, nullptr},
    {"an insertion and Add Hydrogens", false, true, nullptr},
    {"Fit > Raw Sequence again after Add Hydrogens", false, true, [] { ChooseMenuCommand(kFitMenuId, 1); }},
    {"gap keys after Add Hydrogens", false, true, GapKeys},
    {"Update Threading Display Now after Add Hydrogens", false, true, [] { ChooseMenuCommand(kOrlandaMenuId, 21); }},
};

class ThreadedModels : public ModelSession, public ::testing::WithParamInterface<ThreadRow> {};

// A model threaded on trypsin where some residue faces none (three
// inserted, or one facing the template's gap), and one threaded again
// after Add Hydrogens: no terminal group is left where its residue is not,
// and the saved file reads back with every residue of the model in order,
// those threading left without a place still without one and unlinked, no
// link across them, and no atom or hydrogen at 9999.999 taken for a place.
TEST_P(ThreadedModels, SavedFileReadsBackWithEveryResidue) {
  const ThreadRow& row = GetParam();
  SCOPED_TRACE(row.what);
  ASSERT_NO_FATAL_FAILURE(Open(row.templateGap ? TrypsinWithoutCarbonylOf60(box_) : Example("1an1_e_hydrogens.pdb")));
  gReferenceLayer = 0;
  // Gly-Ser-Ala inserted in the middle of a strand, or the Lys the
  // template lacks.
  if (row.templateGap) ASSERT_NO_FATAL_FAILURE(LoadModel("K", "61"));
  else ASSERT_NO_FATAL_FAILURE(LoadModel("GSA", "104"));
  gCurrentLayer = 1;
  ChooseMenuCommand(kFitMenuId, 1);
  if (row.hydrogens) {
    QueueQuestionAnswers({1});  // a raw sequence: proceed
    ChooseMenuCommand(kBuildMenuId, 13);
    ASSERT_FALSE(gLayer[1].polarHydrogens.empty()) << "Build > Add Hydrogens added none";
  }
  if (row.again) row.again();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(TerminalGroupsLeftBehind(1), std::vector<std::string>());
  const std::vector<SeenResidue> model = ResiduesOf(1);
  ASSERT_GT(std::count_if(model.begin(), model.end(), [](const SeenResidue& r) { return !r.placed; }), 0)
      << "threading left every residue a place";

  const std::string saved = box_ + "/threaded.pdb";
  {
    CheckFaultCapture capture;  // a debug build's save checks its file itself
    ASSERT_EQ(SaveLayerFile(1, saved, true), 0);
    std::ifstream in(saved);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckSavedFileReadsBack(text, 1, 1);
    EXPECT_TRUE(capture.lines().empty()) << capture.Text();
  }
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  EXPECT_EQ(ResiduesOf(gLastLayer), model);
  EXPECT_EQ(AtomsReadAtTheMarkOfNone(gLastLayer), 0);
  // The file reopened is a layer like any other (no raw sequence), and
  // saved again reads back with every residue too.
  const std::string again = box_ + "/again.pdb";
  {
    CheckFaultCapture capture;
    ASSERT_EQ(SaveLayerFile(gLastLayer, again, true), 0);
    std::ifstream in(again);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckSavedFileReadsBack(text, gLastLayer, gLastLayer);
    EXPECT_TRUE(capture.lines().empty()) << capture.Text();
  }
  CloseLayer(gLastLayer);
  ASSERT_EQ(LoadStructureFile(again, nullptr), 1);
  EXPECT_EQ(ResiduesOf(gLastLayer), model);
  CloseLayer(gLastLayer);
  // In a project the model is read back as a raw sequence, whose
  // neighbours the loader links whatever their distance.
  const std::string project = box_ + "/project.pdb";
  {
    CheckFaultCapture capture;
    ASSERT_EQ(SaveProjectFile(project), 0);
    std::ifstream in(project);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckSavedFileReadsBack(text, 0, 1);
    EXPECT_TRUE(capture.lines().empty()) << capture.Text();
  }
  ASSERT_EQ(LoadStructureFile(project, nullptr), 2);
  EXPECT_TRUE(gLayer[gLastLayer].flags & kLayerRawSequence);
  EXPECT_EQ(ResiduesOf(gLastLayer), model);
}

INSTANTIATE_TEST_SUITE_P(Threading, ThreadedModels, ::testing::ValuesIn(kThreadRows),
                         [](const ::testing::TestParamInfo<ThreadRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
