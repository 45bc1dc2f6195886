// The Ramachandran zones, outlier selection, loop scores, plot mapping and
// the omega/phi/psi export (checked against gemmi on real structures).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/ramachandran.h"
#include "analysis/residue_torsions.h"
#include "analysis/support_analysis.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

TEST(Ramachandran, ZoneMembership) {
  struct Case {
    const char* what;
    double phi, psi;
    std::vector<int> inside;  // zones containing the point
  };
  const Case cases[] = {
      {"alpha helix", -60, -45, {1, 2}},
      {"beta strand", -60, 140, {0, 1}},
      {"bridge region: allowed only", -150, 0, {1}},
      {"left-handed helix", 60, 40, {3, 4}},
      {"vertex on the lower edge of zone 2", -70, -70, {1}},
      {"on the top edge (psi of vertex 0) of zone 0", -100, 180, {}},
      {"on the left edge of zone 1", -180, 100, {}},
      {"just inside the left edge of zone 1", -179, 100, {1}},
      {"fractions are cut toward zero", -59.9, -44.9, {1, 2}},
      {"below every zone", 100, -100, {}},
      {"wrapped corner zone 5", -100, -170, {5}},
      {"right edge zone 6", 176, 120, {6}},
  };
  const auto& zones = RamaZones();
  ASSERT_EQ(zones.size(), 7u);
  for (const Case& c : cases) {
    std::vector<int> got;
    for (int z = 0; z < 7; ++z)
      if (InsideRamaZone(zones[z], c.phi, c.psi)) got.push_back(z);
    EXPECT_EQ(got, c.inside) << c.what;
  }
  EXPECT_FALSE(IsRamaOutlier(-60, -45, kRamaCore));
  EXPECT_TRUE(IsRamaOutlier(-150, 0, kRamaCore));
  EXPECT_FALSE(IsRamaOutlier(-150, 0, kRamaAllowed));
}

TEST(Ramachandran, SelectsOutliersAndProlines) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 4, -60, -45, 'A');     // helix: inside core
  AddIdealChain(L, 3, 60, -120, 'A');     // far from any zone
  AddIdealChain(L, 3, -60, -45, 'P');     // prolines at -60: kept, but the first has no phi
  gLastLayer = 0;
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  CheckRamaZones(0, 0, kRamaCore, 1);
  std::string marks;
  for (auto& g : L.groups) marks += (g->flags & kGroupSelected) ? '1' : '0';
  // Chain ends have an undefined angle and are kept, except the proline
  // without a phi.
  EXPECT_EQ(marks, "0000" "010" "100");
}

TEST(Ramachandran, LoopScoresStayInTheLayer) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 6, 60, -120, 'A');
  gLastLayer = 0;
  // Groups 1..4 are scored; the fragment says group 2 was a glycine.
  RamaLoopScores s = ScoreLoopRamaZones(0, 0, 6, "AGAA");
  EXPECT_EQ(s.bad, 4);
  EXPECT_EQ(s.badGly, 1);
  // A loop running past the layer's end is cut to it (the last group has no
  // psi).
  s = ScoreLoopRamaZones(0, 3, 50, "");
  EXPECT_EQ(s.bad, 1);
}

TEST(Ramachandran, PlotMapping) {
  struct Case {
    double phi, psi;
    int width, height, x, y;
  };
  const Case cases[] = {
      {-180, 180, 220, 220, 40, 40}, {180, -180, 220, 220, 260, 260}, {0, 0, 220, 220, 150, 150},
      {-60, -45, 220, 220, 113, 177}, {-60, -45, 20, 20, 46, 52},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RamaX(c.phi, c.width), c.x);
    EXPECT_EQ(RamaY(c.psi, c.height), c.y);
  }
  double phi, psi;
  RamaAnglesAt(150, 150, 220, 220, phi, psi);
  EXPECT_DOUBLE_EQ(phi, 0);
  EXPECT_DOUBLE_EQ(psi, 0);
  RamaAnglesAt(-500, 9999, 220, 220, phi, psi);  // clamped onto the frame
  EXPECT_DOUBLE_EQ(phi, -180);
  EXPECT_DOUBLE_EQ(psi, -180);
  RamaAnglesAt(10, 10, 0, 0, phi, psi);  // a degenerate size divides by nothing
  EXPECT_TRUE(std::isfinite(phi) && std::isfinite(psi));
}

TEST(Ramachandran, PointBufferFollowsLayerAndSize) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 5, -60, -45, 'A');
  gLastLayer = 0;
  RamaPlotPoints p;
  ComputeRamaPlotPoints(0, 60, 60, p);  // below the minimum size: plotted as 100 x 100
  EXPECT_EQ(p.width, kRamaMinWindowSize - 2 * kRamaMargin);
  ASSERT_EQ(p.groupCount, 5);
  EXPECT_EQ(p.x[0], -1);  // no phi at the chain start
  EXPECT_GE(p.y[0], 0);
  EXPECT_EQ(p.y[4], -1);
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  std::string names;
  // Group 0 has no phi: never hit, even where its y lies.
  EXPECT_EQ(RamaGroupsAt(0, p, p.x[1], p.y[1], &names), 1);
  EXPECT_NE(names.find("ALA"), std::string::npos);
  EXPECT_EQ(RamaGroupsAt(0, p, 0, 0, &names), -1);
}

TEST(Ramachandran, WritesTheLayerItIsGiven) {
  const std::string box = MakeSandbox("rama_values");
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 4, -60, -45, 'A');
  L.name = "first";
  gLayer[1] = LayerRecord{};
  gLastLayer = 0;
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  gCurrentLayer = 5;  // another layer is current: the export measures layer 0
  const std::string path = box + "/values.txt";
  ASSERT_EQ(WritePhiPsiFile(0, path), 0);
  ASSERT_EQ(WritePhiPsiFile(0, path), 0);  // appends
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.rfind("first\tALA\t", 0), 0u) << line;
    EXPECT_NE(line.find("-60.000\t-45.000"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 4);  // residues 1 and 2 twice; the ends have no phi or psi
  ClearAlertLog();
  EXPECT_EQ(WritePhiPsiFile(0, box + "/no/such/dir/x.txt"), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot open file");
  RemoveSandbox(box);
}

// Our export against gemmi's angles on real structures: every residue both
// list must agree within 0.01 degrees.
TEST(Ramachandran, ValuesMatchGemmi) {
  ASSERT_TRUE(HaveGemmi()) << "python3-gemmi is not installed; ./test.sh installs it";
  const std::string box = MakeSandbox("rama_gemmi");
  for (const char* name : {"1ubq.pdb", "1A8O.pdb", "5cvz_final.pdb", "pdb1gdr.ent"}) {
    ResetProgramState();
    if (LoadSharedStructure(name) < 1) {
      std::printf("%s: not loaded (alpha carbons only: the loader refuses a Carbon Alpha trace)\n", name);
      continue;
    }
    for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
    gRamaIgnoreGly = gRamaIgnorePro = 0;
    const std::string ours = box + "/ours.txt";
    std::remove(ours.c_str());
    ASSERT_EQ(WritePhiPsiFile(0, ours), 0);
    const std::string theirs =
        RunScript("gemmi_phipsi.py", {std::string(TALMA_SHARED_DIR) + "/data/structures/" + name});
    ASSERT_FALSE(theirs.empty()) << name;
    std::map<std::string, std::vector<double>> expected;  // "index" -> omega, phi, psi
    std::istringstream t(theirs);
    std::string key;
    double o, f, s;
    while (t >> key >> o >> f >> s) expected[key] = {o, f, s};
    // Our lines follow the residue order; gemmi's keys are chain:number.
    std::ifstream in(ours);
    std::string line;
    int compared = 0, unmatched = 0;
    const LayerRecord& L = gLayer[0];
    int g = 0;
    while (std::getline(in, line)) {
      // Find the group this line belongs to: the next one with all three angles.
      double om = 0, ph = 0, ps = 0;
      for (; g < L.groupCount(); ++g) {
        GetPhiPsi(0, g, ph, ps);
        if (GetOmega(0, g, om) == 0 && ph < 999 && ps < 999) break;
      }
      ASSERT_LT(g, L.groupCount());
      const GroupRecord& G = *L.groups[g++];
      std::string number(G.resNumText);
      while (!number.empty() && number.back() == ' ') number.pop_back();
      if (G.insertionCode != ' ') number += G.insertionCode;
      auto it = expected.find(std::string(1, G.chain) + ":" + number);
      if (it == expected.end()) {
        ++unmatched;  // linked differently (gaps, altlocs): listed, not asserted
        continue;
      }
      std::vector<double> v;
      std::istringstream fields(line);
      std::string cell;
      for (int k = 0; std::getline(fields, cell, '\t'); ++k)
        if (k >= 3) v.push_back(std::stod(cell));
      ASSERT_EQ(v.size(), 3u);
      for (int k = 0; k < 3; ++k) {
        double d = std::fabs(v[k] - it->second[k]);
        d = std::min(d, 360 - d);
        EXPECT_LT(d, 0.01) << name << " " << it->first << " angle " << k;
      }
      ++compared;
    }
    EXPECT_GT(compared, 40) << name;
    std::printf("%s: %d residues within 0.01 deg of gemmi, %d listed only by us\n", name, compared, unmatched);
  }
  RemoveSandbox(box);
}

}  // namespace
