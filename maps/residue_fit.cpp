// Junction torsions of an added residue turned into the density (see
// residue_fit.h).
//
// + A scan needs the neighbour's and the new residue's N, CA and C placed;
//   without them the residue is left as it was built.
// + The moving-atom marks of the N-side scan use their own buffer: a torsion
//   edit's marks are put back afterwards.
#include "maps/residue_fit.h"

#include <cmath>
#include <functional>
#include <vector>

#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "maps/density_fit.h"
#include "model/geometry.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"

namespace {

constexpr double kDegree = M_PI / 180.0;
constexpr double kNoScore = -99999.9;

GroupRecord* GroupAt(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return nullptr;
  return gLayer[layer].groups[group].get();
}

bool HasBackbone(const GroupRecord* g) {
  if (!g || g->atomCount < 4 || g->coords.size() < 12) return false;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      if (IsUnplaced(g->atom(i)[k])) return false;
  return true;
}

// Coarse circle, shift, fine steps and final turn of one junction torsion.
// turn(radians) moves the atoms and settles what follows them; the score is
// that of every atom of the new residue, box on its C.
void ScanTorsion(int layer, int group, const DensityFitSession& session, const std::function<void(double)>& turn) {
  auto score = [&] {
    ScoreGroupInDensity(layer, group, 2, 0, session.det(), session.level());
    return static_cast<double>(gFitAtomTable.score);
  };
  double best = kNoScore;
  int bestStep = 0;
  for (int s = 1; s <= 24; ++s) {
    turn(15 * kDegree);
    const double value = score();
    if (value > best) {
      best = value;
      bestStep = s;
    }
  }
  turn(bestStep * 15 * kDegree);
  turn(-7.5 * kDegree);
  best = kNoScore;
  int bestFine = 0;
  for (int s = 1; s <= 15; ++s) {
    turn(1 * kDegree);
    const double value = score();
    if (value > best) {
      best = value;
      bestFine = s;
    }
  }
  turn(-15 * kDegree);
  turn(bestFine * kDegree);
}

}  // namespace

void FitAppendedResidueToDensity(int layer, int group) {
  GroupRecord* g = GroupAt(layer, group);
  GroupRecord* p = GroupAt(layer, group - 1);
  if (!HasBackbone(g) || !HasBackbone(p)) return;
  const Point3 cPrev(p->atom(2)), caPrev(p->atom(1));
  DensityFitSession session(kJunctionFitHalfBox, false);

  // Psi of the previous residue turns the new one as a whole; its O is the
  // previous residue's O rebuilt, so the score sees the carbonyl that moves.
  auto turnPsi = [&](double angle) {
    RotateGroupAboutAxis(layer, group, cPrev, caPrev, angle);
    const Point3 o = RebuildCarbonylOxygen(layer, group - 1);
    StorePoint(g->atom(3), o);
  };
  ScanTorsion(layer, group, session, turnPsi);
  turnPsi(0);

  StorePoint(g->atom(3), Point3(g->atom(2)));
  ScanTorsion(layer, group, session, [&](double angle) { RotateAtomsBeyondBond(layer, group, 0, 1, angle); });
  StorePoint(g->atom(3), PlaceAtomInternal(Point3(g->atom(2)), Point3(g->atom(1)), Point3(g->atom(0)), 1.229,
                                           120.4, 128));
}

void FitPrependedResidueToDensity(int layer, int group) {
  GroupRecord* g = GroupAt(layer, group);
  GroupRecord* q = GroupAt(layer, group + 1);
  if (!HasBackbone(g) || !HasBackbone(q)) return;
  const Point3 nNext(q->atom(0)), caNext(q->atom(1));
  DensityFitSession session(kJunctionFitHalfBox, false);

  // Phi of the next residue turns the new one as a whole; its O follows
  // from its C, CA and the next N.
  auto turnPhi = [&](double angle) {
    RotateGroupAboutAxis(layer, group, nNext, caNext, angle);
    RebuildCarbonylOxygen(layer, group);
  };
  ScanTorsion(layer, group, session, turnPhi);
  turnPhi(0);

  // Psi of the new residue on its N side: N, and CB unless it is a Gly.
  std::vector<uint8_t> marks(static_cast<size_t>(g->atomCount), 0);
  marks[0] = 1;
  if (g->code != 'G' && g->atomCount > 4) marks[4] = 1;
  std::swap(gTorsionWorkBuffer, marks);
  ScanTorsion(layer, group, session,
              [&](double angle) { RotateMarkedAtomsAboutBond(layer, group, 1, 2, angle); });
  std::swap(gTorsionWorkBuffer, marks);
}
