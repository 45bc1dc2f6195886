// Three-pair superposition and the iterative refit (see three_pair_fit.h).
#include "analysis/three_pair_fit.h"

#include <cmath>

#include "analysis/layer_alignment.h"
#include "analysis/pick_state.h"
#include "analysis/superposition.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

constexpr double kCoincident = 0.1;  // A: closer picks are one point
constexpr double kOnLine = 0.01;     // A from the line: no plane

struct Step {
  const char* prompt;  // asked for after this step's pick is taken
  int sameLayerAs;     // the pick must lie in this pick's layer (-1: in another layer than pick 0)
};
// Step k checks pick k and then asks for pick k + 1.
constexpr Step kSteps[6] = {
    {"Pick 1st atom (model to move)", -2},  {"Pick 2nd atom (static model)", -1},
    {"Pick 2nd atom (model to move)", 0},   {"Pick 3rd atom (static model)", 1},
    {"Pick 3rd atom (model to move)", 0},   {nullptr, 1},
};

Point3 At(int k) { return Point3(gPicks[k].point); }

double DistanceFromLine(const Point3& p, const Point3& a, const Point3& b) {
  const Point3 d = b - a;
  const double length = Length(d);
  return length > 0 ? Length(Cross(p - a, d)) / length : Distance(p, a);
}

// Why pick k cannot stand with the earlier picks of its triplet, or null.
const char* Degenerate(int k) {
  if (k >= 2 && Distance(At(k), At(k - 2)) < kCoincident) return "This atom is on the first one: pick another";
  if (k >= 4 && (Distance(At(k), At(k - 2)) < kCoincident || DistanceFromLine(At(k), At(k - 4), At(k - 2)) < kOnLine))
    return "The three atoms are on one line: pick another";
  return nullptr;
}

// Lays the moving layer's three picks on the static ones: the first on the
// first, the second on the line of the first two, the third in their plane.
// The turns about the axes become one rigid move of the whole layer, which
// its frame takes on (UnFit puts it back; its crystal cell still finds it).
void Superpose() {
  const int moving = gPicks[1].layer;
  const Point3 s1 = At(0), s2 = At(2), s3 = At(4), m1 = At(1), m2 = At(3), m3 = At(5);
  double xs, ys, zs, xm, ym, zm;
  ComputeFrameAngles(s1, s2, s3, xs, ys, zs);
  ComputeFrameAngles(m1, m2, m3, xm, ym, zm);
  // The origin and the unit axes taken through the same steps give the move.
  double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (auto& q : p) StorePoint(q, Point3(q) - m1);
  RotatePointsZ(zm, &p[0][0], 4);
  RotatePointsY(ym, &p[0][0], 4);
  RotatePointsX(xm - xs, &p[0][0], 4);
  RotatePointsY(-ys, &p[0][0], 4);
  RotatePointsZ(-zs, &p[0][0], 4);
  ReferenceFrame move{};
  for (int axis = 0; axis < 3; ++axis) StorePoint(move.m[axis], Point3(p[axis + 1]) - Point3(p[0]));
  StorePoint(move.m[4], Point3(p[0]) + s1);
  MoveWholeLayer(moving, move);
  ComputeBoundingBox(moving);
  gLayer[gPicks[0].layer].flags |= kLayerCanMove;
  gLayer[moving].flags |= kLayerCanMove;
  gRedrawFlags |= kRedrawMenus;
  MarkLayerChanged(moving);
}

}  // namespace

int PickSuperposeThreeAtoms() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickThreePairs, "Pick 1st atom (static model)");
    gPickVariant = 1;
    return 0;
  }
  const int k = gPickStep;
  if (k < 0 || k >= 6) return 0;
  const int rule = kSteps[k].sameLayerAs;
  const bool layerOk = rule == -2 || (rule == -1 ? gPicks[k].layer != gPicks[0].layer
                                                 : gPicks[k].layer == gPicks[rule].layer);
  if (!layerOk) {
    SysBeep(1);
    return 0;
  }
  if (const char* why = Degenerate(k)) {
    SysBeep(1);
    SetResultText(why);
    DrawPromptLine();
    return 0;
  }
  if (k < 5) {
    gResultText.clear();
    AdvancePick(k + 1, kSteps[k].prompt);
    return 0;
  }
  Superpose();
  EndPickTool();
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
  gPendingCurrentLayer = gCurrentLayer;
  return 0;
}

int ImproveLayerFit() {
  const int reference = gFitReferenceLayer, moving = gFitMovingLayer;
  if (reference == moving) {
    ShowAlert("Cannot fit a layer onto itself!");
    return 1;
  }
  SaveAlignment();
  if (GenerateStructuralAlignment(reference, moving) != 0) {
    RestoreAlignment();
    return 1;
  }
  gReferenceLayer = reference;
  const int32_t atomSet = gRmsAtomSet;
  gRmsAtomSet = 1;
  gRmsCutoff = 2.75;
  SelectPairsWithinRmsd(reference, moving);
  double previous = ComputeLayerRms(reference, moving);
  double cutoff = 1.5;
  for (int pass = 0; pass < 6; ++pass, cutoff += 0.2) {
    gRmsCutoff = cutoff;
    if (SelectPairsWithinRmsd(reference, moving) <= 3) {
      RestoreAlignment();
      gRmsAtomSet = atomSet;
      return 1;
    }
    ResetLayerAlignment(reference);
    ResetLayerAlignment(moving);
    if (FitSelectedGroups(reference, moving) != 0) continue;
    GenerateStructuralAlignment(reference, moving);
    gRmsCutoff = 2.75;
    SelectPairsWithinRmsd(reference, moving);
    const double current = ComputeLayerRms(reference, moving);
    if (current < previous - 0.005) {
      previous = current;
      continue;
    }
    GenerateStructuralAlignment(reference, moving);
    SelectPairsWithinRmsd(reference, moving);
    ComputeLayerRms(reference, moving);
    break;
  }
  gRmsAtomSet = atomSet;
  return 0;
}
