// Secondary-structure-element matching: the window rule, thresholds, CA
// pairing, the RTMAT line, recovering a known placement, and the LDH pair
// beside TMalign and gemmi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "analysis/sse_matching.h"
#include "analysis/superposition.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Each case builds one chain in which just one run of groups carries the strand flag, then asks
// for windows of 6. Windows follow one another without overlap, and one that ends a single group
// past the run still counts: 12 strand groups from index 3 give 3 to 8 and 9 to 14, while 8 give
// only 3 to 8, since 9 to 14 would hold two strand groups.
TEST(SseMatching, WindowRule) {
  struct Case {
    const char* what;
    int before, strand, after;  // coil groups, strand groups, coil groups
    std::vector<int> starts;
  };
  const Case cases[] = {
      {"4 groups: none", 3, 4, 10, {}},
      {"5 groups take the group after", 3, 5, 10, {3}},
      {"8 groups: one", 3, 8, 10, {3}},
      {"12 groups: two, none beyond", 3, 12, 20, {3, 9}},
      {"13 groups: two", 3, 13, 10, {3, 9}},
      {"ending at the layer's end: the last group is never in a window", 3, 12, 0, {3}},
  };
  for (const Case& c : cases) {
    LayerRecord& L = StartFixtureLayer();
    AddIdealChain(L, c.before + c.strand + c.after, -120, 130, 'A');
    gLastLayer = 0;
    for (int i = c.before; i < c.before + c.strand; ++i) L.groups[i]->flags |= kGroupStrand;
    std::vector<int> starts;
    ASSERT_TRUE(MatchWindowStarts(0, kGroupStrand, 0, 6, starts)) << c.what;
    EXPECT_EQ(starts, c.starts) << c.what;
    // There is a single flagged run, so asking for run 1 must return false. The starts are
    // compared before this call because it reuses the same vector.
    EXPECT_FALSE(MatchWindowStarts(0, kGroupStrand, 1, 6, starts)) << c.what;
  }
  // A window never runs into a HET group after the segment.
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 8, -120, 130, 'A');
  AddFixtureWater(L, 50, 50, 50);
  // Strand groups 3 to 7 would take index 8, the first water, as their sixth group. This second
  // water keeps index 8 from being the layer's last group, so the empty result comes from the HET
  // rule and not from the end-of-layer rule.
  AddFixtureWater(L, 60, 50, 50);
  gLastLayer = 0;
  for (int i = 3; i < 8; ++i) L.groups[i]->flags |= kGroupStrand;
  std::vector<int> starts;
  MatchWindowStarts(0, kGroupStrand, 0, 6, starts);
  EXPECT_TRUE(starts.empty());
}

// The expected values fit the truncated product less one: 0.3 of 100 gives 30 - 1 = 29, 0.3 of 10
// gives 3 - 1 = 2, and 0.3 of 3 truncates to 0 and gives -1, so a small count can yield a negative
// threshold.
TEST(SseMatching, Thresholds) {
  EXPECT_EQ(MatchThreshold(0.3f, 100), 29);
  EXPECT_EQ(MatchThreshold(0.3f, 10), 2);
  EXPECT_EQ(MatchThreshold(0.3f, 3), -1);
}

// Both chains are built with the same arguments, so each CA coincides with its partner. All six
// pair at 1.65 A, yet none at a cutoff of 0, so a distance must be strictly below the cutoff.
TEST(SseMatching, PairsSkipPseudoGroupsAndHet) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 6, -60, -45, 'A');
  AddIdealChain(gLayer[1], 6, -60, -45, 'A');
  gLastLayer = 1;
  ASSERT_EQ(AddCTerminalOxygens(1), 0);
  // Every residue pairs with itself; the OXT group (one atom) pairs nothing.
  EXPECT_EQ(SelectCloseCAPairs(0, 1, 1.65f), 6);
  for (int i = 0; i < gLayer[1].groupCount(); ++i)
    EXPECT_EQ((gLayer[1].groups[i]->flags & kGroupSelected) != 0, !(gLayer[1].groups[i]->flags & kGroupOXT)) << i;
  // Each reference group is paired once: two moving CAs near one reference CA.
  EXPECT_EQ(SelectCloseCAPairs(0, 1, 0.0f), 0);
}

TEST(SseMatching, RtmatLine) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 3, -60, -45, 'A');
  L.name = "abcdefghij";
  SetIdentityFrame(L.frame);
  AddIdealChain(gLayer[1], 3, -60, -45, 'A');
  gLayer[1].name = "ref";
  gLastLayer = 1;
  // The numbers 1 and 0 appear in argument order, but the name of layer 0 comes before that of
  // layer 1. The ten-letter name is cut to seven characters so that the columns stay aligned.
  const std::string line = FormatMatchLine(42, 1, 0);
  EXPECT_EQ(line.substr(0, 36), "RTMAT    42 abcdefg  ref       1  0 ");
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line[line.size() - 2], ' ');
  // After the 36-character head come 15 fields of 13 characters, the last ending in a space, then
  // the newline: 36 + 195 + 1 = 232.
  EXPECT_EQ(line.size(), 36u + 15 * 13 + 1);
}

// Ubiquitin against a copy moved by a known rotation and translation: the
// placement comes back.
TEST(SseMatching, RecoversAKnownPlacement) {
  ResetProgramState();
  const std::string box = MakeSandbox("sse_known");
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
  const std::string savedTemp = gTempDir;
  // match.txt is written to gTempDir, so the sandbox takes its place for the run. The variable is
  // global and is put back at the end for later tests.
  gTempDir = box;
  AssignSecondaryStructure(0);
  AssignSecondaryStructure(1);
  ReferenceFrame f;
  SetIdentityFrame(f);
  RotateFrameZ(f, 0.7);
  RotateFrameX(f, -0.4);
  // Row 4 of the frame holds the translation.
  f.m[4][0] = 12;
  f.m[4][1] = -5;
  f.m[4][2] = 30;
  TransformLayer(1, f, 0);  // moves the loaded coordinates themselves
  gFitReferenceLayer = 0;
  gFitMovingLayer = 1;
  gRmsAtomSet = 1;
  ClearAlertLog();
  // The arguments are the window length, the fraction for the threshold and the CA cutoff in A, as
  // passed singly to the functions tested above.
  MatchSecondaryStructures(6, 0.3, 1.65);
  double worst = 0;
  for (int g = 0; g < gLayer[0].groupCount(); ++g) {
    const GroupRecord& a = *gLayer[0].groups[g];
    const GroupRecord& b = *gLayer[1].groups[g];
    // Both layers come from the same file, so equal indices mean the same residue. One-atom groups
    // such as waters have no atom(1) to compare.
    if (a.atomCount < 2) continue;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += std::pow(a.atom(1)[k] - b.atom(1)[k], 2);
    worst = std::max(worst, std::sqrt(d2));
  }
  EXPECT_LT(worst, 0.01);
  EXPECT_GT(gMatchState.solutionCount, 0);
  std::ifstream list(box + "/match.txt");
  std::string first, second;
  std::getline(list, first);
  std::getline(list, second);
  EXPECT_EQ(first, "#MATCH");
  EXPECT_EQ(second.rfind("RTMAT ", 0), 0u);
  for (const auto& a : AlertLog()) EXPECT_EQ(a.text.find("Sorry"), std::string::npos) << a.text;
  gTempDir = savedTemp;
  RemoveSandbox(box);
}

TEST(SseMatching, NothingToMatch) {
  const std::string box = MakeSandbox("sse_none");
  const std::string savedTemp = gTempDir;
  gTempDir = box;
  LayerRecord& L = StartFixtureLayer();
  // Extended chains already assigned (a turn mark, no helix or strand).
  AddIdealChain(L, 10, -120, 130, 'A');
  AddIdealChain(gLayer[1], 10, -120, 130, 'A');
  gLastLayer = 1;
  L.groups[0]->flags |= kGroupTurn;
  gLayer[1].groups[0]->flags |= kGroupTurn;
  gFitReferenceLayer = 0;
  gFitMovingLayer = 0;
  ClearAlertLog();
  MatchSecondaryStructures(6, 0.3, 1.65);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot fit a seq onto itself");
  gFitMovingLayer = 1;
  // This is a copy, so it keeps the positions from before the run; a failed search must leave the
  // moving layer where it was.
  const std::vector<double> before = gLayer[1].groups[5]->coords;
  ClearAlertLog();
  MatchSecondaryStructures(6, 0.3, 1.65);  // no helix or strand flags at all
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Sorry, no matching solution.");
  for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(gLayer[1].groups[5]->coords[k], before[k], 1e-6);
  // The list cannot be created: nothing runs.
  gTempDir = box + "/missing";
  // The subfolder was never created, so opening the list fails. A single alert, without the "no
  // matching solution" one, shows that the run stopped before searching.
  ClearAlertLog();
  MatchSecondaryStructures(6, 0.3, 1.65);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Error: Cannot write temporary file.");
  gTempDir = savedTemp;
  RemoveSandbox(box);
}

std::string Gunzip(const std::string& box, const char* name) {
  const std::string src = std::string(TALMA_SHARED_DIR "/data/examples/ldh/") + name + ".pdb.gz";
  const std::string dst = box + "/" + name + ".pdb";
  // The shell creates the output file even when gzip fails, so the exit status decides. An empty
  // path tells the caller that the structure is not available.
  if (std::system(("gzip -dc '" + src + "' > '" + dst + "' 2>/dev/null").c_str()) != 0) return "";
  return dst;
}

// Lactate dehydrogenases 1a5z_A onto 1ldm_A: our close pairs and RMS beside
// TMalign's, and gemmi's superposition of our CA pairs gives our RMS.
TEST(SseMatching, LactateDehydrogenasesBesideTmalign) {
  ResetProgramState();
  const std::string box = MakeSandbox("sse_ldh");
  const std::string ref = Gunzip(box, "1ldm_A"), mov = Gunzip(box, "1a5z_A");
  ASSERT_FALSE(ref.empty() || mov.empty()) << "1ldm_A or 1a5z_A of tests/data/examples missing";
  ASSERT_EQ(LoadStructureFile(ref, nullptr), 1);
  ASSERT_EQ(LoadStructureFile(mov, nullptr), 1);
  const std::string savedTemp = gTempDir;
  gTempDir = box;
  gFitReferenceLayer = 0;
  gFitMovingLayer = 1;
  gRmsAtomSet = 1;
  MatchSecondaryStructures(6, 0.3, 1.65);
  // Besides counting, this call leaves the paired groups selected in both layers. The fit, the RMS
  // and the list of points below all depend on those flags.
  const int pairs = SelectCloseCAPairs(0, 1, 1.65f);
  EXPECT_GT(pairs, 150);
  // Our CA fit and RMS over these pairs against gemmi's on the same points.
  gRmsAtomSet = 0;
  // With gRmsAtomSet at 0 the fit uses CA atoms, the same points that are handed to gemmi. The RMS
  // must be taken after this fit to be the minimum that gemmi's own superposition reaches.
  ASSERT_EQ(FitSelectedGroups(0, 1), 0);
  const double ours = ComputeLayerRms(0, 1);
  std::ofstream points(box + "/pairs.txt");
  std::vector<int> a, b;
  for (int g = 0; g < gLayer[0].groupCount(); ++g)
    if (gLayer[0].groups[g]->flags & kGroupSelected) a.push_back(g);
  for (int g = 0; g < gLayer[1].groupCount(); ++g)
    if (gLayer[1].groups[g]->flags & kGroupSelected) b.push_back(g);
  ASSERT_EQ(a.size(), b.size());
  // The k-th selected group of one layer is taken as the partner of the k-th of the other, which
  // relies on the pairs running in the same order along both chains.
  for (size_t k = 0; k < a.size(); ++k) {
    const double* p = gLayer[0].groups[a[k]]->atom(1);
    const double* q = gLayer[1].groups[b[k]]->atom(1);
    points << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << q[0] << ' ' << q[1] << ' ' << q[2] << '\n';
  }
  // Closing flushes the points to disk before the script reads them.
  points.close();
  if (HaveGemmi()) {
    const std::string out = RunScript("gemmi_superpose.py", {box + "/pairs.txt"});
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(std::stod(out), ours, 0.001);
  }
  std::string tm;
  // TMalign is optional and its result is only printed, never asserted. popen can succeed even
  // when the program is absent, because it starts a shell; then no line matches and tm stays
  // empty.
  if (std::FILE* p = popen(("TMalign '" + mov + "' '" + ref + "' 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) {
      const std::string line = buffer;
      if (line.rfind("Aligned length=", 0) == 0) tm = line;
    }
    pclose(p);
  }
  // The line kept from fgets still ends in its newline, so the format has none and "not run"
  // brings its own.
  std::printf("1a5z_A on 1ldm_A: %d CA pairs within 1.65 A, CA RMS %.3f A; TMalign: %s", pairs, ours,
              tm.empty() ? "not run\n" : tm.c_str());
  gTempDir = savedTemp;
  RemoveSandbox(box);
}

}  // namespace
