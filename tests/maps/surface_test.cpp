// Molecular surfaces, cavities, triangulated maps and surface files: a lone
// atom against its sphere, a hollow cage's cavity, ubiquitin's pieces by
// the fast and the plain search, the builder's edge cases, and the MSMS,
// GRASP and own readers with their broken variants.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "maps/cavities.h"
#include "maps/molecular_surface.h"
#include "maps/surface_files.h"
#include "maps/triangulate_map.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_map_files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.141592653589793;

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    box_ = std::make_unique<MapSandbox>("surface_" + std::string(
        ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    gTempDir = box_->root;
    gSurfaceQuality = 1;
    gSurfaceIgnoreSelected = 0;
  }
  void TearDown() override {
    ResetMapState();
    box_.reset();
  }
  std::unique_ptr<MapSandbox> box_;
};

double SurfaceArea(int layer) {
  double area = 0;
  const LayerRecord& L = gLayer[layer];
  for (const SurfaceTriangle& t : L.surfaceTriangles) {
    const float* p = L.surfaceVertices[t.vertex[0]].position;
    const float* q = L.surfaceVertices[t.vertex[1]].position;
    const float* r = L.surfaceVertices[t.vertex[2]].position;
    const double e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return area;
}

TEST_F(SurfaceTest, LoneCarbonIsItsSphere) {
  MakeAtomLayer(0, {{{1.3, -2.2, 0.7, kElementC}}});
  gSurfaceQuality = 5;
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  ASSERT_TRUE(BuildCavityRecords(0));
  const double r = ElementTable[kElementC].radius;
  EXPECT_EQ(gLayer[0].cavityCount, 0);
  EXPECT_NEAR(gLayer[0].cavities[0].area, 4 * kPi * r * r, 0.05 * 4 * kPi * r * r);
  EXPECT_NEAR(gLayer[0].cavities[0].volume, 4.0 / 3 * kPi * r * r * r, 0.05 * 4.0 / 3 * kPi * r * r * r);
  for (const SurfaceVertex& v : gLayer[0].surfaceVertices) {
    const double d = std::hypot(v.position[0] - 1.3, v.position[1] + 2.2, v.position[2] - 0.7);
    // Grid points just outside the atom that no probe centre on the grid
    // reaches count as filled: the surface lies up to a fifth of an A out.
    ASSERT_GT(d, r - 0.05);
    ASSERT_LT(d, r + 0.2);
    // Unit normals pointing out of the atom.
    const double out = (v.normal[0] * (v.position[0] - 1.3) + v.normal[1] * (v.position[1] + 2.2) +
                        v.normal[2] * (v.position[2] - 0.7)) / d;
    ASSERT_GT(out, 0.9);
  }
  // One atom's surface is closed: every edge joins exactly two triangles,
  // so every point met again (also from the next plane of cells) was
  // merged with the vertex made first.
  std::map<std::pair<int32_t, int32_t>, int> edges;
  for (const SurfaceTriangle& t : gLayer[0].surfaceTriangles)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = t.vertex[k], b = t.vertex[(k + 1) % 3];
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  int open = 0;
  for (const auto& [edge, count] : edges) open += count != 2;
  EXPECT_EQ(open, 0);
  EXPECT_FALSE(fs::exists(box_->root + "/tmpsrf.bin")) << "the temporary file is gone";
}

TEST_F(SurfaceTest, BuilderEdgeCases) {
  struct Row {
    const char* what;
    uint32_t flags;
    bool ignoreSelected;
    int result;
    bool triangles;
    const char* alert;
  } rows[] = {
      {"plain atoms", 0, false, 0, true, nullptr},
      {"every group ignored", kGroupSelected, true, 1, false,
       "All residues marked to be ignored. Please check surface preferences."},
      {"selected but not ignored", kGroupSelected, false, 0, true, nullptr},
      {"only solvent", kGroupSolvent, false, 0, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    MakeAtomLayer(0, {{{0, 0, 0, kElementO}}, {{3.0, 0, 0, kElementO}}}, row.flags);
    gSurfaceIgnoreSelected = row.ignoreSelected;
    EXPECT_EQ(ComputeMolecularSurface(0, 0), row.result);
    EXPECT_EQ(!gLayer[0].surfaceTriangles.empty(), row.triangles);
    if (row.alert) {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, row.alert);
    } else {
      EXPECT_TRUE(AlertLog().empty());
    }
  }
}

TEST_F(SurfaceTest, SixMapsLoadedAndTheCurrentOneStays) {
  for (int s = 0; s < kMapSlotCount; ++s) {
    gMapSlots[s].data.assign(8, static_cast<float>(s));
    gMapSlots[s].extent[0] = gMapSlots[s].extent[1] = gMapSlots[s].extent[2] = 2;
  }
  gMapCount = kMapSlotCount;
  gCurrentMap = 3;
  MakeAtomLayer(0, {{{0, 0, 0, kElementC}, {1.5, 0, 0, kElementC}}, {{0, 1.5, 0, kElementN}}});
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  EXPECT_EQ(gCurrentMap, 3);
  for (int s = 0; s < kMapSlotCount; ++s) EXPECT_EQ(gMapSlots[s].data, std::vector<float>(8, static_cast<float>(s)));
  const size_t first = gLayer[0].surfaceTriangles.size();
  ASSERT_GT(first, 0u);
  // Owners are atoms of the layer; a second build replaces the first.
  for (const SurfaceVertex& v : gLayer[0].surfaceVertices) {
    ASSERT_LT(v.group, 2u);
    ASSERT_LT(v.atom, static_cast<uint32_t>(gLayer[0].groups[v.group]->atomCount));
  }
  ASSERT_TRUE(BuildCavityRecords(0));
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  EXPECT_EQ(gLayer[0].surfaceTriangles.size(), first);
  EXPECT_TRUE(gLayer[0].cavities.empty());
}

// Carbons on a sphere of radius 8 around a hollow inside.
std::vector<std::vector<TestAtom>> Cage() {
  std::vector<std::vector<TestAtom>> groups(1);
  const int n = 420;
  for (int i = 0; i < n; ++i) {
    const double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z), phi = i * 2.399963229728653;
    groups[0].push_back({8 * r * std::cos(phi), 8 * r * std::sin(phi), 8 * z, kElementC});
  }
  return groups;
}

TEST_F(SurfaceTest, HollowCageHasOneInnerCavity) {
  MakeAtomLayer(0, Cage());
  gSurfaceQuality = 3;
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  for (SurfaceVertex& v : gLayer[0].surfaceVertices) v.value = 0.25f;
  ASSERT_TRUE(BuildCavityRecords(0));
  const LayerRecord& L = gLayer[0];
  ASSERT_EQ(L.cavityCount, 1);
  for (const SurfaceVertex& v : L.surfaceVertices) ASSERT_EQ(v.value, 0.25f) << "potentials stay";
  const CavityRecord& outer = L.cavities[0].area > L.cavities[1].area ? L.cavities[0] : L.cavities[1];
  const CavityRecord& inner = L.cavities[0].area > L.cavities[1].area ? L.cavities[1] : L.cavities[0];
  EXPECT_EQ(outer.row, 0) << "the largest piece is listed first";
  EXPECT_EQ(inner.row, 1);
  const double hole = 8.0 - ElementTable[kElementC].radius;
  const double sphere = 4.0 / 3 * kPi * hole * hole * hole;
  EXPECT_GT(inner.volume, 0.5 * sphere);
  EXPECT_LT(inner.volume, 1.0 * sphere);
  double total = 0;
  for (const CavityRecord& c : L.cavities) total += c.area;
  EXPECT_NEAR(total, SurfaceArea(0), 1e-3 * total);
}

TEST_F(SurfaceTest, UbiquitinPiecesByTheFastAndThePlainSearch) {
  ASSERT_GT(LoadPdbAtoms(0, std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb"), 600);
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  FindSurfaceCavities(0);
  const int32_t count = gLayer[0].cavityCount;
  std::vector<uint32_t> fast;
  for (const SurfaceTriangle& t : gLayer[0].surfaceTriangles) fast.push_back(t.patch);
  FindSurfaceCavitiesLiteral(0);
  EXPECT_EQ(gLayer[0].cavityCount, count);
  size_t differing = 0;
  for (size_t i = 0; i < fast.size(); ++i) differing += gLayer[0].surfaceTriangles[i].patch != fast[i];
  EXPECT_EQ(differing, 0u);
}

// Hand-made surfaces: an octahedron of six vertices and a closed "big"
// piece (two octahedra glued would be one piece; a cube of 8 corners).
void AddOctahedron(LayerRecord& L, double cx, double cy, double cz) {
  const int32_t base = static_cast<int32_t>(L.surfaceVertices.size());
  const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& q : p) {
    SurfaceVertex v;
    v.position[0] = static_cast<float>(cx + 0.3 * q[0]);
    v.position[1] = static_cast<float>(cy + 0.3 * q[1]);
    v.position[2] = static_cast<float>(cz + 0.3 * q[2]);
    L.surfaceVertices.push_back(v);
  }
  const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (const auto& t : f) L.surfaceTriangles.push_back({{base + t[0], base + t[1], base + t[2]}, 0});
}

void AddCube(LayerRecord& L, double cx, double cy, double cz, double half) {
  const int32_t base = static_cast<int32_t>(L.surfaceVertices.size());
  for (int i = 0; i < 8; ++i) {
    SurfaceVertex v;
    v.position[0] = static_cast<float>(cx + (i & 1 ? half : -half));
    v.position[1] = static_cast<float>(cy + (i & 2 ? half : -half));
    v.position[2] = static_cast<float>(cz + (i & 4 ? half : -half));
    L.surfaceVertices.push_back(v);
  }
  const int f[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (const auto& t : f) L.surfaceTriangles.push_back({{base + t[0], base + t[1], base + t[2]}, 0});
}

struct Piece {
  char kind;  // 'o' octahedron (6 vertices), 'c' cube (8 vertices), 'b' big cube
  double x, y, z;
};

TEST_F(SurfaceTest, SmallPiecesJoinANeighbourOrShareANumber) {
  struct Row {
    const char* what;
    std::vector<Piece> pieces;
    int32_t cavityCount;
    std::vector<uint32_t> patches;  // of each piece, in build order
  } rows[] = {
      {"one cube", {{'c', 0, 0, 0}}, 0, {0}},
      {"two cubes: the first vertex's piece gets the last number", {{'c', 0, 0, 0}, {'c', 10, 0, 0}}, 1, {1, 0}},
      // The octahedron's vertex (2.0, 2.0, 2.0) lies on the cube's corner.
      {"octahedron touching a cube joins it", {{'o', 2.3, 2.0, 2.0}, {'c', 0, 0, 0}}, 0, {0, 0}},
      // The shared piece reaches farthest: it is taken for the outside.
      {"far octahedron shares the next piece's number", {{'o', 30, 0, 0}, {'c', 0, 0, 0}, {'c', 10, 0, 0}}, 1,
       {0, 0, 1}},
      {"far octahedron last takes the last piece's number", {{'c', 0, 0, 0}, {'c', 10, 0, 0}, {'o', 30, 0, 0}}, 1,
       {1, 0, 0}},
      {"a lone octahedron is piece 0", {{'o', 0, 0, 0}}, 0, {0}},
      // A big cube around three small ones: the outside is piece 0 wherever
      // the search meets it.
      {"outside met first", {{'b', 0, 0, 0}, {'c', 5, 0, 0}, {'c', -5, 0, 0}, {'c', 0, 5, 0}}, 3, {0, 1, 2, 3}},
      {"outside met second", {{'c', 5, 0, 0}, {'b', 0, 0, 0}, {'c', -5, 0, 0}, {'c', 0, 5, 0}}, 3, {3, 0, 2, 1}},
      {"outside met last", {{'c', 5, 0, 0}, {'c', -5, 0, 0}, {'c', 0, 5, 0}, {'b', 0, 0, 0}}, 3, {3, 1, 2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (int pass = 0; pass < 2; ++pass) {
      MakeAtomLayer(0, {{{0, 0, 0, kElementC}}});
      LayerRecord& L = gLayer[0];
      std::vector<size_t> starts;
      for (const Piece& p : row.pieces) {
        starts.push_back(L.surfaceTriangles.size());
        if (p.kind == 'o') AddOctahedron(L, p.x, p.y, p.z);
        else AddCube(L, p.x, p.y, p.z, p.kind == 'b' ? 20 : 2);
      }
      if (pass == 0) FindSurfaceCavities(0);
      else FindSurfaceCavitiesLiteral(0);
      EXPECT_EQ(L.cavityCount, row.cavityCount) << "pass " << pass;
      for (size_t p = 0; p < starts.size(); ++p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : L.surfaceTriangles.size();
        for (size_t t = starts[p]; t < end; ++t)
          EXPECT_EQ(L.surfaceTriangles[t].patch, row.patches[p]) << "piece " << p << " pass " << pass;
      }
    }
  }
}

// Thirty-two cavities inside one outer surface met in the middle of the
// search: the outside is piece 0, so the cavity colouring gives it the
// outer surface's colour and the Surface Infos window lists it first.
TEST_F(SurfaceTest, OuterSurfaceIsPieceZeroAmongManyCavities) {
  for (int pass = 0; pass < 2; ++pass) {
    MakeAtomLayer(0, {{{0, 0, 0, kElementC}}});
    LayerRecord& L = gLayer[0];
    size_t outerStart = 0, outerEnd = 0;
    for (int i = 0; i < 33; ++i) {
      if (i == 20) {
        outerStart = L.surfaceTriangles.size();
        AddCube(L, 0, 0, 0, 40);
        outerEnd = L.surfaceTriangles.size();
        continue;
      }
      AddCube(L, -30 + 8.0 * (i % 8), -12 + 8.0 * (i / 8), 0, 2);
    }
    if (pass == 0) {
      ASSERT_TRUE(BuildCavityRecords(0));
    } else {
      FindSurfaceCavitiesLiteral(0);
    }
    ASSERT_EQ(L.cavityCount, 32);
    for (size_t t = outerStart; t < outerEnd; ++t) EXPECT_EQ(L.surfaceTriangles[t].patch, 0u) << "pass " << pass;
    if (pass == 0) {
      EXPECT_EQ(L.cavities[0].row, 0) << "the outside heads the list";
    }
  }
}

}  // namespace

namespace {

size_t ContactTriangles(int layer) {
  size_t n = 0;
  for (const SurfaceTriangle& t : gLayer[layer].surfaceTriangles) n += t.patch == 1;
  return n;
}

TEST_F(SurfaceTest, ContactOfTwoHalvesFollowsTheirPlacement) {
  // Ubiquitin's two halves as two layers.
  ASSERT_GT(LoadPdbAtoms(0, std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb"), 600);
  std::vector<std::vector<TestAtom>> halves[2];
  for (size_t g = 0; g < gLayer[0].groups.size(); ++g) {
    const GroupRecord& group = *gLayer[0].groups[g];
    std::vector<TestAtom> atoms;
    for (int a = 0; a < group.atomCount; ++a)
      atoms.push_back({group.atom(a)[0], group.atom(a)[1], group.atom(a)[2], gLayer[0].atomInfos[g][a].element});
    halves[g < 38 ? 0 : 1].push_back(atoms);
  }
  MakeAtomLayer(0, halves[0]);
  MakeAtomLayer(1, halves[1]);
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  ASSERT_EQ(ComputeMolecularSurface(1, 0), 0);
  DetectContactSurface(0, 1);
  const size_t contact[2] = {ContactTriangles(0), ContactTriangles(1)};
  EXPECT_GT(contact[0], 50u);
  EXPECT_GT(contact[1], 50u);
  for (int l = 0; l < 2; ++l) {
    ASSERT_EQ(gLayer[l].cavityCount, 1);
    EXPECT_GT(gLayer[l].cavities[1].area, 0);
    EXPECT_EQ(gLayer[l].cavities[1].volume, 0);
    EXPECT_EQ(gLayer[l].cavities[1].row, 1);
  }
  // Both layers placed elsewhere, as a superposition moves them: the
  // surfaces keep their coordinates and follow through the frames.
  ReferenceFrame frame;
  SetIdentityFrame(frame);
  RotateFrameZ(frame, 0.7);
  RotateFrameX(frame, -0.4);
  SetFrameRow(frame, 4, 12, -5, 30);
  for (int l = 0; l < 2; ++l) {
    TransformLayer(l, frame, 0);
    gLayer[l].frame = frame;
    gLayer[l].flags |= kLayerFrameMoved;
  }
  DetectContactSurface(0, 1);
  EXPECT_NEAR(static_cast<double>(ContactTriangles(0)), static_cast<double>(contact[0]), 0.02 * contact[0]);
  EXPECT_NEAR(static_cast<double>(ContactTriangles(1)), static_cast<double>(contact[1]), 0.02 * contact[1]);
  // Layers that do not touch: no contact, a contact row of area 0.
  for (auto& g : gLayer[1].groups)
    for (size_t i = 0; i < g->coords.size(); i += 3) g->coords[i] += 100;
  gLayer[1].flags &= ~kLayerFrameMoved;
  SetIdentityFrame(gLayer[1].frame);
  DetectContactSurface(0, 1);
  EXPECT_EQ(ContactTriangles(0), 0u);
  EXPECT_EQ(gLayer[0].cavities[1].area, 0);
}

}  // namespace
