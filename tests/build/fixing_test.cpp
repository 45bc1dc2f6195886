// Side-chain fixing on 1ubq: the order and sum of a range run, selected
// residues only on the whole layer, better contacts than rotamer 0, the
// allowed rotamers of the exhaustive search beyond the 32nd, its limit of
// ten side chains and the selection and settings it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/under_sanitizer.h"
#include "support_build.h"

namespace {

std::vector<int> gTreated;
int RecordTreated() {
  gTreated.push_back(gMutationGroup);
  return -1;
}

TEST(Fixing, RangeRunWorksFromBothEndsInwardAndSumsTheScores) {
  LoadUbiquitin();
  const int first = GroupOf(11), last = GroupOf(15);  // K T I T L
  gBuildHooks.FitRotamerToDensity = RecordTreated;
  gTreated.clear();
  FixSideChainsQuick(0, first, last + 1, false);
  EXPECT_EQ(gTreated, (std::vector<int>{first, last, first + 1, last - 1, first + 2}));
  const int16_t sum = gLoopClashScore;

  // The same steps by hand, in that order, give the same sum.
  LoadUbiquitin();
  int16_t expected = 0;
  for (int g : {first, last, first + 1, last - 1, first + 2}) {
    gMutationLayer = 0;
    gMutationGroup = g;
    SelectRotamerRange(gLayer[0].groups[g]->code, gLayer[0].groups[g]->flags);
    gRotamerIndex = ChooseBestRotamer();
    expected = static_cast<int16_t>(expected + ApplyRotamer());
  }
  EXPECT_EQ(sum, expected);
  EXPECT_FALSE(gMutationActive);
}

TEST(Fixing, WholeLayerTouchesOnlySelectedAminoAcids) {
  LoadUbiquitin();
  const int lys = GroupOf(48), gly = GroupOf(47), other = GroupOf(63);
  SelectOnly(0, {lys, gly});
  const auto before = HeavyAtoms(0, other), glycine = HeavyAtoms(0, gly), lysine = HeavyAtoms(0, lys);
  FixSideChainsQuick(0, 0, gLayer[0].groupCount(), true);
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, other)), 0.0);
  EXPECT_EQ(MaxDeviation(glycine, HeavyAtoms(0, gly)), 0.0);
  const auto fixedLysine = HeavyAtoms(0, lys);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(Distance(lysine[a], fixedLysine[a]), 0.0);
  EXPECT_TRUE(gLayer[0].groups[lys]->flags & kGroupSelected);
  EXPECT_TRUE(gLayer[0].groups[gly]->flags & kGroupSelected);
  EXPECT_FALSE(gLayer[0].groups[other]->flags & kGroupSelected);
  EXPECT_FALSE(gMutationActive);
}

// Contact score of every amino acid and the number of side-chain atoms
// closer than 2.2 A to an atom of another group.
struct Contacts {
  int score = 0;
  int close = 0;
};
Contacts MeasureContacts() {
  Contacts c;
  const LayerRecord& L = gLayer[0];
  std::vector<uint32_t> everyone;
  for (int k = 0; k < L.groupCount(); ++k) everyone.push_back(static_cast<uint32_t>(k));
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.code < 'A' || G.code > 'Y' || G.atomCount <= 4) continue;
    c.score += ScoreGroupContacts(0, g, everyone, false);
    for (int a = 4; a < G.atomCount; ++a)
      for (int k = 0; k < L.groupCount(); ++k) {
        if (k == g) continue;
        const GroupRecord& K = *L.groups[k];
        for (int b = 0; b < K.atomCount; ++b)
          if (Distance(Point3(G.atom(a)), Point3(K.atom(b))) < 2.2) ++c.close;
      }
  }
  return c;
}

TEST(Fixing, QuickFixingBeatsRotamerZeroEverywhere) {
  LoadUbiquitin();
  const LayerRecord& L = gLayer[0];
  std::vector<int> all;
  for (int g = 0; g < L.groupCount(); ++g) all.push_back(g);
  for (int g : all) {
    const GroupRecord& G = *L.groups[g];
    if (G.code < 'A' || G.code > 'Y' || G.code == 'G' || G.atomCount <= 4) continue;
    gMutationLayer = 0;
    gMutationGroup = g;
    SelectRotamerRange(G.code, G.flags);
    gRotamerIndex = 0;
    ApplyRotamer();
  }
  const Contacts zero = MeasureContacts();
  SelectOnly(0, all);
  FixSideChainsQuick(0, 0, L.groupCount(), false);
  const Contacts fixed = MeasureContacts();
  EXPECT_LT(fixed.score, zero.score);
  EXPECT_LT(fixed.close, zero.close);
}

// A water of one oxygen appended to layer 0 at p.
void AddWater(const Point3& p) {
  LayerRecord& L = gLayer[0];
  GroupRecord& w = AppendGroup(L);
  InitGroupHeader(w, 1, 0, 'W', "HOH", "900", kHetCode, 0);
  ResizeGroupAtoms(w, L.atomInfos.back(), 1, 0);
  StorePoint(w.atom(0), p);
}

TEST(Fixing, RotamersBeyondTheThirtySecondHaveTheirOwnVerdict) {
  LoadUbiquitin();
  int lys = -1;
  for (int n : {48, 63, 6, 11, 27, 29, 33})
    if (LookupRotamerRange('K', gLayer[0].groups[GroupOf(n)]->flags).count > 40) {
      lys = GroupOf(n);
      break;
    }
  ASSERT_GE(lys, 0) << "no lysine with more than 33 rotamers";
  // Two waters on the NZ and CE (atoms 8 and 7) of a rotamer k beyond the
  // 32nd, clear of rotamer k - 32, which a 32-bit mask would confuse with it.
  gMutationLayer = 0;
  gMutationGroup = lys;
  int k = 32;
  Point3 nz, ce;
  const int count = static_cast<int>(LookupRotamerRange('K', gLayer[0].groups[lys]->flags).count);
  for (; k < count; ++k) {
    gMutationActive = 0;
    MutateGroup(0, k);
    nz = Point3(gLayer[0].groups[lys]->atom(8));
    ce = Point3(gLayer[0].groups[lys]->atom(7));
    gMutationActive = 0;
    MutateGroup(0, k - 32);
    bool clear = true;
    for (int a = 4; a < 9; ++a)
      clear = clear && Distance(Point3(gLayer[0].groups[lys]->atom(a)), nz) > 3.0 &&
              Distance(Point3(gLayer[0].groups[lys]->atom(a)), ce) > 3.0;
    if (clear) break;
  }
  ASSERT_LT(k, count) << "no rotamer beyond the 32nd clear of its alias";
  gMutationActive = 0;
  AddWater(nz + Point3(0.3, 0, 0));
  AddWater(ce + Point3(0, 0.3, 0));
  MutateGroup(0, k - 32);
  gMutationActive = 0;
  ASSERT_LE(CountSideChainClashes(0, lys, 0, gLayer[0].groupCount()), 1);
  const std::vector<bool> allowed = AllowedRotamers(0, lys);
  ASSERT_EQ(allowed.size(), static_cast<size_t>(count));
  EXPECT_TRUE(allowed[k - 32]);
  EXPECT_FALSE(allowed[k]);
}

TEST(Fixing, ExhaustiveSearchTakesTenSideChainsAndRefusesEleven) {
  LoadUbiquitin();
  std::vector<int> chains;
  for (int n : {1, 3, 5, 7, 9, 12, 13, 14, 15, 17, 20}) chains.push_back(GroupOf(n));
  SelectOnly(0, chains);
  const auto before = HeavyAtoms(0, chains[0]);
  FixSideChainsExhaustive(0);
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Too many simultaneously selected sidechains. Max =   (10)");
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, chains[0])), 0.0);

  // Ten: the search runs with the progress box up from the start (its first
  // report before any combination). A cancel there leaves every side chain
  // as it was; a cancel during the enumeration keeps the best so far.
  const int numbers[] = {1, 3, 5, 7, 9, 12, 13, 14, 15, 17};
  for (const long cancelAt : {0L, 3L}) {
    SCOPED_TRACE(cancelAt);
    LoadUbiquitin();
    chains.clear();
    for (int n : numbers) chains.push_back(GroupOf(n));
    SelectOnly(0, chains);
    std::vector<std::vector<Point3>> start;
    for (int g : chains) start.push_back(HeavyAtoms(0, g));
    gProgressFirstReport = 2.0;  // the search's own box does not wait for it
    gProgressInterval = 0;
    int reports = 0;
    long firstDone = -1;
    AlertPresenter presenter;
    presenter.progress = [&](int message, long, long done) {
      EXPECT_EQ(message, 27);
      if (++reports == 1) firstDone = done;
      return done >= cancelAt ? 1 : 0;
    };
    SetAlertPresenter(presenter);
    gNeighborAction = 0;
    const double disulfide = gDisulfideDistSq;
    FixSideChainsExhaustive(0);
    SetAlertPresenter({});
    gProgressFirstReport = 2.0;
    gProgressInterval = 0.5;
    EXPECT_EQ(firstDone, 0);
    EXPECT_GT(gExhaustiveCombinations, 1u);
    EXPECT_EQ(gExhaustiveEvaluated, static_cast<uint64_t>(cancelAt));
    if (cancelAt == 0) {
      EXPECT_EQ(reports, 1);
      for (size_t k = 0; k < chains.size(); ++k)
        EXPECT_EQ(MaxDeviation(start[k], HeavyAtoms(0, GroupOf(numbers[k]))), 0.0) << numbers[k];
    }
    EXPECT_FALSE(gMutationActive);
    EXPECT_EQ(gDisulfideDistSq, disulfide);
    chains.clear();
    for (int n : numbers) chains.push_back(GroupOf(n));
    for (int g = 0; g < gLayer[0].groupCount(); ++g)
      EXPECT_EQ((gLayer[0].groups[g]->flags & kGroupSelected) != 0,
                std::find(chains.begin(), chains.end(), g) != chains.end());
  }
  EXPECT_EQ(gNeighborRadius, gNonBondedCutoff);
  EXPECT_EQ(gNeighborAction, 2);
  EXPECT_EQ(gNeighborAllLayers, 0);
}


// The exhaustive search by sums of rotamer and rotamer-pair energies against
// the search recomputing every side chain for every combination, on sets of
// neighbouring residues of 1ubq (core, polar hydrogens that the search
// places with each rotamer: Ser, Thr, Tyr, Lys, Gln, His): the same rotamers
// (the same atoms) and the same lowest energy within 1e-6 kJ/mol.
struct SumsCase {
  std::vector<int> residues;
};

class ExhaustiveSums : public ::testing::TestWithParam<SumsCase> {
 protected:
  void SetUp() override {
    savedBase_ = gBaseDir;
    savedTemp_ = gTempDir;
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = ::testing::TempDir();  // the error lists of the waters
    FreeForceField();
  }
  void TearDown() override {
    FreeForceField();
    gBaseDir = savedBase_;
    gTempDir = savedTemp_;
  }
  std::string savedBase_, savedTemp_;
};

struct SearchResult {
  std::vector<std::vector<Point3>> atoms;
  double lowest = 0;
  uint64_t evaluated = 0;
};

SearchResult RunSearch(const std::vector<int>& residues, void (*search)(int)) {
  LoadUbiquitin();
  std::vector<int> groups;
  for (int n : residues) groups.push_back(GroupOf(n));
  SelectOnly(0, groups);
  if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(0);
  PlaceForceFieldHydrogens(0);
  search(0);
  SearchResult r;
  for (int g : groups) r.atoms.push_back(HeavyAtoms(0, g));
  r.lowest = gExhaustiveLowest;
  r.evaluated = gExhaustiveEvaluated;
  return r;
}

TEST_P(ExhaustiveSums, PicksTheCombinationOfTheWholeRecompute) {
  const std::vector<int>& residues = GetParam().residues;
  const SearchResult old = RunSearch(residues, FixSideChainsExhaustiveByRecompute);
  const SearchResult sums = RunSearch(residues, FixSideChainsExhaustive);
  EXPECT_GT(old.evaluated, 20u);
  EXPECT_EQ(sums.evaluated, old.evaluated);
  EXPECT_NE(old.lowest, 0.0);
  EXPECT_NEAR(sums.lowest, old.lowest, 1e-6);
  ASSERT_EQ(sums.atoms.size(), old.atoms.size());
  for (size_t k = 0; k < old.atoms.size(); ++k)
    EXPECT_EQ(MaxDeviation(old.atoms[k], sums.atoms[k]), 0.0) << "residue " << residues[k];
}

// The last two sets take the recompute 40 s each under the sanitizers and
// go through the same code as the others: they run in the optimised build.
std::vector<SumsCase> ExhaustiveSumsCases() {
  std::vector<SumsCase> cases = {SumsCase{{26, 30, 43}}, SumsCase{{5, 13, 67}}, SumsCase{{3, 15, 17}},
                                 SumsCase{{7, 9, 11, 12, 14}}, SumsCase{{59, 61, 65, 68}}};
  if (!kAddressSanitizer) {
    cases.push_back(SumsCase{{1, 3, 15, 17, 26}});
    cases.push_back(SumsCase{{49, 72, 73}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CoreResidues, ExhaustiveSums, ::testing::ValuesIn(ExhaustiveSumsCases()));

// When the force field cannot give every side chain an energy the contact
// score ranks the combinations: without the parameter files, and with them
// when a searched residue (Leu 43, Leu 67) has no topology. Both searches
// agree, the lowest total is a whole negative contact score, and the two
// ways give the same side chains. Without the files the search tells of the
// missing file once, not at every energy.
TEST(Fixing, WithoutAForceFieldTheContactsRankTheCombinations) {
  for (const std::vector<int>& residues : {std::vector<int>{26, 30, 43}, std::vector<int>{5, 13, 67}}) {
    SCOPED_TRACE(::testing::PrintToString(residues));
    std::vector<SearchResult> byContacts;
    for (const char* missing : {"", "LEU.tpl"}) {
      SCOPED_TRACE(*missing ? "no topology for leucine" : "no parameter files");
      NoForceField none(missing);
      const SearchResult old = RunSearch(residues, FixSideChainsExhaustiveByRecompute);
      const SearchResult sums = RunSearch(residues, FixSideChainsExhaustive);
      if (!*missing) {
        int told = 0;  // the alerts since the second search's load
        for (const auto& alert : AlertLog()) told += alert.text == "Cannot open file nonbonds.prm";
        EXPECT_EQ(told, 1);
      }
      EXPECT_GT(old.evaluated, 20u);
      EXPECT_EQ(sums.evaluated, old.evaluated);
      EXPECT_EQ(old.lowest, std::round(old.lowest));
      EXPECT_LT(old.lowest, 0.0);  // H-bonds found: no flat zero
      EXPECT_EQ(sums.lowest, old.lowest);
      for (size_t k = 0; k < old.atoms.size(); ++k)
        EXPECT_EQ(MaxDeviation(old.atoms[k], sums.atoms[k]), 0.0) << "residue " << residues[k];
      byContacts.push_back(sums);
    }
    EXPECT_EQ(byContacts[1].lowest, byContacts[0].lowest);
    for (size_t k = 0; k < residues.size(); ++k)
      EXPECT_EQ(MaxDeviation(byContacts[0].atoms[k], byContacts[1].atoms[k]), 0.0) << "residue " << residues[k];
  }
}

}  // namespace
