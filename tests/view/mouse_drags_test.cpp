// Mouse drags of the 3D view as frame maths, headless (no window: the
// redraw after each step returns at once): a rotation drag of N pixels
// turns the view by N degrees about the axis the modifiers choose; with one
// fixed layer the other layers move instead and their frames follow; zoom
// limits and the zoom that never becomes 0; slab and translation steps; the
// refusals.
#include "view/mouse_drags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/support_scene.h"
#include "view/view_services.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two alanines of 1ubq as one layer, movable.
int AddUbiquitinLayer() {
  std::vector<ResidueFixture> groups;
  groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', 28, 'A'));
  groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', 46, 'A'));
  const int layer = AddLayer(std::move(groups));
  gLayer[layer].flags |= kLayerCanMove | kLayerVisible;
  const double unit[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 3; ++k) gLayer[layer].axisPoints[i][k] = unit[i][k];
  SetIdentityFrame(gLayer[layer].frame);
  return layer;
}

double AngleBetween(const Point3& a, const Point3& b) {
  const double c = Dot(a, b) / (Length(a) * Length(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / kPi;
}

void Drag(DragHandler handler, int dx, int dy, int c = 0, int o = 0, int co = 0) {
  handler(1, 0, 0, c, o, co);
  handler(0, dx, dy, c, o, co);
  handler(2, 0, 0, c, o, co);
}

struct RotationCase {
  const char* what;
  int dx, dy, controlOnly, optionOnly, controlAndOption;
  Point3 axis;    // view axis the drag turns about
  double degrees; // expected size of the turn
};

TEST(MouseDrags, RotationDragTurnsTheViewOneDegreePerPixel) {
  const RotationCase cases[] = {
      {"horizontal drag turns about y", 30, 0, 0, 0, 0, {0, 1, 0}, 30},
      {"vertical drag turns about x", 0, -45, 0, 0, 0, {1, 0, 0}, 45},
      {"Control keeps only the vertical part", 50, 20, 1, 0, 0, {1, 0, 0}, 20},
      {"Option keeps only the horizontal part", 25, 70, 0, 1, 0, {0, 1, 0}, 25},
      {"Control+Option turns about z", 60, 10, 0, 0, 1, {0, 0, 1}, 60},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSceneState();
    AddUbiquitinLayer();
    RotateFrameX(gViewFrame, 0.4);  // start from a turned view
    StorePoint(gViewFrame.m[3], {27, 25, 10});
    const ReferenceFrame before = gViewFrame;
    Drag(RotateDrag, c.dx, c.dy, c.controlOnly, c.optionOnly, c.controlAndOption);

    // A model direction that pointed along the turn axis in view space still
    // does; one perpendicular to it turned by the expected angle.
    const Point3 along = MapVectorToFrame(MapPointFromFrame(c.axis, before) - MapPointFromFrame({0, 0, 0}, before), gViewFrame);
    EXPECT_NEAR(AngleBetween(along, c.axis), 0, 1e-6);
    const Point3 across = c.axis.x != 0 ? Point3(0, 1, 0) : Point3(1, 0, 0);
    const Point3 modelAcross = MapPointFromFrame(across, before) - MapPointFromFrame({0, 0, 0}, before);
    EXPECT_NEAR(AngleBetween(MapVectorToFrame(modelAcross, gViewFrame), across), c.degrees, 1e-6);
    // Only the view turned: the centre stays, Undo can restore the old view.
    EXPECT_EQ(gViewFrame.m[3][0], before.m[3][0]);
    EXPECT_EQ(gUndoKind, 2);
    EXPECT_EQ(std::memcmp(&gUndoViewFrame, &before, sizeof before), 0);
    EXPECT_EQ(gInMotion, 0);
  }
}

TEST(MouseDrags, OneFixedLayerMakesTheDragMoveTheOthers) {
  ResetSceneState();
  const int moving = AddUbiquitinLayer();
  const int fixed = AddUbiquitinLayer();
  gLayer[fixed].flags &= ~kLayerCanMove;
  const ReferenceFrame view = gViewFrame;
  const std::vector<double> originalMoving = gLayer[moving].groups[0]->coords;
  const std::vector<double> originalFixed = gLayer[fixed].groups[0]->coords;

  Drag(RotateDrag, 40, -15);

  EXPECT_EQ(std::memcmp(&gViewFrame, &view, sizeof view), 0);  // the view stays
  EXPECT_EQ(gLayer[fixed].groups[0]->coords, originalFixed);
  EXPECT_NE(gLayer[moving].groups[0]->coords, originalMoving);
  EXPECT_TRUE(gLayer[moving].flags & kLayerFrameMoved);
  EXPECT_EQ(gUndoKind, 12);
  // The refitted frame carries the original atoms onto the moved ones.
  for (int a = 0; a < gLayer[moving].groups[0]->atomCount; ++a) {
    const Point3 mapped = MapPointToFrame(Point3(&originalMoving[3 * a]), gLayer[moving].frame);
    const Point3 now(gLayer[moving].groups[0]->atom(a));
    EXPECT_NEAR(Distance(mapped, now), 0, 1e-6) << a;
  }
}

TEST(MouseDrags, ZoomStaysFiniteAndInsideItsLimits) {
  struct Case {
    const char* what;
    double start;
    int dx, dy;
    double expected;
  } cases[] = {
      {"drag down 10 px zooms in by 1 % per pixel", 2.0, 0, 10, 2.0 * std::pow(1.01, 10)},
      {"horizontal drag uses dx when |dx| > |dy|", 2.0, 20, -5, 2.0 * std::pow(1.01, 20)},
      {"a tie uses dy, up zooms out by 1 % per pixel", 2.0, 10, -10, 2.0 * std::pow(0.99, 10)},
      {"at the upper limit a drag down is refused", 1e5, 0, 100, 1e5},
      {"near the limit only the pixels inside it count", 1e5 / 1.015, 0, 10, 1e5 / 1.015 * 1.01},
      {"at the lower limit a drag up is refused", 1e-5, 0, -3, 1e-5},
      {"a 100 px step up zooms out, never to 0", 3.0, 0, -100, 3.0 * std::pow(0.99, 100)},
      {"a 150 px step up too", 3.0, 0, -150, 3.0 * std::pow(0.99, 150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSceneState();
    AddUbiquitinLayer();
    gZoom = c.start;
    Drag(ZoomDrag, c.dx, c.dy);
    EXPECT_NEAR(gZoom, c.expected, 1e-9 * c.expected);
    EXPECT_TRUE(std::isfinite(gZoom) && gZoom > 0);
    EXPECT_EQ(gUndoKind, 3);
    EXPECT_NEAR(gUndoZoomStep, c.expected / c.start * 100, 1e-6);
  }
}

// Motion events that arrive while a frame is drawn are merged into one
// step: the zoom of a drag depends on its length only.
TEST(MouseDrags, MergedZoomStepsZoomAsFarAsSingleOnes) {
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction > 0 ? "zoom in" : "zoom out");
    ResetSceneState();
    AddUbiquitinLayer();
    gZoom = 1.0;
    Drag(ZoomDrag, 0, 200 * direction);
    const double merged = gZoom;
    gZoom = 1.0;
    ZoomDrag(1, 0, 0, 0, 0, 0);
    for (int i = 0; i < 20; ++i) ZoomDrag(0, 0, 10 * direction, 0, 0, 0);
    ZoomDrag(2, 0, 0, 0, 0, 0);
    EXPECT_NEAR(merged / gZoom, 1.0, 0.01);
    EXPECT_NEAR(gUndoZoomStep, gZoom * 100, 1e-6 * gZoom);
    EXPECT_NEAR(merged, direction > 0 ? 7.316 : 0.134, 0.001);
  }
}

TEST(MouseDrags, SlabAndTranslationSteps) {
  ResetSceneState();
  AddUbiquitinLayer();
  gSlabCenter = 0;
  gSlabDepth = 4;
  SlabDrag(1, 0, 0, 0, 0, 0);  // the press carries no movement: nothing happens
  SlabDrag(0, 0, 10, 0, 0, 0);
  SlabDrag(2, 0, 0, 0, 0, 0);
  EXPECT_NEAR(gSlabCenter, 1.0, 1e-12);
  EXPECT_NEAR(gSlabFar - gSlabNear, 8.0, 1e-12);

  // 0.1 A per pixel until the first frame; 0.8 / zoom afterwards.
  gGlFrameDrawn = 0;
  StorePoint(gViewFrame.m[4], {0, 0, 0});
  Drag(TranslateDrag, 10, 20);
  EXPECT_NEAR(gViewFrame.m[4][0], 1.0, 1e-12);
  EXPECT_NEAR(gViewFrame.m[4][1], -2.0, 1e-12);  // window y grows downward
  EXPECT_EQ(gUndoKind, 1);
  gGlFrameDrawn = 1;
  gZoom = 4;
  StorePoint(gViewFrame.m[4], {0, 0, 0});
  TranslateDrag(1, 0, 0, 0, 0, 0);
  TranslateDrag(0, 0, 10, 0, 0, 1);  // Control+Option: along the view axis
  TranslateDrag(2, 0, 0, 0, 0, 1);
  EXPECT_NEAR(gViewFrame.m[4][2], 2.0, 1e-12);
  EXPECT_EQ(gGlFrameDrawn, 1);  // restored at the end of the drag
}

TEST(MouseDrags, NothingMovesWithoutAMovableLayer) {
  ResetSceneState();
  const int layer = AddUbiquitinLayer();
  gLayer[layer].flags &= ~kLayerCanMove;
  const ReferenceFrame before = gViewFrame;
  const double zoom = gZoom;
  for (DragHandler h : {RotateDrag, TranslateDrag, ZoomDrag, SlabDrag}) {
    EXPECT_EQ(h(1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(h(0, 30, 30, 0, 0, 0), 1);
    EXPECT_EQ(h(2, 0, 0, 0, 0, 0), 1);
  }
  EXPECT_EQ(std::memcmp(&gViewFrame, &before, sizeof before), 0);
  EXPECT_EQ(gZoom, zoom);
  ClearAlertLog();
  EXPECT_EQ(CheckMovableLayers(), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text,
            "Cannot move anything because no layer is marked as 'can move' in the control Panel");
}

TEST(MouseDrags, MoveSelectionMovesOnlySelectedGroupsAndWarnsOncePerDrag) {
  ResetSceneState();
  const int layer = AddUbiquitinLayer();
  gCurrentLayer = layer;
  gMoveSelectionOnly = 1;
  ClearAlertLog();
  RotateDrag(1, 0, 0, 0, 0, 0);
  RotateDrag(0, 5, 5, 0, 0, 0);
  RotateDrag(0, 5, 5, 0, 0, 0);
  RotateDrag(2, 0, 0, 0, 0, 0);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Nothing has been selected. Only Selected Groups are transformed");

  gLayer[layer].groups[1]->flags |= kGroupSelected;
  gGlFrameDrawn = 0;
  const std::vector<double> first = gLayer[layer].groups[0]->coords;
  const std::vector<double> second = gLayer[layer].groups[1]->coords;
  Drag(TranslateDrag, 10, 0);
  EXPECT_EQ(gLayer[layer].groups[0]->coords, first);
  EXPECT_NEAR(gLayer[layer].groups[1]->atom(0)[0] - second[0], 1.0, 1e-9);  // 0.1 A/px before any frame
  EXPECT_EQ(gUndoKind, 9);
  EXPECT_NEAR(gTransformMatrix.m[4][0], 1.0, 1e-9);
  gMoveSelectionOnly = 0;
}

// Val 5 and Ile 13 of 1ubq, two strands of its sheet held by two backbone
// H-bonds; Ile 13 is nudged 0.2 A with Move Selection. The drag starts by
// dropping every H-bond record; the moved group's are found again at each
// step only when the setting asks for it.
TEST(MouseDrags, MoveSelectionRefreshesTheMovedGroupsHBondsWhenAsked) {
  const char* strands =
      "ATOM     37  N   VAL A   5      28.260  33.943  11.096  1.00  4.44           N  \n"
      "ATOM     38  CA  VAL A   5      28.605  33.965  12.503  1.00  3.87           C  \n"
      "ATOM     39  C   VAL A   5      28.638  35.461  12.900  1.00  4.93           C  \n"
      "ATOM     40  O   VAL A   5      29.522  36.103  12.320  1.00  6.84           O  \n"
      "ATOM     41  CB  VAL A   5      29.963  33.317  12.814  1.00  2.99           C  \n"
      "ATOM     42  CG1 VAL A   5      30.211  33.394  14.304  1.00  5.28           C  \n"
      "ATOM     43  CG2 VAL A   5      29.957  31.838  12.352  1.00  9.13           C  \n"
      "ATOM     95  N   ILE A  13      30.795  37.015  10.095  1.00 10.42           N  \n"
      "ATOM     96  CA  ILE A  13      31.720  36.289   9.176  1.00 11.84           C  \n"
      "ATOM     97  C   ILE A  13      30.955  35.211   8.459  1.00 10.55           C  \n"
      "ATOM     98  O   ILE A  13      30.025  34.618   9.040  1.00 11.92           O  \n"
      "ATOM     99  CB  ILE A  13      32.995  35.883   9.934  1.00 14.86           C  \n"
      "ATOM    100  CG1 ILE A  13      33.306  34.381   9.840  1.00 14.87           C  \n"
      "ATOM    101  CG2 ILE A  13      33.109  36.381  11.435  1.00 17.08           C  \n"
      "ATOM    102  CD1 ILE A  13      34.535  34.028  10.720  1.00 16.46           C  \n";
  struct Case {
    const char* what;
    uint8_t update;
    bool found;
  };
  const Case cases[] = {
      {"the moved group's H-bonds follow the drag", 1, true},
      {"without the setting they wait for the next search", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSceneState();
    gLastLayer = 0;
    long resume = 0;
    ASSERT_EQ(LoadLayerText(0, nullptr, strands, "strands", &resume, 1, 1), kLoadDone);
    ASSERT_EQ(gLayer[0].groupCount(), 2);
    ComputeLayerHBonds(0);
    const int before = gLayer[0].hbondCount();
    ASSERT_GE(before, 1);
    gLayer[0].flags |= kLayerCanMove | kLayerVisible;
    gCurrentLayer = 0;
    gLayer[0].groups[1]->flags |= kGroupSelected;
    gMoveSelectionOnly = 1;
    gUpdateHBondsWhileMoving = c.update;
    Drag(TranslateDrag, 2, 0);
    gMoveSelectionOnly = 0;
    gUpdateHBondsWhileMoving = 0;
    EXPECT_EQ(gLayer[0].hbondCount(), c.found ? before : 0);
  }
}

}  // namespace

TEST(MouseDrags, StartUpMakesRotationTheMouseMode) {
  InstallViewServices();
  InitApplicationState(1280, 1024);
  EXPECT_EQ(gMotionHandler, RotateDrag);
}
