// Density fitting: the scorer on hand-made triangles and on a Gaussian blob
// contoured into a sphere; the match lines, their sorting and the refusal
// of bad result lines; and, on gemmi's map of ubiquitin, the rotamers of
// mutated core residues, the fragment scan of residues 23-27 made poly-Ala
// against the sequence, and a residue added after residue 29.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "maps/contour.h"
#include "maps/density_fit.h"
#include "maps/fragment_fit.h"
#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/services.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_build.h"
#include "support_loading.h"
#include "support_map_files.h"

namespace {

// ---------------------------------------------------------------- scorer

struct Triangle {
  Point3 a, b, c;
  int flag;
};

// The table after one atom met the triangles in order.
void ScoreAtom(const Point3& atom, const std::vector<Triangle>& triangles) {
  const double position[1][3] = {{atom.x, atom.y, atom.z}};
  ResetFitAtomTable(position, 1);
  for (const Triangle& t : triangles) {
    const double a[3] = {t.a.x, t.a.y, t.a.z}, b[3] = {t.b.x, t.b.y, t.b.z}, c[3] = {t.c.x, t.c.y, t.c.z};
    AccumulateFitTriangle(a, b, c, t.flag);
  }
  ClassifyFitAtomTable();
}

TEST(DensityScorer, AtomsAgainstHandMadeTriangles) {
  // Flag 0: the normal e1 x e2 points to +z, towards the low side; atoms
  // below the plane are in the density.
  const Triangle floor{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 0};
  const Triangle flipped{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 1};
  const Triangle wall{{0, 0, 0}, {0, 0, 4}, {0, 4, 0}, 0};   // normal -x, shares vertex (0,0,0)
  const Triangle line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0};   // collinear: no normal
  struct Case {
    const char* what;
    Point3 atom;
    std::vector<Triangle> triangles;
    bool inside;
    double distance;
  };
  const Case cases[] = {
      {"below the surface", {0, 0, -1}, {floor}, true, 1},
      {"above it", {0, 0, 1}, {floor}, false, 1},
      {"the other orientation", {0, 0, -1}, {flipped}, false, 1},
      {"3.5 A away is judged by the angle", {0, 0, -3.5}, {floor}, true, 3.5},
      {"3.5001 A away is outside", {0, 0, -3.5001}, {floor}, false, 3.5001},
      {"exactly 90 degrees to the normal", {-1, -1, 0}, {floor}, false, std::sqrt(2.0)},
      {"on its vertex", {0, 0, 0}, {floor}, true, 0},
      {"normals of a shared vertex add up", {0.5, 0, 0.8}, {floor, wall}, false, std::sqrt(0.89)},
      {"the last normal alone would say inside", {0.5, 0, 0.8}, {wall}, true, std::sqrt(0.89)},
      {"a collinear triangle adds nothing", {0, 0, -1}, {line, floor}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreAtom(c.atom, c.triangles);
    EXPECT_EQ(gFitAtomTable.inside[0], c.inside ? 1 : 0);
    EXPECT_NEAR(gFitAtomTable.distance[0], c.distance, 1e-5);
    EXPECT_EQ(gFitAtomTable.nbIn + gFitAtomTable.nbOut, 1);
    EXPECT_FLOAT_EQ(gFitAtomTable.score, c.inside ? gFitAtomTable.distance[0] : -gFitAtomTable.distance[0]);
  }
  ScoreAtom({0.5, 0, 0.8}, {floor, wall});
  EXPECT_DOUBLE_EQ(gFitAtomTable.normalSum[0][0], -1);
  EXPECT_DOUBLE_EQ(gFitAtomTable.normalSum[0][2], 1);

  // Only a collinear triangle: the atom keeps the sentinel vertex, no NaN.
  ScoreAtom({0, 0, -1}, {line});
  EXPECT_EQ(gFitAtomTable.inside[0], 0);
  EXPECT_GT(gFitAtomTable.distance[0], 9000);
  EXPECT_TRUE(std::isfinite(gFitAtomTable.score));

  // Two vertices at the same distance: the later one is the nearest.
  ScoreAtom({1, 0, -1}, {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 0}});
  EXPECT_DOUBLE_EQ(gFitAtomTable.nearestVertex[0][0], 2);
}

// A Gaussian blob at (10, 10, 10) in a 20 A cubic cell with 0.5 A steps,
// contoured where the density falls to the level of radius 2 A.
class BlobTest : public ::testing::Test {
 protected:
  static constexpr double kRadius = 2.0;
  static constexpr double kWidth = 1.5;
  MapSandbox box{"density_blob_" + std::to_string(getpid())};

  void SetUp() override {
    ResetMapState();
    TestGrid grid;
    for (int k = 0; k < 3; ++k) {
      grid.cell[k] = 20;
      grid.intervals[k] = 40;
      grid.extent[k] = 41;
    }
    grid.values.resize(41 * 41 * 41);
    for (int z = 0; z < 41; ++z)
      for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
          const double r2 = (x * 0.5 - 10) * (x * 0.5 - 10) + (y * 0.5 - 10) * (y * 0.5 - 10) +
                            (z * 0.5 - 10) * (z * 0.5 - 10);
          grid.at(x, y, z) = static_cast<float>(std::exp(-r2 / (2 * kWidth * kWidth)));
        }
    ASSERT_EQ(ReadCcp4Map(box.Write("blob.ccp4", Ccp4Bytes(grid))), 0);
    gMapCount = 1;
    MapSlot& slot = gMapSlots[0];
    ASSERT_GT(slot.sigma, 0);
    slot.level1 = static_cast<float>(std::exp(-kRadius * kRadius / (2 * kWidth * kWidth)) / slot.sigma);
    // Atoms: the centre, just inside, just outside, far outside.
    MakeAtomLayer(0, {{{10, 10, 10, 6}, {10, 10, 11.5, 6}, {10, 10, 12.5, 6}, {10, 10, 17, 6}}});
  }
  void TearDown() override { ResetMapState(); }

  void Score() {
    DensityFitSession session(kRotamerFitHalfBox, false);
    ScoreGroupInDensity(0, 0, 0, 0, session.det(), session.level());
  }
};

TEST_F(BlobTest, SphereCentreInsideAndOutsideAtoms) {
  MapSlot& slot = gMapSlots[0];
  slot.region = 0;
  slot.halfBox[0] = 3;
  gOutputTarget = kTargetOpenGL;
  Score();
  const FitAtomTable& t = gFitAtomTable;
  ASSERT_EQ(t.count, 4);
  const uint8_t inside[4] = {1, 1, 0, 0};
  const double distance[4] = {kRadius, 0.5, 0.5, 5};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.inside[i], inside[i]);
    EXPECT_NEAR(t.distance[i], distance[i], 0.1);
  }
  EXPECT_EQ(t.nbIn, 2);
  EXPECT_EQ(t.nbOut, 2);
  // The fit leaves the slot around a centre, its box size and the output
  // target as they were.
  EXPECT_EQ(slot.region, 1);
  EXPECT_EQ(slot.halfBox[0], 3);
  EXPECT_EQ(gOutputTarget, kTargetOpenGL);
  EXPECT_EQ(gDensityFitMode, 0);

  // Coarse contouring is for the display: the score stays the same.
  const FitAtomTable fine = t;
  slot.coarse[0] = slot.coarse[1] = slot.coarse[2] = 1;
  Score();
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.distance[i], fine.distance[i]);
  EXPECT_EQ(slot.coarse[1], 1);

  // A centre atom without a position: every atom outside, nothing read.
  gLayer[0].groups[0]->atom(0)[0] = kNoPosition;
  Score();
  EXPECT_EQ(t.nbOut, 4);
  EXPECT_EQ(t.nbIn, 0);
}

// ---------------------------------------------------------------- files

AminoAcidFitRecord Fits(const std::string& codes, float score = 1) {
  AminoAcidFitRecord r;
  for (char c : codes) {
    const int i = FindAminoAcidByCode(c);
    r.fitMask |= 1u << i;
    r.bestRot[i] = static_cast<int16_t>(i % 7);
    r.nbIn[i] = 3;
    r.nbOut[i] = 1;
    r.score[i] = score;
  }
  return r;
}

std::vector<uint32_t> Masks(const std::string& sequence) {
  std::vector<uint32_t> masks;
  for (char c : sequence) masks.push_back(SequenceCodeMask(c));
  return masks;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FragmentMatches, OffsetsMismatchesAndColumns) {
  // Every type fits everywhere: a sequence of 10 and a fragment of 4 give
  // offsets 0 to 6, the last one on residues 7 to 10.
  std::string all;
  for (const AminoAcidEntry& e : AminoAcidTable) all += e.code;
  std::vector<AminoAcidFitRecord> records(4, Fits(all));
  std::string out;
  EXPECT_EQ(WriteFragmentMatches(Masks("MQIFVKTLTG"), 4, records, out), 7);
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[0].starts_with("MQIF "));
  EXPECT_TRUE(lines[6].starts_with("TLTG "));
  // Scores start at column 7L + 39 = 67.
  EXPECT_EQ(lines[0].find("Score:") + 6, 67u) << lines[0];
  EXPECT_EQ(lines[0].substr(67), "    4.00");

  // Position 1 takes only Ala, position 2 only Gly: one mismatch is listed,
  // two are not.
  records = {Fits(all), Fits("A"), Fits("G"), Fits(all)};
  out.clear();
  EXPECT_EQ(WriteFragmentMatches(Masks("QAGK" "QWWK" "QAWK"), 4, records, out), 2);
  lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("QAGK"), std::string::npos);
  EXPECT_NE(lines[0].find("mismatch: 0"), std::string::npos);
  EXPECT_TRUE(lines[1].starts_with("QAWK"));
  EXPECT_NE(lines[1].find("mismatch: 1"), std::string::npos);
  // An 'X' in the sequence fits no type; a letter from 'Z' up counts as Ala.
  EXPECT_EQ(SequenceCodeMask('X'), 1u << 20);
  EXPECT_EQ(SequenceCodeMask('z'), SequenceCodeMask('A'));
}

TEST(FragmentMatches, SortingKeepsEqualScoresInOrderAndPlacesTheRotamers) {
  const std::string tmp =
      "#FRAGMENTS 3 4 \n"
      "/A: bestRot=   0  nbIn=   1 nbOut=   0  avdDist=  0.50  *\n"
      "/AG\n"
      "MQIF     1     2     3     4  mismatch: 0 In:   12 Out:    4 Score:    4.00\n"
      "QIFV     5     6     7     8  mismatch: 1 In:   12 Out:    4 Score:    9.50\n"
      "IFVK    10    11    12    13  mismatch: 0 In:   12 Out:    4 Score:    4.00\n"
      "FVKT     0     0     0     0  mismatch: 1 In:99999 Out:99999 Score:-12345.67\n";
  std::string out;
  ASSERT_TRUE(SortFragmentMatches(tmp, 4, out));
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "#FRAGMENTS 3 4 ");
  EXPECT_TRUE(lines[1].starts_with("QIFV mismatch: 1"));
  EXPECT_TRUE(lines[2].starts_with("MQIF"));
  EXPECT_TRUE(lines[3].starts_with("IFVK"));
  // A score wider than its field still sorts last.
  EXPECT_TRUE(lines[4].starts_with("FVKT"));
  // Rotamer k starts at column L + 46 + 6k: 50, 56, 62, 68.
  const std::string& line = lines[1];
  ASSERT_EQ(line.size(), 74u) << line;
  EXPECT_EQ(line.substr(50, 6), "     5");
  EXPECT_EQ(line.substr(56, 6), "     6");
  EXPECT_EQ(line.substr(62, 6), "     7");
  EXPECT_EQ(line.substr(68, 6), "     8");
  EXPECT_FALSE(SortFragmentMatches("no header\n", 4, out));
}

TEST(FragmentApply, BadLinesChangeNothing) {
  LoadUbiquitin();
  const int first = GroupOf(23);
  std::vector<std::vector<Point3>> before;
  for (int k = 0; k < 5; ++k) before.push_back(HeavyAtoms(0, first + k));
  const int groups = gLayer[0].groupCount();
  SetFragmentHeader(first, 5);
  struct Case {
    const char* what;
    std::string line;
    int start;       // header start; -1 keeps the fragment's
    const char* alert;  // nullptr: none
  };
  const Case cases[] = {
      {"the header line", "#FRAGMENTS 22 5 ", -1, nullptr},
      {"beyond the layer's end", "IENVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0     0",
       groups - 4, "correpond"},
      // The layer ends with waters: a fragment ending at its last group
      // passes the end test and is refused for what it holds.
      {"ending at the last group", "IENVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0     0",
       groups - 5, "not an amino acid"},
      {"four codes for five residues", "IENV mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0", -1,
       "not a fitted fragment"},
      {"a code that is no amino acid", "IEBVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0     0",
       -1, "no amino acid"},
      {"a rotamer beyond its range", "IENVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0   999",
       -1, "rotamer 999"},
      {"a negative rotamer", "IENVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0    -1     0     0     0", -1,
       "rotamer -1"},
      {"a word instead of a rotamer", "IENVK mismatch: 0 In: 1 Out: 1 Score: 1.00     0     0     0     0    x",
       -1, "not a fitted fragment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlertLog();
    SetFragmentHeader(c.start < 0 ? first : c.start, 5);
    EXPECT_FALSE(ApplyFragmentFit(0, c.line));
    const std::vector<std::string> alerts = AlertTexts();
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
    } else {
      EXPECT_TRUE(alerts.empty());
    }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(MaxDeviation(HeavyAtoms(0, first + k), before[k]), 0);
    EXPECT_FALSE(gLayer[0].unsavedChanges);
  }
}

// ---------------------------------------------------------------- ubiquitin

// gemmi's 2 A density of 1ubq over the model, made once.
class UbiquitinMapTest : public ::testing::Test {
 protected:
  static inline MapSandbox* sandbox = nullptr;
  static inline std::string map;

  static void SetUpTestSuite() {
    // Every test runs in its own process under ctest: a folder per process.
    sandbox = new MapSandbox("density_fit_ubiquitin_" + std::to_string(getpid()));
    std::string output;
    if (RunMapScript({"density_box", std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb",
                      sandbox->root + "/1ubq.ccp4"},
                     output))
      map = sandbox->root + "/1ubq.ccp4";
  }
  static void TearDownTestSuite() {
    delete sandbox;
    sandbox = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(map.empty()) << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
    LoadUbiquitin();
    for (MapSlot& slot : gMapSlots) {
      slot = MapSlot();
      ResetMapSlotDefaults(slot);
    }
    gCurrentMap = 0;
    gMapCount = 0;
    gMapsHooks = MapsHooks();
    ASSERT_EQ(ReadCcp4Map(map), 0);
    gMapCount = 1;
    InstallDensityFitServices();
    gTempDir = sandbox->root;
  }
  void TearDown() override {
    gMapSlots[0] = MapSlot();
    gMapCount = 0;
  }

  static double Chi1(int group) {
    const GroupRecord& g = *gLayer[0].groups[group];
    int atoms[4];
    if (!ChiAtoms(g.code, 1, atoms)) return 999;
    return ComputeDihedral(Point3(g.atom(atoms[0])), Point3(g.atom(atoms[1])), Point3(g.atom(atoms[2])),
                           Point3(g.atom(atoms[3])));
  }
};

TEST_F(UbiquitinMapTest, MutationTakesTheRotamerInTheDensity) {
  // Buried side chains (and a few exposed ones with clear density).
  const int residues[] = {3, 5, 13, 15, 17, 23, 26, 30, 43, 45, 50, 56, 61, 67, 69};
  int recovered = 0;
  std::string report;
  for (int number : residues) {
    const int group = GroupOf(number);
    ASSERT_GE(group, 0);
    const double deposited = Chi1(group);
    gMutationLayer = 0;
    gMutationGroup = group;
    gMutationActive = 0;
    gMutationOldCode = gLayer[0].groups[group]->code;
    MutateGroup(0, -1);
    AcceptMutation();
    double difference = std::fabs(Chi1(group) - deposited);
    difference = std::min(difference, 360 - difference);
    if (difference <= 40) ++recovered;
    report += std::to_string(number) + ":" + std::to_string(static_cast<int>(difference)) + " ";
  }
  const double share = 100.0 * recovered / std::size(residues);
  std::printf("chi1 within 40 degrees: %d of %zu (%.0f %%): %s\n", recovered, std::size(residues), share,
              report.c_str());
  EXPECT_GE(share, 70) << report;
}

TEST_F(UbiquitinMapTest, NoGridFitsNothingAndTheMutationChoosesByContacts) {
  gMapSlots[0].data.clear();
  const int group = GroupOf(50);
  const std::vector<Point3> before = HeavyAtoms(0, group);
  gMutationLayer = 0;
  gMutationGroup = group;
  EXPECT_EQ(FitRotamerToDensity(), 0);
  EXPECT_EQ(MaxDeviation(HeavyAtoms(0, group), before), 0);
  EXPECT_EQ(gBuildHooks.FitRotamerToDensity(), -1);
  // A map whose first level is hidden is not used either.
  gMapSlots[0] = MapSlot();
  ASSERT_EQ(ReadCcp4Map(map), 0);
  gMapSlots[0].level1On = 0;
  EXPECT_EQ(gBuildHooks.FitRotamerToDensity(), -1);
}

// Residues 23-27 (IENVK) made poly-Ala; the sequence as a raw-sequence layer.
class FragmentScanTest : public UbiquitinMapTest {
 protected:
  int first = -1;
  std::vector<std::vector<Point3>> deposited;
  void SetUp() override {
    UbiquitinMapTest::SetUp();
    if (IsSkipped()) return;
    first = GroupOf(23);
    for (int k = 0; k < 5; ++k) deposited.push_back(HeavyAtoms(0, first + k));
    for (int k = 0; k < 5; ++k) {
      gMutationLayer = 0;
      gMutationGroup = first + k;
      gMutationActive = 0;
      MutateGroup('A', 0);
      AcceptMutation();
    }
    SelectOnly(0, {first, first + 1, first + 2, first + 3, first + 4});
    gLayer[0].unsavedChanges = 0;
    gLoadAsRawSequence = 1;
    LoadTestText(">1ubq\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG\n",
                 "1ubq.fasta");
    gLoadAsRawSequence = 0;
    ASSERT_EQ(gLastLayer, 1);
    ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
    gCurrentLayer = 0;
    ClearAlertLog();
  }
};

TEST_F(FragmentScanTest, TheTrueSequenceIsListedAndAppliedIntoTheDensity) {
  std::vector<std::vector<Point3>> trace;
  for (int k = 0; k < 5; ++k) trace.push_back(HeavyAtoms(0, first + k));
  const int count = FitSequenceToFragment(0);
  ASSERT_GT(count, 0) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
  // The poly-Ala trace is unchanged until a line is applied.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(gLayer[0].groups[first + k]->code, 'A');
    EXPECT_EQ(MaxDeviation(HeavyAtoms(0, first + k), trace[k]), 0);
    EXPECT_EQ(gLayer[0].atomInfos[first + k].size(), 5u + gLayer[0].groups[first + k]->hydrogenCount);
  }
  std::ifstream in(gTempDir + "/bestfit.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(static_cast<int>(lines.size()), count + 1);
  EXPECT_EQ(lines[0], "#FRAGMENTS " + std::to_string(first) + " 5 ");
  int rank = 0;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].starts_with("IENVK ")) rank = static_cast<int>(i);
  std::printf("IENVK listed at rank %d of %d\n", rank, count);
  ASSERT_GT(rank, 0);

  // The window read the header; the click turns the trace into IENVK.
  SetFragmentHeader(first, 5);
  EXPECT_FALSE(ApplyFragmentFit(0, lines[0]));
  ASSERT_TRUE(ApplyFragmentFit(0, lines[rank]));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(gLayer[0].groups[first + k]->code, "IENVK"[k]);
  EXPECT_TRUE(gLayer[0].unsavedChanges);
  // The side chains sit where the deposited ones are.
  double sum = 0;
  int atoms = 0;
  for (int k = 0; k < 5; ++k) {
    const std::vector<Point3> now = HeavyAtoms(0, first + k);
    ASSERT_EQ(now.size(), deposited[k].size());
    for (size_t i = 4; i < now.size(); ++i) {
      sum += std::pow(Distance(now[i], deposited[k][i]), 2);
      ++atoms;
    }
  }
  const double rms = std::sqrt(sum / atoms);
  std::printf("side-chain RMS after the fit: %.2f A over %d atoms\n", rms, atoms);
  EXPECT_LT(rms, 1.5);
}

TEST_F(FragmentScanTest, PrerequisitesAreAlertsThatChangeNothing) {
  struct Case {
    const char* what;
    void (*prepare)(int first);
    int layer;
    const char* alert;
  };
  const Case cases[] = {
      {"no raw sequence", [](int) { gLayer[1].flags &= ~kLayerRawSequence; }, 0, "load raw sequence"},
      {"the raw sequence is the layer", [](int) {}, 1, "contains the raw sequence"},
      {"no selection", [](int) { SelectOnly(0, {}); }, 0, "backbone fragment first"},
      {"a single residue", [](int f) { SelectOnly(0, {f, f + 2}); }, 0, "at least two consecutive"},
      {"a HET group in the fragment",
       [](int) { SelectOnly(0, {GroupOf(76), GroupOf(76) + 1, GroupOf(76) + 2}); }, 0, "not an amino acid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlertLog();
    c.prepare(first);
    EXPECT_EQ(FitSequenceToFragment(c.layer), 0);
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
    EXPECT_FALSE(gLayer[0].unsavedChanges);
    gLayer[1].flags |= kLayerRawSequence;
  }
}

TEST_F(UbiquitinMapTest, ResiduesAddedAtChainEndsTurnIntoTheDensity) {
  // The chain is cut after (C pick) or before (N pick) a residue and an Ala
  // added there; its CA is compared with the deposited residue's. Residue
  // 29 lies in the helix, where the built junction is nearly right already;
  // at the other places it is not. (The next residue is never a Gly: a Gly
  // in a turn is no Ala.)
  struct Case {
    int residue;
    bool after;
  };
  for (const Case c : {Case{29, true}, {7, true}, {62, true}, {71, true}, {31, false}, {9, false}, {64, false}}) {
    SCOPED_TRACE(c.residue);
    LoadUbiquitin();
    InstallDensityFitServices();
    int end = GroupOf(c.residue);
    const Point3 deposited(gLayer[0].groups[c.after ? end + 1 : end - 1]->atom(1));
    if (c.after) {
      for (int i = end + 1; i < gLayer[0].groupCount(); ++i) gLayer[0].groups[i]->flags |= kGroupSelected;
    } else {
      for (int i = 0; i < end; ++i) gLayer[0].groups[i]->flags |= kGroupSelected;
    }
    gServices.DeleteSelectedGroups(0);
    end = c.after ? end : 0;
    gLayer[0].groups[end]->flags &= c.after ? ~kGroupLinkedNext : ~kGroupLinkedPrev;
    const std::vector<Point3> chain = HeavyAtoms(0, end);
    // Without the map the residue keeps the built junction; with it, it
    // turns into the density.
    double distance[2];
    for (int withMap = 0; withMap < 2; ++withMap) {
      if (!withMap) {
        gBuildHooks.FitAppendedResidueToDensity = nullptr;
        gBuildHooks.FitPrependedResidueToDensity = nullptr;
      } else {
        InstallDensityFitServices();
      }
      const int groups = gLayer[0].groupCount();
      PickAddResidue();
      SetPick(0, 0, end, c.after ? 2 : 0);
      PickAddResidue();
      ASSERT_EQ(gLayer[0].groupCount(), groups + 1);
      const int added = c.after ? end + 1 : 0;
      distance[withMap] = Distance(Point3(gLayer[0].groups[added]->atom(1)), deposited);
      gLayer[0].groups[added]->flags |= kGroupSelected;
      gServices.DeleteSelectedGroups(0);
      gLayer[0].groups[end]->flags &= c.after ? ~kGroupLinkedNext : ~kGroupLinkedPrev;
      // The chain stays where it was (the O of its last residue follows a
      // new C-terminal junction).
      const std::vector<Point3> now = HeavyAtoms(0, end);
      for (size_t i = 0; i < now.size(); ++i) {
        if (c.after && i == 3) continue;
        EXPECT_LT(Distance(now[i], chain[i]), 1e-9) << i;
      }
      StorePoint(gLayer[0].groups[end]->atom(3), chain[3]);
    }
    std::printf("%s %d: CA of the added residue from the deposited one: %.2f A built, %.2f A fitted\n",
                c.after ? "after" : "before", c.residue, distance[0], distance[1]);
    EXPECT_LT(distance[1], 1.0);
  }
}

}  // namespace
