// H-bonds, accessible dots and molecular surfaces of the 3D view, through
// the recording back end and the surface's vertex list.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/gl_lines.h"
#include "view/gl_primitives.h"
#include "view/hbond_display.h"
#include "view/scene_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"
#include "view/surface_display.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The first layer (model) of a shared structure, waters kept.
int LoadShared(const std::string& name) {
  ResetSceneState();
  gLoadIgnoreSolvent = 0;
  const int first = gLastLayer + 1;
  if (LoadStructureFile(StructurePath(name), nullptr) < 1) return -1;
  return first;
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool AllFinite(const std::vector<RecordedPrimitive>& prims) {
  for (const auto& p : prims)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(p.a[k]) || !std::isfinite(p.b[k])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Dot spheres

TEST(DotSpheres, StepTableAndSampling) {
  struct Case {
    int density, degrees;
  } cases[] = {{1, 60}, {3, 36}, {8, 15}, {12, 3}, {0, 36}, {13, 36}, {-4, 36}, {65535, 36}};
  for (const Case& c : cases) EXPECT_EQ(DotStepDegrees(c.density), c.degrees) << c.density;

  // Density 12: one dot at the lower pole, 3 degrees between neighbours on
  // the equator, every dot on the sphere.
  const double centre[3] = {1, 2, 3};
  const double s = 3 * kPi / 180;
  std::vector<std::array<double, 3>> dots;
  ForEachSphereDot(centre, 2.0, s, false, [&](const double p[3]) { dots.push_back({p[0], p[1], p[2]}); });
  int pole = 0, equator = 0;
  for (const auto& d : dots) {
    EXPECT_NEAR(Distance(d.data(), centre), 2.0, 1e-9);
    if (d[1] - centre[1] < -2.0 + 1e-9) ++pole;
    if (std::fabs(d[1] - centre[1]) < 1e-9) ++equator;
  }
  EXPECT_EQ(pole, 1);
  // 2 pi down to 0 in 3-degree steps (the summed steps may pass just below 0).
  EXPECT_GE(equator, 120);
  EXPECT_LE(equator, 121);
  // The even spacing of the hydrogen spheres crowds the pole.
  int evenPole = 0;
  ForEachSphereDot(centre, 2.0, s, true, [&](const double p[3]) { evenPole += p[1] - centre[1] < -2.0 + 1e-9; });
  EXPECT_GE(evenPole, 120);
}

// The dots of a layer when every atom of every marked group is compared
// with every dot: what the grid-based builder must reproduce.
std::vector<std::array<double, 3>> BruteForceDots(int layer) {
  const LayerRecord& record = gLayer[layer];
  const double s = DotStepDegrees(gSurfaceDotDensity) * kPi / 180;
  auto element = [&](size_t g, int a) { return record.atomInfos[g][a].element; };
  std::vector<std::array<double, 3>> out;
  const size_t n = record.groups.size();
  for (size_t gi = 0; gi < n; ++gi) {
    const GroupRecord& g = *record.groups[gi];
    if (!(g.flags & kGroupAccessDots)) continue;
    std::vector<char> marked(n, 0);
    marked[gi] = 1;
    for (int a = 0; a < g.atomCount; ++a)
      for (size_t hi = 0; hi < n; ++hi)
        for (int b = 0; b < record.groups[hi]->atomCount && !marked[hi]; ++b) {
          const double* p = g.atom(a);
          const double* q = record.groups[hi]->atom(b);
          const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
          if (dx * dx + dy * dy + dz * dz <= 6.6 * 6.6) marked[hi] = 1;
        }
    for (int a = 0; a < g.atomCount; ++a) {
      if (IsUnplaced(std::fabs(g.atom(a)[0]))) continue;
      const double r = ElementVdwRadius(element(gi, a)) + 1.4f;
      ForEachSphereDot(g.atom(a), r, s, false, [&](const double p[3]) {
        for (size_t hi = 0; hi < n; ++hi) {
          if (!marked[hi]) continue;
          const GroupRecord& h = *record.groups[hi];
          for (int b = 0; b < h.atomCount; ++b) {
            if (hi == gi && b == a) continue;
            const float rb = ElementVdwRadius(element(hi, b)) + 1.4f;
            const double* q = h.atom(b);
            const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            if (dx * dx + dy * dy + dz * dz < static_cast<double>(rb) * rb) return;
          }
        }
        out.push_back({p[0], p[1], p[2]});
      });
    }
  }
  return out;
}

TEST(AccessibleDots, SameDotsAsComparingEveryAtomOnSharedStructures) {
  for (const char* name : {"1ubq.pdb", "1LCD.pdb", "HEM.pdb", "pept.pdb", "1A8O.pdb", "rnase_frag.pdb"}) {
    SCOPED_TRACE(name);
    const int layer = LoadShared(name);
    ASSERT_GE(layer, 0);
    for (auto& g : gLayer[layer].groups) g->flags |= kGroupAccessDots;
    gSurfaceDotDensity = 2;
    const auto expected = BruteForceDots(layer);
    SceneRecording rec(kTargetOpenGL);
    EXPECT_EQ(EmitDotSurface(layer), 0);
    ASSERT_EQ(rec.primitives.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(rec.primitives[i].kind, RecordedPrimitive::kDot);
      ASSERT_EQ(rec.primitives[i].a[0], expected[i][0]) << i;
      ASSERT_EQ(rec.primitives[i].a[2], expected[i][2]) << i;
    }
    EXPECT_GT(expected.size(), 0u);
  }
}

TEST(AccessibleDots, IsolatedAtomGetsItsWholeSphereInItsElementColour) {
  const int layer = LoadShared("1ubq.pdb");
  ASSERT_GE(layer, 0);
  // A water far from the protein: its own group only.
  LayerRecord& record = gLayer[layer];
  int water = -1;
  for (size_t i = 0; i < record.groups.size(); ++i)
    if (record.groups[i]->atomCount == 1 && record.groups[i]->code > 'Y') water = static_cast<int>(i);
  ASSERT_GE(water, 0);
  GroupRecord& g = *record.groups[water];
  g.atom(0)[0] += 500;
  g.flags |= kGroupAccessDots;
  gSurfaceDotDensity = 3;
  int full = 0;
  const double r = ElementVdwRadius(record.atomInfos[water][0].element) + 1.4f;
  ForEachSphereDot(g.atom(0), r, 36 * kPi / 180, false, [&](const double*) { ++full; });
  SceneRecording rec(kTargetOpenGL);
  EmitDotSurface(layer);
  ASSERT_EQ(rec.CountOf(RecordedPrimitive::kDot), full);
  EXPECT_EQ(rec.primitives[0].colorIndex, ElementTable[kElementO].colorIndex);
  // Moved back among its neighbours it loses dots.
  g.atom(0)[0] -= 500;
  SceneRecording again(kTargetPovRay);
  EmitDotSurface(layer);
  EXPECT_LT(again.CountOf(RecordedPrimitive::kDot), full);
}

// The dots of a coloured group take its backbone colour on N, CA, C, O and
// its side-chain colour on the rest (a HET group, drawn in its side-chain
// colour, takes that one); a group coloured by element keeps the element
// colours. The same colours go to the view and to the scene file.
TEST(AccessibleDots, DotsTakeTheGroupsBackboneAndSideChainColours) {
  // Colours no element has.
  const int32_t red = Color2Index(RGBColor{50000, 12000, 30000}), green = Color2Index(RGBColor{12000, 50000, 30000});
  struct Case {
    const char* what;
    bool water;           // the first water, else Lys 6
    bool coloured;        // backbone red, side chain green; else by element
    int red, green;       // dots expected in each colour: 0 none, 1 some
  } cases[] = {{"coloured residue", false, true, 1, 1},
               {"coloured water", true, true, 0, 1},
               {"residue by element", false, false, 0, 0}};
  for (const Case& c : cases) {
    for (const int target : {kTargetOpenGL, kTargetPovRay}) {
      SCOPED_TRACE(std::string(c.what) + (target == kTargetOpenGL ? " in the view" : " in the scene file"));
      const int layer = LoadShared("1ubq.pdb");
      ASSERT_GE(layer, 0);
      LayerRecord& record = gLayer[layer];
      int index = 5;
      if (c.water) {
        index = -1;
        for (size_t i = 0; i < record.groups.size() && index < 0; ++i)
          if (record.groups[i]->code == kHetCode && record.groups[i]->atomCount == 1) index = static_cast<int>(i);
        ASSERT_GE(index, 0);
      }
      GroupRecord& g = *record.groups[index];
      g.flags |= kGroupAccessDots;
      g.backboneColor = c.coloured ? red : gBackgroundIndex;
      g.sideChainColor = c.coloured ? green : gBackgroundIndex;
      SceneRecording rec(target);
      EmitDotSurface(layer);
      int reds = 0, greens = 0, others = 0;
      for (const RecordedPrimitive& r : rec.primitives) {
        if (r.kind != RecordedPrimitive::kDot) continue;
        if (r.colorIndex == red) ++reds;
        else if (r.colorIndex == green) ++greens;
        else ++others;
      }
      EXPECT_EQ(reds > 0, c.red == 1) << reds;
      EXPECT_EQ(greens > 0, c.green == 1) << greens;
      EXPECT_EQ(others > 0, !c.coloured) << others;
    }
  }
}

// ---------------------------------------------------------------------------
// H-bonds

struct HBondLayer {
  int layer = -1;
  int helix = 0;  // a residue of the helix
};

HBondLayer UbiquitinWithoutHBonds() {
  HBondLayer h;
  h.layer = LoadShared("1ubq.pdb");
  if (h.layer < 0) return h;
  gLayer[h.layer].hbonds.clear();
  gLayer[h.layer].flags |= kLayerShowHBonds;
  gLayer[h.layer].flags &= ~(kLayerShowHBondDistances | kLayerShowHydrogens);
  h.helix = 26;
  return h;
}

HBondRecord Record(uint32_t g1, uint32_t a1, uint32_t g2, uint32_t a2, int colorEntry) {
  HBondRecord r;
  r.group1 = g1;
  r.atom1 = a1;
  r.group2 = g2;
  r.atom2 = a2;
  r.color = gColorIndices[colorEntry];
  r.distance = 2.875;
  return r;
}

TEST(HBondDisplay, DottedBondsBecomeSevenDashesInThePovScene) {
  HBondLayer h = UbiquitinWithoutHBonds();
  ASSERT_GE(h.layer, 0);
  gLayer[h.layer].hbonds.push_back(Record(h.helix + 4, 0, h.helix, 3, 12));
  gDottedHBonds = 1;
  const double* n = gLayer[h.layer].groups[h.helix + 4]->atom(0);
  const double* o = gLayer[h.layer].groups[h.helix]->atom(3);
  SceneRecording rec(kTargetPovRay);
  EmitHBonds(h.layer);
  ASSERT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 7);
  const double length = Distance(n, o);
  for (const auto& p : rec.primitives) {
    EXPECT_NEAR(Distance(p.a, p.b), length / 13, 1e-9);
    EXPECT_TRUE(p.dashed);
  }
  EXPECT_NEAR(Distance(rec.primitives.front().a, o), 0, 1e-9);
  EXPECT_NEAR(Distance(rec.primitives.back().b, n), 0, 1e-9);
  EXPECT_NEAR(Distance(rec.primitives[3].a, o), 6 * length / 13, 1e-9);
  EXPECT_EQ(gDashedBonds, 0);
  // Without the setting: one cylinder.
  gDottedHBonds = 0;
  SceneRecording plain(kTargetPovRay);
  EmitHBonds(h.layer);
  EXPECT_EQ(plain.CountOf(RecordedPrimitive::kCylinder), 1);
}

TEST(HBondDisplay, VisibilityColoursDistancesAndBadRecords) {
  HBondLayer h = UbiquitinWithoutHBonds();
  ASSERT_GE(h.layer, 0);
  LayerRecord& record = gLayer[h.layer];
  GroupRecord& side = *record.groups[h.helix];
  const uint32_t sideAtom = 5;  // a side-chain atom
  record.hbonds = {
      Record(h.helix, 0, h.helix - 4, 3, 12),           // backbone N-H ... O
      Record(h.helix, sideAtom, h.helix - 3, 3, 13),    // from the side chain
      Record(h.helix + 1, 0, h.helix - 3, 3, 14),       // a clash
      Record(h.helix, 0, 9999, 3, 12),                  // group out of range
      Record(h.helix, 999, h.helix - 4, 3, 12),         // atom out of range
  };
  record.hbonds.push_back(Record(h.helix, 0, h.helix - 4, 3, 12));
  record.hbonds.back().visible = 0;
  side.flags &= ~kGroupSideChainShown;
  gDottedHBonds = 0;
  {
    SceneRecording rec(kTargetOpenGL);
    EmitHBonds(h.layer);
    ASSERT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 2);
    EXPECT_EQ(rec.primitives[0].colorIndex, gColorIndices[12]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rec.primitives[1].glColor[k], gGlElementColors[10][k]);
    EXPECT_EQ(rec.primitives[1].colorIndex, gColorIndices[14]);
    EXPECT_TRUE(AllFinite(rec.primitives));
  }
  // Side chain shown: the side-chain bond appears; distances on.
  side.flags |= kGroupSideChainShown;
  record.flags |= kLayerShowHBondDistances;
  {
    SceneRecording rec(kTargetOpenGL);
    EmitHBonds(h.layer);
    ASSERT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 3);
    ASSERT_EQ(rec.CountOf(RecordedPrimitive::kDistanceLabel), 3);
    const auto& label = rec.primitives[1];
    EXPECT_EQ(label.kind, RecordedPrimitive::kDistanceLabel);
    EXPECT_EQ(label.distance, 2.875);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(label.glColor[k], gGlElementColors[8][k]);
  }
  // A hidden partner group hides the bond.
  record.groups[h.helix - 4]->flags &= ~kGroupShown;
  {
    SceneRecording rec(kTargetOpenGL);
    EmitHBonds(h.layer);
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 2);
  }
}

TEST(HBondDisplay, ThroughAPolarHydrogenAndTheSlab) {
  HBondLayer h = UbiquitinWithoutHBonds();
  ASSERT_GE(h.layer, 0);
  LayerRecord& record = gLayer[h.layer];
  PolarHydrogen hydrogen;
  hydrogen.group = h.helix;
  hydrogen.atom = 0;
  const double* n = record.groups[h.helix]->atom(0);
  for (int k = 0; k < 3; ++k) hydrogen.coords[k] = n[k] + (k == 0 ? 1.0 : 0.0);
  record.polarHydrogens = {hydrogen};
  HBondRecord r = Record(0, 0, h.helix - 4, 3, 12);
  r.group1 = h.helix;
  r.viaHydrogen = 1;
  // A hydrogen index past the table: skipped.
  HBondRecord bad = r;
  bad.atom1 = 7;
  record.hbonds = {r, bad};
  SetIdentityFrame(gViewFrame);
  gDottedHBonds = 0;
  {
    SceneRecording rec(kTargetPovRay);
    EmitHBonds(h.layer);
    ASSERT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 1);
    EXPECT_NEAR(Distance(rec.primitives[0].a, n), 0, 1e-9);
  }
  record.flags |= kLayerShowHydrogens;
  {
    SceneRecording rec(kTargetPovRay);
    EmitHBonds(h.layer);
    ASSERT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 1);
    EXPECT_NEAR(Distance(rec.primitives[0].a, hydrogen.coords), 0, 1e-9);
  }
  // The slab around the hydrogen's end only: the bond is left out.
  gSlabOn = 1;
  gSlabNear = static_cast<float>(hydrogen.coords[2] - 0.1);
  gSlabFar = static_cast<float>(hydrogen.coords[2] + 0.1);
  const double* o = record.groups[h.helix - 4]->atom(3);
  const bool otherEndOutside = o[2] < gSlabNear || o[2] > gSlabFar;
  {
    SceneRecording rec(kTargetPovRay);
    EmitHBonds(h.layer);
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), otherEndOutside ? 0 : 1);
  }
  gSlabOn = 0;
}

// ---------------------------------------------------------------------------
// Molecular surface

// Two groups of ubiquitin, one triangle each on the outer surface and one
// triangle in cavity 1.
int SurfaceLayer() {
  const int layer = LoadShared("1ubq.pdb");
  if (layer < 0) return layer;
  LayerRecord& record = gLayer[layer];
  for (int gi = 0; gi < 2; ++gi) {
    record.groups[gi]->flags |= kGroupSurfaceDots;
    record.groups[gi]->surfaceColor = gColorIndices[kColorHelix];
  }
  auto vertex = [&](float x, float y, float z, uint32_t group, int32_t color) {
    SurfaceVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1;
    v.group = group;
    v.colorIndex = color;
    record.surfaceVertices.push_back(v);
  };
  vertex(0, 0, 0, 0, gColorIndices[kColorStrand]);
  vertex(1, 0, 0, 0, gColorIndices[kColorStrand]);
  vertex(0, 1, 0, 1, gColorIndices[kColorStrand]);
  vertex(5, 5, 5, 1, gColorIndices[kColorStrand]);
  SurfaceTriangle outer{{0, 1, 2}, 0}, cavity{{1, 2, 3}, 1}, bad{{0, 1, 40}, 0}, noPatch{{0, 1, 2}, 9};
  record.surfaceTriangles = {outer, cavity, bad, noPatch};
  record.cavityCount = 1;
  record.cavities.resize(2);
  for (auto& c : record.cavities) c.flags |= kCavityShown;
  SetIdentityFrame(gViewFrame);
  return layer;
}

TEST(SurfaceDisplay, HiddenGroupsCavitiesAndBadIndicesHideTriangles) {
  const int layer = SurfaceLayer();
  ASSERT_GE(layer, 0);
  LayerRecord& record = gLayer[layer];
  std::vector<SurfaceDrawVertex> v;
  CollectLayerSurface(layer, 2, v);
  EXPECT_EQ(v.size(), 6u);
  record.cavities[1].flags &= ~kCavityShown;
  CollectLayerSurface(layer, 2, v);
  EXPECT_EQ(v.size(), 3u);
  record.cavities[1].flags |= kCavityShown;
  record.groups[1]->flags &= ~kGroupSurfaceDots;
  CollectLayerSurface(layer, 2, v);
  EXPECT_EQ(v.size(), 0u);
  // Without a cavity table every patch is drawn (the bad index still not).
  record.groups[1]->flags |= kGroupSurfaceDots;
  record.cavities.clear();
  CollectLayerSurface(layer, 2, v);
  EXPECT_EQ(v.size(), 9u);
  // A surface without triangles, an empty layer: nothing.
  record.surfaceTriangles.clear();
  CollectLayerSurface(layer, 2, v);
  EXPECT_TRUE(v.empty());
  CollectLayerSurface(kMaxLayers - 1, 2, v);
  EXPECT_TRUE(v.empty());
}

TEST(SurfaceDisplay, TransparencyColoursAndTheLayerFrame) {
  struct Case {
    int transparency, style;
    float alpha;
  } cases[] = {{0, 2, 1.0f}, {50, 2, 0.5f}, {150, 2, 0.0f}, {255, 2, 0.0f}, {50, 1, 1.0f}, {50, 0, 1.0f}};
  const int layer = SurfaceLayer();
  ASSERT_GE(layer, 0);
  std::vector<SurfaceDrawVertex> v;
  for (const Case& c : cases) {
    gSurfaceTransparency = static_cast<uint8_t>(c.transparency);
    CollectLayerSurface(layer, c.style, v);
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[0].color[3], c.alpha) << c.transparency << " " << c.style;
  }
  float helix[3], strand[3];
  IndexToGlColor(gColorIndices[kColorHelix], helix);
  IndexToGlColor(gColorIndices[kColorStrand], strand);
  EXPECT_FLOAT_EQ(v[0].color[0], helix[0]);
  // A group in the background colour shows the vertex colours.
  LayerRecord& record = gLayer[layer];
  record.groups[0]->surfaceColor = gBackgroundIndex = 0;
  CollectLayerSurface(layer, 2, v);
  EXPECT_FLOAT_EQ(v[0].color[0], strand[0]);
  EXPECT_FLOAT_EQ(v[0].color[1], strand[1]);
  EXPECT_FLOAT_EQ(v[2].color[1], helix[1]);  // group 1 keeps its own
  // A moved layer: its frame applies before the view's.
  SetIdentityFrame(record.frame);
  record.frame.m[4][0] = 10;
  record.flags |= kLayerFrameMoved;
  CollectLayerSurface(layer, 2, v);
  const Point3 expected = MapPointToFrame(1, 0, 0, record.frame);
  EXPECT_NEAR(v[1].position[0], expected.x, 1e-6);
  EXPECT_NEAR(v[1].position[0], 11.0, 1e-6);
}

}  // namespace
