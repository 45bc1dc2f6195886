// The automatic choice among loop candidates on 1ubq: candidates from the
// phi/psi search's array, long loops, which candidates are evaluated and
// chosen, the all-bad outcome, and the side-chain refit beside a pending
// mutation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <filesystem>
#include <sstream>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/ligation.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/paths.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_build.h"

namespace fs = std::filesystem;

namespace {

constexpr int kN = 0, kCA = 1, kC = 2;

Point3 Atom(int group, int atom) { return Point3(gLayer[0].groups[group]->atom(atom)); }

// Difference of two angles in degrees, folded into [0, 180].
double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// The largest gap between the loop's phi/psi and the library pairs the
// candidate names. The last position's psi ends on the fixed second anchor,
// so only the closure scores speak of it.
double WorstTorsionGap(const LigationCandidate& c) {
  double worst = 0;
  for (int i = 0; i < gLoopLength; ++i) {
    const int g = gLoopStart + i;
    const PhiPsiPairs& pairs = gPhiPsiLibrary[gLayer[0].groups[g]->code - 'A'];
    if (g > 0)
      worst = std::max(worst, AngleGap(ComputeDihedral(Atom(g - 1, kC), Atom(g, kN), Atom(g, kCA), Atom(g, kC)),
                                       pairs.phi[c.indices[i]]));
    if (i + 1 < gLoopLength)
      worst = std::max(worst, AngleGap(ComputeDihedral(Atom(g, kN), Atom(g, kCA), Atom(g, kC), Atom(g + 1, kN)),
                                       pairs.psi[c.indices[i]]));
  }
  return worst;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The candidate the choice must take: accepted, lowest energy below
// count x 1000, the first of equals.
int ExpectedChoice(const std::vector<LigationCandidate>& c, int count, int step) {
  double limit = count * 1000.0;
  int choice = -1;
  for (size_t k = 0; k < c.size(); k += step)
    if (c[k].accepted && c[k].energy < limit) {
      choice = static_cast<int>(k);
      limit = c[k].energy;
    }
  return choice;
}

class Ligation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestOutputDir() + "/ligation_" + std::to_string(::getpid());
    fs::create_directories(dir_);
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_;
    FreeForceField();
  }
  void TearDown() override {
    FreeForceField();
    fs::remove_all(dir_);
    gTempDir.clear();
  }
  // The search's candidates for the T7..K11 gap (L8-T9-G10 turn).
  std::vector<LigationCandidate> Search() {
    a_ = GroupOf(7);
    b_ = GroupOf(11);
    std::vector<LoopCandidate> found;
    EXPECT_EQ(BuildLoopsByPhiPsi(0, a_, b_ - a_, &found), 0);
    return LigationCandidatesFromSearch(found);
  }
  std::string dir_;
  int a_ = 0, b_ = 0;
};

// The N-terminal pseudo-group the energy's preparation adds: one group
// before the chain, which moves every index by one.
void AddTerminalGroup(int layer) {
  LayerRecord& L = gLayer[layer];
  if (L.groups[0]->flags & kGroupHHT) return;
  auto g = std::make_unique<GroupRecord>();
  std::vector<AtomInfo> infos;
  g->flags = kGroupHHT;
  std::memcpy(g->resName, "HHT", 4);
  g->code = 'X';
  g->chain = L.groups[0]->chain;
  ResizeGroupAtoms(*g, infos, 1, 0);
  StorePoint(g->atom(0), Point3(L.groups[0]->atom(0)) + Point3(1, 0, 0));
  InsertGroup(L, 0, std::move(g), std::move(infos));
}

TEST_F(Ligation, ChoosesTheLowestEnergyAmongTheSearchsCandidates) {
  gBuildHooks.AddNTerminalHydrogens = AddTerminalGroup;
  std::vector<LigationCandidate> candidates = Search();
  ASSERT_GT(candidates.size(), 1u);
  ASSERT_LE(candidates.size(), 100u);
  int first = a_ + 1;
  const int count = b_ - a_ - 1;
  testing::internal::CaptureStdout();
  const int result = SelectLigatedLoop(0, first, count, candidates);
  // The segment and the loop state follow their groups past the new one.
  ASSERT_TRUE(gLayer[0].groups[0]->flags & kGroupHHT);
  EXPECT_EQ(gLoopStart, a_ + 1);
  a_ = GroupOf(7);
  b_ = GroupOf(11);
  first = a_ + 1;
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 0) << out;

  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), candidates.size() + 3);
  char expected[64];
  std::snprintf(expected, sizeof expected, "ZerabelII:  Number of Ligations found: %d", int(candidates.size()));
  EXPECT_EQ(lines[0], expected);
  int fitted = 0;
  for (const LigationCandidate& c : candidates) {
    if (c.sideChainScore > 2) {
      EXPECT_FALSE(c.accepted);
      EXPECT_EQ(c.energy, kUnfittedLigationEnergy);
    } else {
      ++fitted;
      EXPECT_TRUE(std::isfinite(c.energy));
      EXPECT_NE(c.energy, 0.0f);  // the force field's energy, not a stand-in
    }
  }
  EXPECT_GT(fitted, 0);
  const int choice = ExpectedChoice(candidates, count, 1);
  ASSERT_GE(choice, 0);
  std::snprintf(expected, sizeof expected, "ZerabelII: ACCEPTING loop %4d:", choice);
  EXPECT_EQ(lines[lines.size() - 2].rfind(expected, 0), 0u) << lines[lines.size() - 2];

  // The layer holds the chosen candidate (built again when it was not the
  // last one), its segment without B-factors.
  EXPECT_LT(WorstTorsionGap(candidates[choice]), 1e-6);
  for (int g = first; g < first + count; ++g)
    for (const AtomInfo& info : gLayer[0].atomInfos[g]) EXPECT_EQ(info.bfactor, kNoBFactor);
  EXPECT_NE(gLayer[0].atomInfos[b_][0].bfactor, kNoBFactor);
  EXPECT_TRUE(gLayer[0].groups[first]->flags & kGroupNeighborMark);
}

TEST_F(Ligation, LongLoopsUseEveryPositionsIndex) {
  // A 16-position gap: positions beyond the twelfth take their own pairs.
  SetDefaultPhiPsiLibrary();
  gLoopSearchLayer = 0;
  gLoopStart = GroupOf(20);
  gLoopLength = 16;
  LigationCandidate c;
  for (int i = 0; i < gLoopLength; ++i)
    c.indices[i] = static_cast<uint16_t>((i * 3) % gPhiPsiLibrary[gLayer[0].groups[gLoopStart + i]->code - 'A'].count);
  c.sideChainScore = 1e30f;  // scores are fields of their own
  c.energy = -1e30f;
  ASSERT_TRUE(ApplyLigationCandidate(c));
  EXPECT_LT(WorstTorsionGap(c), 1e-6);

  // An index the letter does not have changes nothing.
  const std::vector<Point3> before = HeavyAtoms(0, gLoopStart + 15);
  c.indices[15] = 99;
  EXPECT_FALSE(ApplyLigationCandidate(c));
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, gLoopStart + 15)), 0.0);
  gLoopLength = 21;
  EXPECT_FALSE(ApplyLigationCandidate(c));
}

// Over a hundred candidates only the even-numbered ones are evaluated, and
// the real energies of the T7..K11 gap's candidates rank them: the search
// finds one whose side chains fit but whose energy is far too high (over
// 10000 kJ/mol), and fitting ones of low and of middling energy (under 100
// and near 900). The candidates at odd numbers are the ones that would win
// were they evaluated.
TEST_F(Ligation, OverAHundredEveryOtherIsEvaluated) {
  std::vector<LigationCandidate> found = Search();
  ASSERT_FALSE(found.empty());
  const int first = a_ + 1, count = b_ - a_ - 1;
  testing::internal::CaptureStdout();
  SelectLigatedLoop(0, first, count, found);
  testing::internal::GetCapturedStdout();
  int low = -1, middle = -1, high = -1;
  for (int k = 0; k < static_cast<int>(found.size()); ++k) {
    const LigationCandidate& c = found[k];
    if (c.sideChainScore > 2) continue;
    if (c.energy >= 2000) high = k;
    else if (low < 0 || c.energy < found[low].energy) low = k;
  }
  for (int k = 0; k < static_cast<int>(found.size()); ++k)
    if (found[k].sideChainScore <= 2 && found[k].energy < 2000 && k != low &&
        (middle < 0 || found[k].energy > found[middle].energy))
      middle = k;
  ASSERT_TRUE(low >= 0 && middle >= 0 && high >= 0);
  ASSERT_GT(found[middle].energy - found[low].energy, 500.0f);

  constexpr float kNotEvaluated = -12345;
  struct Row {
    const char* why;
    int atZero, even, atHundred, odd;  // candidates at 0; 2 .. 98; 100; odd numbers
    bool forceField;
    int result, choice;
  } rows[] = {
      {"falling energies: the last evaluated", middle, middle, low, low, true, 0, 100},
      {"rising energies: the first, built again", low, middle, middle, low, true, 0, 0},
      {"all too high: none", high, high, high, low, true, 1, -1},
      {"no parameter files: every fit has energy 0, the first is taken", middle, middle, low, low, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    FreeForceField();
    std::optional<NoForceField> none;
    if (!r.forceField) none.emplace();
    std::vector<LigationCandidate> many;
    for (int k = 0; k < 101; ++k) {
      const int which = k % 2 ? r.odd : k == 0 ? r.atZero : k == 100 ? r.atHundred : r.even;
      many.push_back(LigationCandidate{found[which].indices});
    }
    for (LigationCandidate& c : many) {
      c.sideChainScore = -7;
      c.energy = kNotEvaluated;
    }
    gLoopSearchLayer = 0;  // the loop state of the gap
    gLoopStart = a_;
    gLoopLength = b_ - a_;
    LoadPhiPsiLibrary(gLoopLength);
    ClearAlertLog();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SelectLigatedLoop(0, first, count, many), r.result);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    int evaluated = 0;
    for (const std::string& line : lines) {
      int k = -1;
      if (std::sscanf(line.c_str(), "TALMA: loop %d:", &k) != 1) continue;
      EXPECT_EQ(k % 2, 0) << line;
      ++evaluated;
    }
    EXPECT_EQ(evaluated, 51);
    for (int k = 0; k < 101; ++k) {
      EXPECT_EQ(many[k].sideChainScore == -7, k % 2 == 1) << k;
      EXPECT_EQ(many[k].energy == kNotEvaluated, k % 2 == 1) << k;
      if (k % 2 == 0 && !r.forceField) {
        EXPECT_EQ(many[k].energy, 0.0f) << k;
      }
    }
    if (!r.forceField) {
      int missing = 0;  // told once, not at every candidate
      for (const auto& alert : AlertLog()) missing += alert.text == "Cannot open file nonbonds.prm";
      EXPECT_EQ(missing, 1);
    }
    if (r.result == 0) {
      char accepting[64];
      std::snprintf(accepting, sizeof accepting, "ZerabelII: ACCEPTING loop %4d:", r.choice);
      EXPECT_EQ(lines.at(lines.size() - 2).rfind(accepting, 0), 0u);
      EXPECT_EQ(gLoopsFound, 101);
      EXPECT_LT(WorstTorsionGap(many[r.choice]), 1e-6);
    } else {
      EXPECT_EQ(lines.back(), "ZerabelII: all loops are bad; continuing CSP with larger segment");
      EXPECT_EQ(gLoopsFound, 0);
      EXPECT_NE(gLayer[0].atomInfos[first][0].bfactor, kNoBFactor);
    }
  }
}

TEST_F(Ligation, RefitKeepsItsOwnBuffer) {
  // A mutation pending on K48; refitting L8 near it must leave Discard able
  // to put the lysine back exactly, on its own rotamer range.
  const int k48 = GroupOf(48), l8 = GroupOf(8);
  const std::vector<Point3> lysine = HeavyAtoms(0, k48);
  gMutationLayer = 0;
  gMutationGroup = k48;
  gMutationOldCode = 'K';
  gMutationActive = 0;
  MutateGroup('W', -1);
  ASSERT_TRUE(gMutationActive);
  const int index = gRotamerIndex, count = gRotamerCount;
  const uint32_t range = gRotamerFirst;

  const std::vector<Point3> leucine = HeavyAtoms(0, l8);
  gLayer[0].groups[l8]->flags |= kGroupRebuilt;
  RefitSideChainRotamer(0, l8, true);
  EXPECT_FALSE(gLayer[0].groups[l8]->flags & kGroupRebuilt);
  // The closest rotamer stays near the crystal side chain.
  EXPECT_LT(MaxDeviation(leucine, HeavyAtoms(0, l8)), 1.5);
  EXPECT_EQ(gRotamerIndex, index);
  EXPECT_EQ(gRotamerCount, count);
  EXPECT_EQ(gRotamerFirst, range);

  RevertMutation();
  EXPECT_LT(MaxDeviation(lysine, HeavyAtoms(0, k48)), 1e-9);

  // Without preference the side chain keeps the rotamer whose score is
  // returned; glycine takes nothing.
  const int score = RefitSideChainRotamer(0, l8, false);
  std::vector<uint32_t> partners;
  CollectContactPartners(0, l8, 0.0, partners);
  EXPECT_EQ(ScoreGroupContacts(0, l8, partners, false), score);
  EXPECT_EQ(RefitSideChainRotamer(0, GroupOf(10), false), 0);
}


}  // namespace
