// Raw sequences loaded as backbone-only layers whose side chains the rotamer
// library rebuilds.
#include "model/sequence_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "support_loading.h"

namespace {

// The raw-sequence switch is a global that outlives the load, so it is raised for this one call
// and lowered before the layer count is returned.
int LoadSequence(const std::string& text) {
  gLoadAsRawSequence = 1;
  int n = LoadTestText(text, "seq.fasta");
  gLoadAsRawSequence = 0;
  return n;
}

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

TEST(SequenceReader, FastaBecomesAHelixOfLinkedResiduesWithRebuiltSideChains) {
  // Passing true keeps the rotamer library in memory, which the check below that no atom is left
  // unplaced depends on.
  ResetLoaderTestState(true);
  ASSERT_EQ(LoadSequence(">Hemoglobin\nACDEG\n"), 1);
  const LayerRecord& L = gLayer[0];
  EXPECT_TRUE(L.flags & kLayerRawSequence);
  ASSERT_EQ(L.groupCount(), 5);
  const char* codes = "ACDEG";
  for (int i = 0; i < 5; ++i) {
    const GroupRecord& g = *L.groups[i];
    EXPECT_EQ(g.code, codes[i]);
    EXPECT_EQ(g.chain, ' ');
    EXPECT_EQ(std::string(g.resNumText), std::to_string(i + 1));
    EXPECT_EQ(g.alignColumn, static_cast<uint32_t>(i));
    if (i > 0) {
      EXPECT_TRUE(g.flags & kGroupLinkedPrev);
      // Consecutive alpha carbons of a helix are 3.8 A apart.
      EXPECT_NEAR(Distance(L.groups[i - 1]->atom(1), g.atom(1)), 3.8, 0.05);
    }
    // The x coordinate alone tells whether an atom has a position, so y and z are not looked at.
    for (int a = 0; a < g.atomCount; ++a) EXPECT_FALSE(IsUnplaced(g.atom(a)[0])) << codes[i] << " atom " << a;
  }
  EXPECT_FALSE(L.groups[4]->flags & kGroupRebuilt);  // glycine has nothing to rebuild
  EXPECT_TRUE(AlertLog().empty());
}

TEST(SequenceReader, ChainsAndRefusal) {
  ResetLoaderTestState();
  // A semicolon ends one chain and starts the next: "AC;DE" gives two groups in chain A and two in
  // B, whereas the undivided sequence of the test above keeps a blank chain name.
  ASSERT_EQ(LoadSequence(">t\nAC;DE\n"), 1);
  std::string chains;
  for (const auto& g : gLayer[0].groups) chains += g->chain;
  EXPECT_EQ(chains, "AABB");
  // The second reset empties the alert log, so the comparison below sees only the refusal.
  ResetLoaderTestState();
  EXPECT_EQ(LoadSequence("MKVL\n"), 0);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                              "The sequence is not in a FastA format. The first line should be something like >Hemoglobin (be "
                              "sure to put the greater than sign), and the following lines should contain the sequence in "
                              "uppercase, for example MYSEQISGREAT"});
}

TEST(SequenceReader, SideChainsChosenAmongNeighboursAreThoseOfAFullSearch) {
  // Scoring each rotamer only against the groups it can reach must choose
  // what scoring against every group chooses.
  std::string text = ">t\nMKVLAAGIWRSTYHHNQDECFPMKKLLVVWYRRSEDNQHFCAGPMKT\n";
  // Indexed by the loop's bool: element 0 holds the coordinates of the neighbour search, element 1
  // those of the full search.
  std::vector<double> coords[2];
  for (bool brute : {false, true}) {
    ResetLoaderTestState(true);
    gBruteForceSearches = brute;
    ASSERT_EQ(LoadSequence(text), 1);
    gBruteForceSearches = false;
    for (const auto& g : gLayer[0].groups) coords[brute].insert(coords[brute].end(), g->coords.begin(), g->coords.end());
  }
  // Exact equality is intended. If both searches choose the same rotamers, the same arithmetic
  // places the atoms and no tolerance is needed.
  EXPECT_EQ(coords[0], coords[1]);
}
