// The density score of one residue and the rotamer and amino-acid choices
// made with it (see density_fit.h).
//
// + A triangle with collinear or repeated vertices has no normal: it adds
//   nothing (its 0/0 normal would make the normal sum NaN and the atom
//   silently outside).
// + The table holds atoms firstAtom.. of the group, clamped to 0..40; a
//   group with no atom from there on scores nothing, and the early stop on
//   an outside CB only looks at a table that holds a CB.
// + A centre atom without a position scores every atom outside, without
//   contouring (its grid index would overflow).
// + Scores are taken on single grid steps whatever the slot's coarse flags
//   (those flags serve the display only).
// + Every amino-acid type starts its rotamer search afresh and reports the
//   rotamer it took, even when it stopped at its first one.
// + A box is contoured once per session and its triangles replayed for the
//   other scores in the same box: the result is the one a fresh contour
//   gives, in the same triangle order.
#include "maps/density_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "maps/contour.h"
#include "maps/emit_triangle.h"
#include "maps/residue_fit.h"
#include "model/crystal.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

FitAtomTable gFitAtomTable;

namespace {

constexpr double kSentinel = 9999;
constexpr double kSameVertexSq = 0.0001;  // 0.01 Angstrom: the same vertex met again
constexpr float kInsideReach = 3.5f;      // farther from the surface counts as outside
constexpr double kNoScore = -99999.9;

struct CachedTriangle {
  double a[3], b[3], c[3];
  int flag;
};

// The triangles of the last box contoured in the running session.
struct TriangleCache {
  bool valid = false;
  int32_t from[3] = {0, 0, 0};
  int32_t to[3] = {0, 0, 0};
  std::vector<CachedTriangle> triangles;
};
TriangleCache gCache;
int gSessionDepth = 0;

void CaptureTriangle(const double a[3], const double b[3], const double c[3], int flag) {
  CachedTriangle t;
  for (int k = 0; k < 3; ++k) {
    t.a[k] = a[k];
    t.b[k] = b[k];
    t.c[k] = c[k];
  }
  t.flag = flag;
  gCache.triangles.push_back(t);
}

MapSlot* CurrentSlot() {
  if (gCurrentMap < 0 || gCurrentMap >= kMapSlotCount) return nullptr;
  return &gMapSlots[gCurrentMap];
}

GroupRecord* GroupAt(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return nullptr;
  return gLayer[layer].groups[group].get();
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

}  // namespace

void ResetFitAtomTable(const double (*positions)[3], int count) {
  FitAtomTable& t = gFitAtomTable;
  count = std::clamp(count, 0, kFitTableAtoms);
  t.count = static_cast<uint16_t>(count);
  t.nbIn = t.nbOut = 0;
  t.score = 0;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      t.position[i][k] = positions[i][k];
      t.nearestVertex[i][k] = kSentinel;
      t.normalSum[i][k] = 0;
    }
    t.nearestDistanceSq[i] = kSentinel;
    t.distance[i] = 0;
    t.inside[i] = 0;
  }
}

void ClassifyFitAtomTable() {
  FitAtomTable& t = gFitAtomTable;
  t.nbIn = t.nbOut = 0;
  double score = 0;
  for (int i = 0; i < t.count; ++i) {
    double d[3], lengthSq = 0, normalSq = 0, dot = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = t.position[i][k] - t.nearestVertex[i][k];
      lengthSq += d[k] * d[k];
      normalSq += t.normalSum[i][k] * t.normalSum[i][k];
      dot += t.normalSum[i][k] * d[k];
    }
    t.distance[i] = static_cast<float>(std::sqrt(lengthSq));
    bool inside;
    if (!(t.distance[i] <= kInsideReach)) {
      inside = false;
    } else if (t.distance[i] == 0 || normalSq == 0) {
      inside = true;  // no direction to judge: on the surface
    } else {
      // The angle between d and the normal sum exceeds 90 degrees exactly
      // when their cosine is negative.
      const double c = dot / (static_cast<double>(t.distance[i]) * std::sqrt(normalSq));
      inside = c < 0;
    }
    t.inside[i] = inside ? 1 : 0;
    if (inside) {
      ++t.nbIn;
      score += t.distance[i];
    } else {
      ++t.nbOut;
      score -= t.distance[i];
    }
  }
  t.score = static_cast<float>(score);
}

namespace {

// The best rotamer of the current range on the group: placed, scored, the
// first one whose CB lies outside taken at once.
struct RotamerChoice {
  int rotamer = 0;
  uint16_t nbIn = 0;
  uint16_t nbOut = 0;
  float score = 0;
  bool placed = false;
};

RotamerChoice ChooseRotamerInDensity(int layer, int group, GroupRecord& g, const DensityFitSession& session) {
  RotamerChoice best;
  double bestScore = kNoScore;
  for (int r = 0; r < gRotamerCount; ++r) {
    if (!PlaceRotamer(g, r)) break;
    ScoreGroupInDensity(layer, group, 2, 4, session.det(), session.level());
    const FitAtomTable& t = gFitAtomTable;
    if (t.count > 0 && !t.inside[0]) {
      best = {r, t.nbIn, t.nbOut, t.score, true};
      break;
    }
    if (t.score > bestScore) {
      bestScore = t.score;
      best = {r, t.nbIn, t.nbOut, t.score, true};
    }
  }
  return best;
}

// The building commands fit to a density map only: an electrostatic
// potential kept as a map (kind 1 and up) has no density to fit.
bool CurrentSlotHoldsDensity() {
  const MapSlot* slot = CurrentSlot();
  return slot && slot->kind == 0 && CurrentSlotHoldsGrid();
}

int FitRotamerHook() {
  const MapSlot* slot = CurrentSlot();
  if (!slot || !slot->level1On || !CurrentSlotHoldsDensity()) return -1;
  return FitRotamerToDensity();
}

void FitAppendedHook(int layer, int group) {
  if (CurrentSlotHoldsDensity()) FitAppendedResidueToDensity(layer, group);
}

void FitPrependedHook(int layer, int group) {
  if (CurrentSlotHoldsDensity()) FitPrependedResidueToDensity(layer, group);
}

}  // namespace

DensityFitSession::DensityFitSession(double halfBox, bool slabOff) {
  MapSlot* slot = CurrentSlot();
  if (!slot) return;
  active_ = true;
  ++gSessionDepth;
  gDensityFitMode = 1;
  savedTarget_ = gOutputTarget;
  gOutputTarget = kTargetDensityFit;
  for (int k = 0; k < 3; ++k) {
    savedHalfBox_[k] = slot->halfBox[k];
    slot->halfBox[k] = halfBox;
    savedCoarse_[k] = slot->coarse[k];
    slot->coarse[k] = 0;
  }
  slot->region = 1;
  slabOff_ = slabOff;
  savedSlab_ = gSlabOn;
  if (slabOff) gSlabOn = 0;
  ComputeCellVectors();
  det_ = Dot(CellStepA(), Cross(CellStepB(), CellStepC()));
  level_ = slot->sigma * slot->level1;
  gCache.valid = false;
  gCache.triangles.clear();
}

DensityFitSession::~DensityFitSession() {
  if (!active_) return;
  MapSlot& slot = gMapSlots[gCurrentMap];
  for (int k = 0; k < 3; ++k) {
    slot.halfBox[k] = savedHalfBox_[k];
    slot.coarse[k] = savedCoarse_[k];
  }
  if (slabOff_) gSlabOn = savedSlab_;
  gOutputTarget = savedTarget_;
  if (--gSessionDepth == 0) {
    gDensityFitMode = 0;
    gCache.valid = false;
    gCache.triangles.clear();
    gCache.triangles.shrink_to_fit();
  }
  ComputeCellVectors();
}

void AccumulateFitTriangle(const double a[3], const double b[3], const double c[3], int flag) {
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = b[k] - a[k];
    e2[k] = c[k] - a[k];
  }
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0) || !std::isfinite(length)) return;
  const double scale = (flag == 0 ? 1.0 : -1.0) / length;
  for (double& v : n) v *= scale;
  FitAtomTable& t = gFitAtomTable;
  const double* vertices[3] = {a, b, c};
  for (int i = 0; i < t.count; ++i) {
    for (const double* v : vertices) {
      double d2 = 0, same = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = v[k] - t.position[i][k];
        const double s = v[k] - t.nearestVertex[i][k];
        d2 += d * d;
        same += s * s;
      }
      if (!(d2 <= t.nearestDistanceSq[i] + kSameVertexSq)) continue;
      t.nearestDistanceSq[i] = d2;
      if (same < kSameVertexSq) {
        for (int k = 0; k < 3; ++k) t.normalSum[i][k] += n[k];
      } else {
        for (int k = 0; k < 3; ++k) {
          t.normalSum[i][k] = n[k];
          t.nearestVertex[i][k] = v[k];
        }
      }
    }
  }
}

void ScoreGroupInDensity(int layer, int group, int centreAtom, int firstAtom, double det, float level) {
  ResetFitAtomTable(nullptr, 0);
  const GroupRecord* g = GroupAt(layer, group);
  MapSlot* slot = CurrentSlot();
  if (!g || !slot) return;
  const int heavy = std::min<int>(g->atomCount, static_cast<int>(g->coords.size() / 3));
  const int count = std::clamp(heavy - std::max(firstAtom, 0), 0, kFitTableAtoms);
  if (count == 0) return;
  ResetFitAtomTable(reinterpret_cast<const double (*)[3]>(g->atom(firstAtom)), count);

  const bool centred = centreAtom >= 0 && centreAtom < heavy && Placed(g->atom(centreAtom));
  if (centred && det != 0 && std::isfinite(det)) {
    const double* c = g->atom(centreAtom);
    Point3 p(c[0], c[1], c[2]);
    // The triangles come in the frame the map's layer was moved to; the box
    // is found in the map's own coordinates.
    if (IsLoadedLayer(slot->layer) && (gLayer[slot->layer].flags & kLayerFrameMoved))
      p = MapPointFromFrame(p, gLayer[slot->layer].frame);
    p = p - Point3(slot->originShift[0], slot->originShift[1], slot->originShift[2]);
    const Point3 a = CellStepA(), b = CellStepB(), cc = CellStepC();
    const double u = Dot(p, Cross(b, cc)) / det;
    const double v = Dot(a, Cross(p, cc)) / det;
    const double w = Dot(a, Cross(b, p)) / det;
    const double limit = 1e8;
    if (std::fabs(u) < limit && std::fabs(v) < limit && std::fabs(w) < limit) {
      const int32_t centre[3] = {static_cast<int32_t>(u), static_cast<int32_t>(v), static_cast<int32_t>(w)};
      int32_t h[3];
      for (int k = 0; k < 3; ++k) {
        const double steps = slot->spacing[k] > 0 ? slot->halfBox[k] / slot->spacing[k] : 0;
        h[k] = steps > 0 && steps < limit ? static_cast<int32_t>(steps) : 0;
      }
      SetMapContourBox(centre[0] - h[0], centre[1] - h[1], centre[2] - h[2], centre[0] + h[0], centre[1] + h[1],
                       centre[2] + h[2]);
      const bool cached = gSessionDepth > 0 && gCache.valid &&
                          std::equal(slot->fromSection, slot->fromSection + 3, gCache.from) &&
                          std::equal(slot->toSection, slot->toSection + 3, gCache.to);
      if (!cached) {
        gCache.triangles.clear();
        const auto keep = gFitTriangleSink;
        const uint8_t mode = gDensityFitMode;
        const int32_t target = gOutputTarget;
        gFitTriangleSink = CaptureTriangle;
        gDensityFitMode = 1;
        gOutputTarget = kTargetDensityFit;
        ContourStoredBox(level);
        gFitTriangleSink = keep;
        gDensityFitMode = mode;
        gOutputTarget = target;
        std::copy(slot->fromSection, slot->fromSection + 3, gCache.from);
        std::copy(slot->toSection, slot->toSection + 3, gCache.to);
        gCache.valid = gSessionDepth > 0;
      }
      for (const CachedTriangle& tri : gCache.triangles) AccumulateFitTriangle(tri.a, tri.b, tri.c, tri.flag);
      if (!gCache.valid) gCache.triangles.clear();
    }
  }
  ClassifyFitAtomTable();
}

uint16_t FitRotamerToDensity() {
  if (!CurrentSlotHoldsGrid()) return 0;
  const int layer = gMutationLayer, group = gMutationGroup;
  GroupRecord* g = GroupAt(layer, group);
  if (!g || !IsAminoAcidGroup(*g) || g->atomCount <= 4) return 0;
  SelectRotamerRange(g->code, g->flags);
  if (gRotamerCount <= 0) return 0;
  RotamerChoice choice;
  {
    DensityFitSession session(kRotamerFitHalfBox, false);
    choice = ChooseRotamerInDensity(layer, group, *g, session);
  }
  if (!choice.placed) return 0;
  PlaceRotamer(*g, choice.rotamer);
  return static_cast<uint16_t>(choice.rotamer);
}

void ScoreAminoAcidsAtPosition(int layer, int group, const DensityFitSession& session, std::string& report,
                               AminoAcidFitRecord& record) {
  record = AminoAcidFitRecord{};
  gMutationLayer = layer;
  gMutationGroup = group;
  GroupRecord* g = GroupAt(layer, group);
  if (!g) return;
  std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[group];
  uint32_t mask = 0;
  char line[96];
  for (int i = 0; i < kAminoAcidCount; ++i) {
    const AminoAcidEntry& entry = AminoAcidTable[i];
    if (entry.code == 'G') {
      mask |= 1u << i;
      continue;
    }
    ResizeGroupAtoms(*g, infos, 4 + entry.sideChainCount, entry.hydrogenCount);
    std::memcpy(g->resName, entry.name, 4);
    g->code = entry.code;
    SelectRotamerRange(entry.code, g->flags);
    const RotamerChoice choice = ChooseRotamerInDensity(layer, group, *g, session);
    const bool fits = choice.placed && (choice.nbIn > choice.nbOut || choice.score > 0);
    if (fits) mask |= 1u << i;
    record.bestRot[i] = static_cast<int16_t>(choice.rotamer);
    record.nbIn[i] = choice.nbIn;
    record.nbOut[i] = choice.nbOut;
    record.score[i] = choice.score;
    std::snprintf(line, sizeof line, "/%c: bestRot=%4d  nbIn=%4d nbOut=%4d  avdDist=%6.2f  %c\n", entry.code,
                  choice.rotamer, choice.nbIn, choice.nbOut, static_cast<double>(choice.score), fits ? '*' : ' ');
    report += line;
  }
  record.fitMask = mask;
}

void InstallDensityFitServices() {
  gBuildHooks.FitRotamerToDensity = FitRotamerHook;
  gBuildHooks.FitAppendedResidueToDensity = FitAppendedHook;
  gBuildHooks.FitPrependedResidueToDensity = FitPrependedHook;
  gFitTriangleSink = AccumulateFitTriangle;
}
