// The colourings by comparison, energy and problems, and the surface
// colours, on residues of ubiquitin. The alignment look-ups, the
// Ramachandran check and the force-field dialog are stand-ins installed
// here, so each scheme's own rules are what is checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/dictionary.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_scene.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/comparison_colors.h"
#include "view/surface_colors.h"
#include "view/view_hooks.h"

namespace {

// Residue n has the letter at index n - 1, so residue 46 is the 'A' at index 45. The fixtures
// count residues from 1.
const char* kSequence = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";

// Reads residues first to last of chain A into a new layer and returns its index. The range must
// stay within 1 to the length of kSequence, as the letter is looked up without a check.
int Ubiquitin(int first, int last) {
  std::vector<ResidueFixture> groups;
  for (int n = first; n <= last; ++n) groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', n, kSequence[n - 1]));
  const int layer = AddLayer(std::move(groups));
  LayerRecord& L = gLayer[layer];
  // Columns count from 0 in each layer, so two layers built from the same range line up residue by
  // residue until a test moves a column.
  for (int g = 0; g < L.groupCount(); ++g) L.groups[g]->alignColumn = g;
  L.alignLength = L.groupCount();
  return layer;
}

// Linear search from group start, which counts as a candidate itself. Groups before start are not
// seen, so a caller that wants the whole layer passes 0.
uint32_t FindByColumn(int layer, uint32_t column, uint32_t start) {
  const LayerRecord& L = gLayer[layer];
  for (uint32_t g = start; g < L.groups.size(); ++g)
    if (L.groups[g]->alignColumn == column) return g;
  return kNotAligned;
}

// A hit moves cursor just past the group found, so the next search starts there; this suits
// columns asked for in rising order. On a gap the cursor stays put, and the group after the gap
// can still be found.
char LetterAt(int layer, uint32_t column, uint32_t& cursor) {
  const uint32_t g = FindByColumn(layer, column, cursor);
  if (g == kNotAligned) return '-';
  cursor = g + 1;
  return gLayer[layer].groups[g]->code;
}

// Compares the first four atoms as they stand, with no superposition, so both groups need at least
// four. Moving a whole residue 2.5 along x gives sqrt(4 * 6.25 / 4) = 2.5: the rms equals the
// shift, which the rms test relies on.
double BackboneRms(int l1, int g1, int l2, int g2) {
  double sum = 0;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) {
      const double d = gLayer[l1].groups[g1]->atom(a)[k] - gLayer[l2].groups[g2]->atom(a)[k];
      sum += d * d;
    }
  return std::sqrt(sum / 4);
}

// Groups store a colour index, so it is turned back into channels here to compare with an expected
// RGB value.
RGBColor Backbone(int layer, int g) {
  RGBColor c;
  Index2Color(gLayer[layer].groups[g]->backboneColor, c);
  return c;
}

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

class ComparisonColors : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gLastLayer = -1;
    gViewHooks.FindGroupByColumn = FindByColumn;
    gViewHooks.AlignmentCharAt = LetterAt;
    gViewHooks.ComputeBackboneRmsd = BackboneRms;
    // The energies are the tests' own: the threading computes nothing.
    gViewHooks.ComputeThreadingEnergy = [](int, int, int) { return 0; };
    ClearAlertLog();
  }
  // The hooks are global and outlive the fixture. The Ramachandran and dialog hooks, which single
  // tests install, are cleared here too, so a test that ends early leaves nothing to the next one.
  void TearDown() override {
    gViewHooks.FindGroupByColumn = nullptr;
    gViewHooks.AlignmentCharAt = nullptr;
    gViewHooks.ComputeBackboneRmsd = nullptr;
    gViewHooks.CheckRamaZones = nullptr;
    gViewHooks.ComputeThreadingEnergy = nullptr;
    gDialogs.RunForceFieldDialog = nullptr;
    ResetSceneState();
    gLastLayer = -1;
  }
};

TEST_F(ComparisonColors, RmsRunsBlueAtZeroToRedAtFiveAngstrom) {
  gReferenceLayer = Ubiquitin(1, 5);
  const int moved = Ubiquitin(1, 5);
  // Each shift is also the residue's rms: 0 is the blue end, 2.5 the middle of the ramp and 5 the
  // red end. The last two stay at 0, so their results come from the alignment alone.
  const double shifts[] = {0, 2.5, 5, 0, 0};
  for (int g = 0; g < 5; ++g)
    for (int a = 0; a < gLayer[moved].groups[g]->atomCount; ++a) gLayer[moved].groups[g]->atom(a)[0] += shifts[g];
  // Only the reference's column changes. The moved layer still asks for column 3, which the
  // reference no longer has.
  gLayer[gReferenceLayer].groups[3]->alignColumn = 40;  // residue 4 finds no partner
  gLayer[moved].groups[4]->alignColumn = kNotAligned;   // residue 5 is not aligned
  const int32_t kept = gLayer[moved].groups[4]->backboneColor;
  gScaleRmsColors = 0;
  gColorTarget = 0;
  ColorByRms(moved);
  EXPECT_TRUE(Same(Backbone(moved, 0), RGBColor{0, 0, 65535}));
  EXPECT_TRUE(Same(Backbone(moved, 1), RampColor(0.5)));
  EXPECT_TRUE(Same(Backbone(moved, 2), RGBColor{65535, 0, 0}));
  EXPECT_TRUE(Same(Backbone(moved, 3), RGBColor{65535, 0, 0})) << "no partner: red";
  EXPECT_EQ(gLayer[moved].groups[4]->backboneColor, kept);
  // The reference itself is left alone.
  const int32_t reference = gLayer[gReferenceLayer].groups[0]->backboneColor;
  ColorByRms(gReferenceLayer);
  EXPECT_EQ(gLayer[gReferenceLayer].groups[0]->backboneColor, reference);
  // Scaled, 0 is blue and 5 red; a zero-width range is blue.
  gScaleRmsColors = 1;
  ColorByRms(moved);
  EXPECT_TRUE(Same(Backbone(moved, 2), RGBColor{65535, 0, 0}));
  // Taking away shifts[g] - 1 leaves the first three residues 1 A from the reference, for example
  // 2.5 - 1.5. With equal values the scaled range has no width; on the fixed scale 1 A would lie a
  // fifth of the way up the ramp instead.
  for (int g = 0; g < 3; ++g)
    for (int a = 0; a < gLayer[moved].groups[g]->atomCount; ++a) gLayer[moved].groups[g]->atom(a)[0] -= shifts[g] - 1;
  ColorByRms(moved);
  EXPECT_TRUE(Same(Backbone(moved, 1), RGBColor{0, 0, 65535}));
}

TEST_F(ComparisonColors, DiversityOfIdenticalSequencesAndAGap) {
  const int a = Ubiquitin(46, 48);  // A G K
  const int b = Ubiquitin(46, 48);
  gLayer[b].groups[1]->alignColumn = kNotAligned;  // a gap in column 1
  gColorTarget = 0;
  ColorByAlignmentDiversity(0, gLastLayer);
  EXPECT_TRUE(Same(Backbone(a, 0), RGBColor{0, 0, 65535})) << "alanine pair 1.50: blue";
  EXPECT_TRUE(Same(Backbone(b, 0), RGBColor{0, 0, 65535}));
  // Both expected colours fit the position 1 - (c + 0.6) / 2.1: c = 1.50 gives 0, the blue end,
  // and c = 0 gives about 0.71.
  EXPECT_TRUE(Same(Backbone(a, 1), RampColor(1 - 0.6 / 2.1))) << "gap: c = 0";
  EXPECT_DOUBLE_EQ(DiversityValue('W', 'R'), 1.40);
  // A letter outside the table scores 0, the same as a gap.
  EXPECT_DOUBLE_EQ(DiversityValue('x', 'A'), 0.0);
}

TEST_F(ComparisonColors, ThreadingEnergiesAllNegativeStayBlueToGreen) {
  const int layer = Ubiquitin(1, 4);
  gLayer[layer].energies = std::make_unique<EnergyBlock>();
  // Each group has two floats, and the energy used here is the second, at 2g + 1. Group 2
  // therefore has -0.01, just under zero, and group 0 has the lowest, -10.
  gLayer[layer].energies->groupEnergies[0] = {0, -10, 0, -5, 0, -0.01f, 0, -2};
  gColorTarget = 0;
  ColorByThreadingEnergy(layer, layer, false);
  EXPECT_TRUE(Same(Backbone(layer, 0), RGBColor{0, 0, 65535}));
  const RGBColor nearZero = Backbone(layer, 2);
  EXPECT_EQ(nearZero.red, 0);
  EXPECT_GT(nearZero.green, 65000);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Backbone(layer, g).red, 0) << "no yellow or red";
  EXPECT_TRUE(AlertLog().empty());
  // An array shorter than the groups is not computed: colours stay.
  gLayer[layer].energies->groupEnergies[0].resize(4);
  const int32_t before = gLayer[layer].groups[0]->backboneColor;
  // White is painted first because group 0 is already blue from the run above, and a repeated
  // colouring would otherwise go unnoticed.
  gLayer[layer].groups[0]->backboneColor = Color2Index(gWhiteColor);
  ColorByThreadingEnergy(layer, layer, false);
  EXPECT_EQ(gLayer[layer].groups[0]->backboneColor, Color2Index(gWhiteColor));
  (void)before;
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Some layers were not coloured because their energy was not computed");
}

TEST_F(ComparisonColors, ForceFieldCancelChangesNothing) {
  const int layer = Ubiquitin(1, 3);
  gDialogs.RunForceFieldDialog = [] {
    gEnergyTerms = 0x1;  // the dialog's working change
    return 1;            // Cancel
  };
  gEnergyTerms = 0x7F;
  const int32_t color = gLayer[layer].groups[0]->backboneColor;
  ColorByForceFieldEnergy(layer, layer, true);
  EXPECT_EQ(gLayer[layer].groups[0]->backboneColor, color);
  EXPECT_TRUE(AlertLog().empty());
  // OK with energies of equal value: every group blue (a zero-width range).
  gDialogs.RunForceFieldDialog = [] { return 0; };
  gEnergyTerms = 0x7F;
  gLayer[layer].energies = std::make_unique<EnergyBlock>();
  // Force-field energies sit in slot 1, while the threading test fills slot 0. Six floats serve
  // three groups.
  gLayer[layer].energies->groupEnergies[1] = {3, 3, 3, 3, 3, 3};
  gColorTarget = 0;
  ColorByForceFieldEnergy(layer, layer, true);
  EXPECT_TRUE(Same(Backbone(layer, 1), RGBColor{0, 0, 65535}));
  EXPECT_EQ(gEnergyTerms, 0x7Fu);
}

TEST_F(ComparisonColors, ProteinProblemsMarkOutliersAndKeepTheSettings) {
  const int layer = Ubiquitin(35, 40);  // G I P P D Q
  // The stand-in Ramachandran check calls the glycine, the first proline
  // and the isoleucine outliers.
  gViewHooks.CheckRamaZones = [](int first, int, int, int) {
    for (int g : {0, 1, 2}) gLayer[first].groups[g]->flags |= kGroupSelected;
  };
  // A target other than the backbone shows two things: the backbone is coloured all the same, and
  // the user's target is put back afterwards.
  gColorTarget = 4;
  const RGBColor selectionColor = gSelectionColor;
  gLayer[layer].groups[5]->flags |= kGroupSelected;
  ColorByProteinProblems(layer, layer);
  EXPECT_EQ(gColorTarget, 4);
  EXPECT_TRUE(Same(gSelectionColor, selectionColor));
  EXPECT_TRUE(Same(Backbone(layer, 0), gUnselectedColor)) << "glycine outlier kept";
  EXPECT_TRUE(Same(Backbone(layer, 1), RGBColor{65535, 65535, 0})) << "other outlier yellow";
  EXPECT_TRUE(Same(Backbone(layer, 2), RGBColor{65535, 0, 0})) << "proline outlier red";
  EXPECT_TRUE(Same(Backbone(layer, 4), gUnselectedColor));
}

TEST_F(ComparisonColors, PotentialsRunRedWhiteBlue) {
  // Two ramps meet at white, and values beyond the ends are clamped. For 2.5 between 0 and 5, red
  // and green fall to half of 65535, cut to 32767. For -1 between -4 and 2, halfway again, green
  // and blue do. Where an end equals white, a value on that side takes the full end colour, and
  // NaN gives white.
  struct Case {
    double value, red, white, blue;
    RGBColor expected;
  } cases[] = {
      {-10, -5, 0, 5, {65535, 0, 0}},         {0, -5, 0, 5, {65535, 65535, 65535}},
      {2.5, -5, 0, 5, {32767, 32767, 65535}}, {10, -5, 0, 5, {0, 0, 65535}},
      {-1, 0, 0, 5, {65535, 0, 0}},           // red potential equal to white
      {1, -5, 1, 1, {0, 0, 65535}},           // blue potential equal to white
      {2, -4, 2, 8, {65535, 65535, 65535}},   // a shifted white
      {-1, -4, 2, 8, {65535, 32767, 32767}},
      {std::nan(""), -5, 0, 5, {65535, 65535, 65535}},
  };
  for (const Case& c : cases) {
    const RGBColor got = PotentialColor(c.value, c.red, c.white, c.blue);
    EXPECT_TRUE(Same(got, c.expected)) << c.value << " -> " << got.red << " " << got.green << " " << got.blue;
  }
}

TEST_F(ComparisonColors, CavitiesAboveThirtyTwoShareTheLastColourAndReset) {
  const int layer = Ubiquitin(1, 1);
  LayerRecord& L = gLayer[layer];
  for (int i = 0; i < 6; ++i) {
    SurfaceVertex v;
    v.group = 0;
    v.atom = i;
    L.surfaceVertices.push_back(v);
  }
  // This becomes vertex 6. The layer has a single group, so owner 7 must be caught before any
  // look-up by element.
  SurfaceVertex stray;  // an owner that does not exist
  stray.group = 7;
  L.surfaceVertices.push_back(stray);
  // The number after the three vertices is the cavity. It picks the entry in gDistinctColors, and
  // 40 is held to the last one, 32.
  L.surfaceTriangles.push_back(SurfaceTriangle{{0, 1, 2}, 1});
  L.surfaceTriangles.push_back(SurfaceTriangle{{3, 4, 5}, 40});
  L.surfaceTriangles.push_back(SurfaceTriangle{{6, 6, 99}, 0});  // 99: no such vertex
  L.cavityCount = 1;
  // The one cavity is at index 1, so the list needs two entries. Its area and flags start with
  // values the colouring must replace.
  L.cavities.resize(2);
  L.cavities[1].area = 12;
  L.cavities[1].flags = 0;
  ColorSurfaceByCavity(layer);
  EXPECT_EQ(L.surfaceVertices[0].colorIndex, Color2Index(gDistinctColors[1]));
  EXPECT_EQ(L.surfaceVertices[4].colorIndex, Color2Index(gDistinctColors[32]));
  EXPECT_EQ(L.cavities[1].area, 0);
  EXPECT_TRUE(L.cavities[1].flags & kCavityShown);
  EXPECT_EQ(L.cavities[1].row, 1);
  // Only vertices of cavity 1's triangles change, so vertex 3, which belongs to cavity 40, keeps
  // its colour.
  SetCavityColor(layer, 1, RGBColor{1, 2, 3});
  EXPECT_EQ(L.surfaceVertices[2].colorIndex, Color2Index(RGBColor{1, 2, 3}));
  EXPECT_EQ(L.surfaceVertices[3].colorIndex, Color2Index(gDistinctColors[32]));
  // By element: the vertex of the N is the nitrogen colour; the stray
  // vertex keeps its colour. B-factors with the surface as target.
  ColorSurfaceByElement(layer);
  // ElementTable is indexed by atomic number, 7 for nitrogen, and vertex 0 belongs to atom 0, the
  // backbone N.
  EXPECT_EQ(L.surfaceVertices[0].colorIndex, ElementTable[7].colorIndex);
  EXPECT_EQ(L.surfaceVertices[6].colorIndex, Color2Index(gDistinctColors[0]));
  gColorTarget = 5;
  gScaleBFactorColors = 1;
  ColorByBFactor(layer, layer);
  EXPECT_NE(L.surfaceVertices[0].colorIndex, ElementTable[7].colorIndex);
  // A layer without a surface is left alone.
  const int bare = Ubiquitin(2, 2);
  ColorSurfaceByBFactor(bare);
  EXPECT_TRUE(gLayer[bare].surfaceVertices.empty());
}

}  // namespace
