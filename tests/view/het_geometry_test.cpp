// HET groups drawn from their bond lists, and polar hydrogens, through the
// recording target.
#include "view/het_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/scene_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"

namespace {

bool Same(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

double CovalentRadius(int element) {
  switch (element) {
    case 6: return 0.76;
    case 7: return 0.71;
    case 8: return 0.66;
    case 26: return 1.32;
    default: return 0.7;
  }
}

// The heme of HEM.pdb (a chemical-component file: ATOM records, hydrogens
// included) as one HET group, bonded by distance as the loader
// bonds HET groups without CONECT records: a ring system where most atoms
// carry two or three bonds.
ResidueFixture ReadHeme() {
  std::ifstream in(StructurePath("HEM.pdb"));
  std::vector<std::array<double, 3>> xyz;
  std::vector<int> elements;
  std::string line;
  while (std::getline(in, line)) {
    if ((line.rfind("HETATM", 0) != 0 && line.rfind("ATOM  ", 0) != 0) || line.size() < 78) continue;
    std::string symbol = line.substr(76, 2);
    if (symbol[0] == ' ') symbol = symbol.substr(1);
    const int element = LookupElement(symbol[0], symbol.size() > 1 ? symbol[1] : ' ');
    if (element == kElementH) continue;
    xyz.push_back({std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
    elements.push_back(element);
  }
  ResidueFixture f;
  f.group = std::make_unique<GroupRecord>();
  GroupRecord& g = *f.group;
  ResizeGroupAtoms(g, f.infos, static_cast<int>(xyz.size()), 0);
  for (int i = 0; i < g.atomCount; ++i) {
    std::copy(xyz[i].begin(), xyz[i].end(), g.atom(i));
    f.infos[i].element = elements[i];
  }
  for (int i = 0; i < g.atomCount; ++i) {
    for (int j = i + 1; j < g.atomCount; ++j) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += std::pow(xyz[i][k] - xyz[j][k], 2);
      const double limit = CovalentRadius(elements[i]) + CovalentRadius(elements[j]) + 0.4;
      if (d2 < limit * limit) g.bonds.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), 0, 0, 0});
    }
  }
  g.code = kHetCode;
  g.flags = kGroupShown | kGroupSideChainShown;
  std::snprintf(g.resName, sizeof g.resName, "HEM");
  std::snprintf(g.resNumText, sizeof g.resNumText, "201");
  g.backboneColor = g.sideChainColor = Color2Index(gBackgroundColor);
  return f;
}

// A HET group of the given atoms (element, x, y, z) and bonds.
ResidueFixture MakeHet(const std::vector<std::array<double, 4>>& atoms, const std::vector<GroupBond>& bonds) {
  ResidueFixture f;
  f.group = std::make_unique<GroupRecord>();
  GroupRecord& g = *f.group;
  ResizeGroupAtoms(g, f.infos, static_cast<int>(atoms.size()), 0);
  for (int i = 0; i < g.atomCount; ++i) {
    f.infos[i].element = static_cast<int>(atoms[i][0]);
    for (int k = 0; k < 3; ++k) g.atom(i)[k] = atoms[i][k + 1];
  }
  g.bonds = bonds;
  g.code = kHetCode;
  g.flags = kGroupShown | kGroupSideChainShown;
  g.backboneColor = g.sideChainColor = Color2Index(gBackgroundColor);
  return f;
}

std::vector<RecordedPrimitive> DrawLayerGroups(int layer, int target, uint8_t spaceFill = 0) {
  SceneRecording rec(target);
  BeginLayerDrawing(layer);
  for (int i = 0; i < gLayer[layer].groupCount(); ++i) {
    BeginGroupDrawing(i);
    gSpaceFill = spaceFill;
    EmitGroupGeometry(layer, *gLayer[layer].groups[i], i);
    gSpaceFill = 0;
  }
  return rec.primitives;
}

TEST(HetGeometry, RingGivesOneSpherePerAtomWhenColouredUniformlyAndHalvesByElement) {
  for (bool uniform : {true, false}) {
    ResetSceneState();
    ResidueFixture heme = ReadHeme();
    const int atoms = heme.group->atomCount;
    const int bonds = heme.group->bondCount();
    ASSERT_EQ(atoms, 43);
    ASSERT_GT(bonds, atoms);  // rings
    if (uniform) heme.group->backboneColor = heme.group->sideChainColor = Color2Index(RGBColor{65535, 0, 0});
    const int layer = AddLayer({});
    gLayer[layer].groups.push_back(std::move(heme.group));
    gLayer[layer].atomInfos.push_back(std::move(heme.infos));
    const GroupRecord& g = *gLayer[layer].groups[0];
    std::map<int, int> spheresAt;
    int cylinders = 0;
    for (const RecordedPrimitive& r : DrawLayerGroups(layer, kTargetPovRay)) {
      if (r.kind == RecordedPrimitive::kCylinder) ++cylinders;
      if (r.kind != RecordedPrimitive::kSphere) continue;
      for (int i = 0; i < atoms; ++i) {
        if (Same(r.a, g.atom(i))) ++spheresAt[i];
      }
    }
    EXPECT_EQ(static_cast<int>(spheresAt.size()), atoms) << "every atom has a sphere";
    if (uniform) {
      for (const auto& [atom, count] : spheresAt) EXPECT_EQ(count, 1) << "atom " << atom;
      EXPECT_EQ(cylinders, bonds);
    } else {
      EXPECT_EQ(cylinders, 2 * bonds);
    }
  }
}

// Line mode draws a bond of order k between A (origin) and B (on x) as
// offset lines away from the reference atom R (on +y).
TEST(HetGeometry, BondOrdersGiveOffsetLinesInLineModeAndOneCylinderIn3D) {
  struct Case {
    int order;
    uint8_t render3D;
    std::vector<double> lineY;  // y of each A-B cylinder, in emission order
  };
  const Case cases[] = {
      {1, 0, {0}},
      {2, 0, {0.045, -0.045}},
      {3, 0, {0.055, -0.055}},
      {4, 0, {-0.045}},
      {5, 0, {}},
      {2, 1, {0}},
      {3, 1, {0}},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    gRender3D = c.render3D;
    ResidueFixture f = MakeHet({{6, 0, 0, 0}, {6, 1.34, 0, 0}, {6, -0.7, 1.2, 0}},
                               {{0, 1, 0, static_cast<uint32_t>(c.order), 2}});
    f.group->backboneColor = f.group->sideChainColor = Color2Index(RGBColor{0, 0, 65535});
    const int layer = AddLayer({});
    gLayer[layer].groups.push_back(std::move(f.group));
    gLayer[layer].atomInfos.push_back(std::move(f.infos));
    std::vector<double> ys;
    for (const RecordedPrimitive& r : DrawLayerGroups(layer, kTargetPovRay)) {
      if (r.kind != RecordedPrimitive::kCylinder) continue;
      EXPECT_DOUBLE_EQ(r.a[1], r.b[1]);  // parallel to the bond
      EXPECT_EQ(r.a[2], 0);
      ys.push_back(r.a[1]);
    }
    ASSERT_EQ(ys.size(), c.lineY.size()) << "order " << c.order;
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(ys[i], c.lineY[i], 1e-12) << "order " << c.order;
  }
}

TEST(HetGeometry, ReferenceOnTheBondLineStillGivesTwoLinesAtTheRightSpacing) {
  ResetSceneState();
  // A nitrile-like line: the reference atom continues the bond's line.
  ResidueFixture f = MakeHet({{6, 0, 0, 0}, {7, 1.16, 0.2, 0.1}, {6, -1.16, -0.2, -0.1}},
                             {{0, 1, 0, 3, 2}});
  double k[3];
  ASSERT_TRUE(MultipleBondOffset(f.group->atom(0), f.group->atom(1), f.group->atom(2), 3, k));
  EXPECT_NEAR(std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]), 0.055, 1e-12);
  EXPECT_NEAR(k[0] * 1.16 + k[1] * 0.2 + k[2] * 0.1, 0, 1e-12);  // across the bond
  const int layer = AddLayer({});
  gLayer[layer].groups.push_back(std::move(f.group));
  gLayer[layer].atomInfos.push_back(std::move(f.infos));
  int cylinders = 0;
  for (const RecordedPrimitive& r : DrawLayerGroups(layer, kTargetPovRay)) {
    for (double v : {r.a[0], r.a[1], r.a[2]}) EXPECT_TRUE(std::isfinite(v));
    cylinders += r.kind == RecordedPrimitive::kCylinder;
  }
  EXPECT_EQ(cylinders, 4);  // two lines, each in two element halves
}

TEST(HetGeometry, LoneAtomsAreAlwaysSpheres) {
  ResetSceneState();
  gShowAtoms = 0;
  ResidueFixture water = MakeHet({{8, 3, 4, 5}}, {});
  const int layer = AddLayer({});
  gLayer[layer].groups.push_back(std::move(water.group));
  gLayer[layer].atomInfos.push_back(std::move(water.infos));
  const auto prims = DrawLayerGroups(layer, kTargetPovRay);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].kind, RecordedPrimitive::kSphere);
  EXPECT_EQ(prims[0].element, kElementO);
  EXPECT_EQ(prims[0].colorIndex, gColorIndices[kColorO]);
  EXPECT_EQ(gShowAtoms, 0);  // forced only for that sphere
  EXPECT_EQ(gCaSizeOthers, 1);
}

// The line-mode view draws no spheres, so a lone atom gets a cross of three
// 1 A lines through it, in its element colour; solid modes and space
// filling draw the sphere alone.
TEST(HetGeometry, LoneAtomIsACrossInTheLineModeView) {
  struct Case {
    const char* what;
    uint8_t render3D, spaceFill;
    int crossLines;
  } cases[] = {{"line mode", 0, 0, 3}, {"solid mode", 1, 0, 0}, {"space-filled in line mode", 0, 1, 0}};
  for (const Case& c : cases) {
    ResetSceneState();
    gRender3D = c.render3D;
    ResidueFixture water = MakeHet({{8, 3, 4, 5}}, {});
    const int layer = AddLayer({});
    gLayer[layer].groups.push_back(std::move(water.group));
    gLayer[layer].atomInfos.push_back(std::move(water.infos));
    int lines = 0, spheres = 0;
    for (const RecordedPrimitive& r : DrawLayerGroups(layer, kTargetOpenGL, c.spaceFill)) {
      if (r.kind == RecordedPrimitive::kSphere) ++spheres;
      if (r.kind != RecordedPrimitive::kCylinder) continue;
      ++lines;
      EXPECT_NEAR(std::hypot(r.a[0] - r.b[0], r.a[1] - r.b[1], r.a[2] - r.b[2]), 1.0, 1e-9) << c.what;
      EXPECT_NEAR((r.a[0] + r.b[0]) / 2, 3, 1e-9) << c.what;
      EXPECT_NEAR((r.a[1] + r.b[1]) / 2, 4, 1e-9) << c.what;
      EXPECT_NEAR((r.a[2] + r.b[2]) / 2, 5, 1e-9) << c.what;
      EXPECT_EQ(r.colorIndex, gColorIndices[kColorO]) << c.what;
    }
    EXPECT_EQ(lines, c.crossLines) << c.what;
    EXPECT_EQ(spheres, 1) << c.what;
  }
}

// A molecule read from a MOL file can have up to 999 atoms; every atom gets
// its sphere, however many positions were drawn before it.
TEST(HetGeometry, LargeMoleculeDrawsWhole) {
  ResetSceneState();
  std::vector<std::array<double, 4>> atoms;
  std::vector<GroupBond> bonds;
  for (int i = 0; i < 999; ++i) {
    atoms.push_back({6, 1.25 * i, (i % 2) * 0.8, 0});
    if (i > 0) bonds.push_back({static_cast<uint32_t>(i - 1), static_cast<uint32_t>(i), 0, 1, 0});
  }
  ResidueFixture chain = MakeHet(atoms, bonds);
  chain.group->backboneColor = chain.group->sideChainColor = Color2Index(RGBColor{0, 65535, 0});
  const int layer = AddLayer({});
  gLayer[layer].groups.push_back(std::move(chain.group));
  gLayer[layer].atomInfos.push_back(std::move(chain.infos));
  SceneRecording rec(kTargetPovRay);
  BeginLayerDrawing(layer);
  EmitGroupGeometry(layer, *gLayer[layer].groups[0], 0);
  EXPECT_EQ(rec.CountOf(RecordedPrimitive::kSphere), 999);
  EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 998);
}

// A space-filled HET group bonded to a residue draws that bond ball-and-stick.
TEST(HetGeometry, BondToAnotherGroupIgnoresSpaceFilling) {
  ResetSceneState();
  std::vector<ResidueFixture> groups;
  groups.push_back(MakeHet({{16, 0, 0, 0}}, {}));
  groups.push_back(MakeHet({{6, 1.8, 0, 0}, {6, 3.3, 0, 0}}, {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}}));
  groups[0].group->flags = 0;  // the residue itself is not drawn here
  const int layer = AddLayer(std::move(groups));
  SceneRecording rec(kTargetPovRay);
  BeginLayerDrawing(layer);
  gSpaceFill = 1;
  EmitGroupGeometry(layer, *gLayer[layer].groups[1], 1);
  EXPECT_EQ(gSpaceFill, 1);
  ASSERT_GE(rec.primitives.size(), 3u);
  // Bond 0 to the other group: sphere and halves without space filling.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rec.primitives[i].spaceFill, 0) << i;
  bool spaceFilledInside = false;
  for (const RecordedPrimitive& r : rec.primitives) spaceFilledInside |= r.spaceFill != 0;
  EXPECT_TRUE(spaceFilledInside);
}

TEST(HetGeometry, TerminalHydrogenGroupFollowsTheLayersHydrogenSwitch) {
  for (bool showHydrogens : {false, true}) {
    ResetSceneState();
    ResidueFixture hht = MakeHet({{1, 0, 0, 0}}, {});
    hht.group->code = kModifiedCode;
    hht.group->flags |= kGroupHHT;
    const int layer = AddLayer({});
    gLayer[layer].groups.push_back(std::move(hht.group));
    gLayer[layer].atomInfos.push_back(std::move(hht.infos));
    if (showHydrogens) {
      gLayer[layer].flags |= kLayerShowHydrogens;
    } else {
      gLayer[layer].flags &= ~kLayerShowHydrogens;
    }
    EXPECT_EQ(DrawLayerGroups(layer, kTargetPovRay).size(), showHydrogens ? 1u : 0u);
  }
}

TEST(HetGeometry, Labels) {
  struct Case {
    bool molLayer;
    const char* name;
    const char* expected;
  };
  for (const Case& c : {Case{false, "HEM", "HEM201"}, Case{true, "ASPIRIN", "ASPIRIN"}}) {
    ResetSceneState();
    ResidueFixture heme = ReadHeme();
    std::snprintf(heme.group->resName, sizeof heme.group->resName, "%s", c.name);
    heme.group->flags |= kGroupLabelShown;
    const int layer = AddLayer({});
    if (c.molLayer) gLayer[layer].flags |= kLayerLongGroupNames;
    gLayer[layer].groups.push_back(std::move(heme.group));
    gLayer[layer].atomInfos.push_back(std::move(heme.infos));
    int labels = 0;
    for (const RecordedPrimitive& r : DrawLayerGroups(layer, kTargetOpenGL)) {
      if (r.kind != RecordedPrimitive::kLabel) continue;
      ++labels;
      EXPECT_EQ(r.text, c.expected);
      EXPECT_TRUE(Same(r.a, gLayer[layer].groups[0]->atom(0)));
    }
    EXPECT_EQ(labels, 1);
  }
}

// Group labels are not drawn for the terminal pseudo-groups (their residue
// has one) nor for a group whose labelled atom the slab cuts away.
TEST(HetGeometry, LabelsOfPseudoGroupsAndSlabbedGroups) {
  struct Case {
    const char* what;
    uint32_t extraFlags;
    double z;  // of the labelled atom; the slab keeps -3..3
    int labels;
  } cases[] = {
      {"a HET group inside the slab", 0, 0, 1},
      {"a HET group behind the slab", 0, -10, 0},
      {"OXT", kGroupOXT, 0, 0},
      {"HHT", kGroupHHT, 0, 0},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    ResidueFixture ion = MakeHet({{8, 0, 0, c.z}}, {});
    ion.group->flags |= kGroupLabelShown | c.extraFlags;
    ion.group->code = c.extraFlags ? kModifiedCode : kHetCode;
    std::snprintf(ion.group->resName, sizeof ion.group->resName, "OXT");
    std::vector<ResidueFixture> groups;
    groups.push_back(std::move(ion));
    const int layer = AddLayer(std::move(groups));
    gLayer[layer].flags |= kLayerShowHydrogens;
    gLabelKind = 1;
    gSlabOn = 1;
    gSlabNear = -3;
    gSlabFar = 3;
    SceneRecording rec(kTargetOpenGL);
    BeginLayerDrawing(layer);
    BeginGroupDrawing(0);
    EmitGroupGeometry(layer, *gLayer[layer].groups[0], 0);
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kLabel), c.labels) << c.what;
  }
}

// Every group of ubiquitin labelled: one label per residue and water, none
// for the terminal oxygen.
TEST(HetGeometry, UbiquitinLabelsNameNoTerminalOxygen) {
  ResetSceneState();
  ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
  const int layer = gLastLayer;
  int pseudo = 0;
  for (auto& g : gLayer[layer].groups) {
    g->flags |= kGroupLabelShown;
    pseudo += IsPseudoGroup(*g);
  }
  EXPECT_EQ(pseudo, 1);
  gLabelKind = 1;
  const std::vector<RecordedPrimitive> prims = DrawLayerGroups(layer, kTargetOpenGL);
  int labels = 0;
  for (const RecordedPrimitive& r : prims) {
    if (r.kind != RecordedPrimitive::kLabel) continue;
    ++labels;
    EXPECT_EQ(r.text.find("OXT"), std::string::npos) << r.text;
  }
  EXPECT_EQ(labels, gLayer[layer].groupCount() - pseudo);
}

// Polar hydrogens of a serine from 5cvz: H on the backbone N and HG on OG.
class PolarHydrogens : public ::testing::Test {
 protected:
  int layer_ = 0;
  void SetUp() override {
    ResetSceneState();
    std::vector<ResidueFixture> groups;
    groups.push_back(ReadResidue(StructurePath("5cvz_final.pdb"), 'A', 21, 'S'));
    layer_ = AddLayer(std::move(groups));
    LayerRecord& l = gLayer[layer_];
    const GroupRecord& ser = *l.groups[0];
    PolarHydrogen h;
    h.group = 0;
    h.atom = 0;  // backbone N
    for (int k = 0; k < 3; ++k) h.coords[k] = ser.atom(0)[k] + (k == 0 ? 1.0 : 0.0);
    l.polarHydrogens.push_back(h);
    h.atom = 5;  // OG
    for (int k = 0; k < 3; ++k) h.coords[k] = ser.atom(5)[k] + (k == 1 ? 0.96 : 0.0);
    l.polarHydrogens.push_back(h);
    l.flags |= kLayerShowHydrogens;
  }
  std::vector<RecordedPrimitive> Draw(int target, int filter = 0) {
    SceneRecording rec(target);
    BeginLayerDrawing(layer_);
    EmitPolarHydrogens(layer_, filter);
    return rec.primitives;
  }
};

TEST_F(PolarHydrogens, ByElementHalvesTakeTheHydrogenAndCarrierColours) {
  const auto prims = Draw(kTargetPovRay);
  ASSERT_EQ(prims.size(), 6u);
  for (int h = 0; h < 2; ++h) {
    const RecordedPrimitive* p = &prims[3 * h];
    EXPECT_EQ(p[0].kind, RecordedPrimitive::kSphere);
    EXPECT_EQ(p[0].element, kElementH);
    EXPECT_EQ(p[1].colorIndex, gColorIndices[kColorH]);
    EXPECT_EQ(p[2].element, h == 0 ? kElementN : kElementO);
    EXPECT_EQ(p[2].colorIndex, gColorIndices[h == 0 ? kColorN : kColorO]);
    EXPECT_TRUE(Same(p[1].b, p[2].a));  // the halves meet
  }
}

TEST_F(PolarHydrogens, DisplayModesFilterAndUniformColour) {
  GroupRecord& ser = *gLayer[layer_].groups[0];
  // Side-chain mode with the backbone hidden: only the side-chain hydrogen.
  gLayer[layer_].flags |= kLayerSideChainMode;
  ser.flags = kGroupSideChainShown;
  EXPECT_EQ(Draw(kTargetOpenGL).size(), 3u);
  gLayer[layer_].flags &= ~kLayerSideChainMode;
  ser.flags = kGroupShown | kGroupSideChainShown;
  // The scene export draws the hydrogens of the filter group only.
  EXPECT_EQ(Draw(kTargetPovRay, 0).size(), 6u);
  EXPECT_EQ(Draw(kTargetPovRay, 1).size(), 0u);
  // Uniform colour: one whole bond each.
  ser.backboneColor = ser.sideChainColor = Color2Index(RGBColor{65535, 65535, 0});
  const auto prims = Draw(kTargetPovRay);
  ASSERT_EQ(prims.size(), 4u);
  EXPECT_TRUE(Same(prims[1].b, ser.atom(0)));
  // HET groups carry no polar hydrogens of their own.
  ser.code = kHetCode;
  EXPECT_EQ(Draw(kTargetOpenGL).size(), 0u);
}

// A one-atom group (here an OXT-like pseudo-group carrying a hydrogen) is
// slab-tested on its only atom.
TEST_F(PolarHydrogens, OneAtomGroupIsSlabTestedOnItsOnlyAtom) {
  ResidueFixture one = MakeHet({{8, 0, 0, 0}}, {});
  one.group->code = kModifiedCode;
  gLayer[layer_].groups.push_back(std::move(one.group));
  gLayer[layer_].atomInfos.push_back(std::move(one.infos));
  gLayer[layer_].polarHydrogens.clear();
  PolarHydrogen h;
  h.group = 1;
  h.atom = 0;
  h.coords[0] = 0.96;
  gLayer[layer_].polarHydrogens.push_back(h);
  gSlabOn = 1;
  gSlabNear = -1;
  gSlabFar = 1;
  EXPECT_EQ(Draw(kTargetOpenGL).size(), 3u);
  gSlabNear = 0.5;
  EXPECT_EQ(Draw(kTargetOpenGL).size(), 0u);
}

}  // namespace
