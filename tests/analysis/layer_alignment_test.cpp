// Filling the alignment of layers: numbering, gap filling and moving
// isolated gaps on small hand-made layers; the sequence route on copies of
// ubiquitin (a moved and mutated copy is superposed back; a raw sequence
// with an insertion takes the template's columns); the structural route on
// superposed and on far-apart copies; the selections along the alignment;
// and the iterative refit, which runs on the structural route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/alignment.h"
#include "analysis/analysis_services.h"
#include "analysis/layer_alignment.h"
#include "analysis/substitution_matrix.h"
#include "analysis/superposition.h"
#include "analysis/three_pair_fit.h"
#include "analysis/threading.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_analysis.h"

namespace {

std::vector<uint32_t> Columns(int layer) {
  std::vector<uint32_t> out;
  for (const auto& g : gLayer[layer].groups) out.push_back(g->alignColumn);
  return out;
}

void SetColumns(int layer, const std::vector<uint32_t>& columns) {
  for (size_t g = 0; g < columns.size(); ++g) gLayer[layer].groups[g]->alignColumn = columns[g];
}

// Layers 0..n-1 of hand-made ideal chains (no coordinates needed).
void MakeChains(const std::vector<int>& lengths) {
  ResetProgramState();
  for (size_t l = 0; l < lengths.size(); ++l) {
    gLastLayer = static_cast<int>(l);
    gLayer[l].flags = 0;
    gLayer[l].name = "L" + std::to_string(l);
    AddIdealChain(gLayer[l], lengths[l], -60, -45);
    ResetLayerAlignment(static_cast<int>(l));
  }
  gReferenceLayer = 0;
}

constexpr uint32_t N = kNotAligned;

class LayerAlignmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAnalysisServices();
    ResetSubstitutionMatrix();
    gGapOpenPenalty = 6;
    gGapExtendPenalty = 4;
    gSimilarityThreshold = 1;
  }
};

TEST_F(LayerAlignmentTest, NumberingSkipsWatersAndTerminalPseudoGroups) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 100, -60, -45);
  for (int w = 0; w < 20; ++w) AddFixtureWater(L, w, 0, 30);
  AddFixtureGroup(L, 'X', "OXT", {{" OXT", "O_", 0, 0, 0}}, kGroupOXT);
  EXPECT_EQ(ResetLayerAlignment(0), 121);
  EXPECT_EQ(L.groups[0]->alignColumn, 0u);
  EXPECT_EQ(L.groups[99]->alignColumn, 99u);
  for (int g = 100; g < 121; ++g) EXPECT_EQ(L.groups[g]->alignColumn, N) << g;
  EXPECT_EQ(L.alignLength, 121u);
}

// Gap filling: residues of a run stay next to their aligned neighbours,
// the empty columns collect in the middle, every layer widens where the
// run has no room.
TEST_F(LayerAlignmentTest, FillAlignmentGaps) {
  struct Row {
    const char* what;
    std::vector<uint32_t> layer1;    // columns before
    std::vector<uint32_t> expected;  // layer 1 after
    uint32_t referenceShift;         // added to reference columns >= shiftFrom
    uint32_t shiftFrom;
  } rows[] = {
      {"a run with room to spare", {0, 1, N, N, 6, 7}, {0, 1, 2, 5, 6, 7}, 0, 0},
      {"a run of 5 between columns 10 and 13 opens 3 columns at 12",
       {10, N, N, N, N, N, 13, 14}, {10, 11, 12, 13, 14, 15, 16, 17}, 3, 12},
      {"leading residues before column 1", {N, N, N, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7}, 2, 0},
      {"trailing residues follow the last", {0, 1, 2, N, N}, {0, 1, 2, 3, 4}, 0, 0},
  };
  for (const Row& row : rows) {
    MakeChains({20, static_cast<int>(row.layer1.size())});
    SetColumns(1, row.layer1);
    FillAlignmentGaps(1);
    EXPECT_EQ(Columns(1), row.expected) << row.what;
    for (int g = 0; g < 20; ++g) {
      const uint32_t c = static_cast<uint32_t>(g);
      EXPECT_EQ(gLayer[0].groups[g]->alignColumn, c >= row.shiftFrom ? c + row.referenceShift : c) << row.what;
    }
    EXPECT_EQ(gLayer[1].alignLength, row.expected.back() + 1) << row.what;
    EXPECT_EQ(CheckAlignmentOrder(1), 0) << row.what;
  }
}

// A one-column gap of the reference moves into the raw sequence where it
// has an empty column nearby.
TEST_F(LayerAlignmentTest, ShiftIsolatedGaps) {
  MakeChains({12, 13});
  gLayer[1].flags |= kLayerRawSequence;
  SetColumns(0, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12});
  SetColumns(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13});
  ShiftIsolatedGaps(0, 1);
  EXPECT_EQ(Columns(0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Columns(1), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // With no empty column of the raw sequence within reach nothing moves.
  MakeChains({12, 13});
  gLayer[1].flags |= kLayerRawSequence;
  SetColumns(0, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12});
  ShiftIsolatedGaps(0, 1);
  EXPECT_EQ(Columns(1)[12], 12u);
  EXPECT_EQ(Columns(0)[6], 7u);
}

class UbiquitinTest : public LayerAlignmentTest {
 protected:
  void SetUp() override {
    LayerAlignmentTest::SetUp();
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
    ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
    ResetLayerAlignment(0);  // as the load front end numbers every loaded layer
    ResetLayerAlignment(1);
    gReferenceLayer = 0;
    ClearAlertLog();
  }
  static int Residues(int layer) {
    int n = 0;
    for (const auto& g : gLayer[layer].groups) n += IsAlignable(*g) ? 1 : 0;
    return n;
  }
};

TEST_F(UbiquitinTest, SequenceFitSuperposesAMovedMutatedCopy) {
  MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 70, 12, -5, 30);
  for (int g : {5, 20, 40, 60}) gLayer[1].groups[g]->code = 'W';
  int count = 0;
  FitBySequenceAlignment(0, 1, -1, count);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_GE(count, 1);
  gRmsAtomSet = 0;
  EXPECT_NEAR(ComputeLayerRms(0, 1), 0.0, 1e-3);
  // A block past the blocks alerts and moves nothing.
  MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 30, 5, 0, 0);
  const double before = gLayer[1].groups[10]->atom(1)[0];
  ClearAlertLog();
  FitBySequenceAlignment(0, 1, count + 1, count);
  EXPECT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(gLayer[1].groups[10]->atom(1)[0], before);
}

TEST_F(UbiquitinTest, ShortSequencesAreRefused) {
  for (int g = 3; g < gLayer[1].groupCount(); ++g) gLayer[1].groups[g]->code = kHetCode;
  int count = 0;
  FitBySequenceAlignment(0, 1, -1, count);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot align non peptidic sequences (or peptides with less than 4 residues)");
}

TEST_F(UbiquitinTest, RawSequenceTakesTheTemplateColumns) {
  // The raw sequence: ubiquitin's letters with one residue inserted after
  // position 30 and two changed.
  std::string letters;
  for (const auto& g : gLayer[0].groups)
    if (IsAlignable(*g)) letters += g->code;
  std::string raw = letters.substr(0, 30) + "W" + letters.substr(30);
  raw[10] = 'W';
  raw[50] = 'W';
  const std::string box = MakeSandbox("raw_sequence");
  std::ofstream(box + "/mutant.fasta") << ">mutant\n" << raw << "\n";
  gLastLayer = 0;
  gLayer[1] = LayerRecord();
  gLoadAsRawSequence = 1;
  const int loaded = LoadStructureFile(box + "/mutant.fasta", nullptr);
  gLoadAsRawSequence = 0;
  RemoveSandbox(box);
  ASSERT_EQ(loaded, 1);
  ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
  ResetLayerAlignment(1);
  ClearAlertLog();
  int count = 0;
  FitBySequenceAlignment(0, 1, -1, count);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(CheckAlignmentOrder(1), 0);
  // Residue p of the raw sequence faces template residue p (p < 30) or
  // p - 1 (p > 30); the inserted one lies between its neighbours.
  std::vector<uint32_t> templateColumns;
  for (const auto& g : gLayer[0].groups)
    if (IsAlignable(*g)) templateColumns.push_back(g->alignColumn);
  const LayerRecord& M = gLayer[1];
  for (int p : {0, 10, 29, 31, 50, 75}) {
    const size_t t = static_cast<size_t>(p < 30 ? p : p - 1);
    if (t < templateColumns.size()) {
      EXPECT_EQ(M.groups[p]->alignColumn, templateColumns[t]) << "residue " << p;
    }
  }
  EXPECT_GT(M.groups[30]->alignColumn, M.groups[29]->alignColumn);
  EXPECT_LT(M.groups[30]->alignColumn, M.groups[31]->alignColumn);
  EXPECT_EQ(HideUnmatchedModelResidues(), 1) << "the inserted residue faces no template residue";
  EXPECT_FALSE(M.groups[30]->flags & kGroupShown);
}

// Fit > Raw Sequence on a template of several chains: a homologue of one
// chain (every fifth residue changed, 80% identical) is aligned on each
// chain and goes onto the one it matches; the status text names the chain
// and gives the SIM score. Both chains of the antibody Fab 1a0q (Debian
// freesasa's test data) carry immunoglobulin domains, so a homologue of its
// heavy chain also matches its light chain weakly.
TEST_F(LayerAlignmentTest, RawSequenceGoesOntoTheChainItMatches) {
  struct Case {
    std::string file;
    char chain;
  };
  const std::string fab = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";
  const std::string rnase = SharedStructureIfPresent("rnase_frag.pdb");
  for (const Case& c : {Case{fab, 'H'}, Case{fab, 'L'}, Case{rnase, 'B'}}) {
    SCOPED_TRACE(c.file + " chain " + c.chain);
    ResetProgramState();
    ASSERT_EQ(LoadStructureFile(c.file, nullptr), 1) << c.file << " does not load";
    ResetLayerAlignment(0);
    gReferenceLayer = 0;
    std::vector<int> chainGroups;  // the template chain's amino acids in order
    std::string raw;
    const char* swap = "WYFHKRDENQ";
    for (int g = 0; g < gLayer[0].groupCount(); ++g) {
      const GroupRecord& r = *gLayer[0].groups[g];
      if (r.chain != c.chain || !IsAlignable(r)) continue;
      char letter = r.code;
      if (chainGroups.size() % 5 == 2) {
        letter = swap[chainGroups.size() % 10];
        if (letter == r.code) letter = 'G';
      }
      chainGroups.push_back(g);
      raw += letter;
    }
    ASSERT_GT(chainGroups.size(), 20u);
    const std::string box = MakeSandbox("raw_chains");
    std::ofstream(box + "/homologue.fasta") << ">homologue\n" << raw << "\n";
    gLoadAsRawSequence = 1;
    const int loaded = LoadStructureFile(box + "/homologue.fasta", nullptr);
    gLoadAsRawSequence = 0;
    RemoveSandbox(box);
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
    ResetLayerAlignment(1);
    ClearAlertLog();
    gResultText.clear();
    int count = 0;
    FitBySequenceAlignment(0, 1, -1, count);
    EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    EXPECT_EQ(CheckAlignmentOrder(1), 0);
    // Residue p of the homologue faces residue p of the chain.
    std::map<uint32_t, int> templateAt;
    for (int g = 0; g < gLayer[0].groupCount(); ++g)
      if (IsAlignable(*gLayer[0].groups[g])) templateAt[gLayer[0].groups[g]->alignColumn] = g;
    int facing = 0, residues = 0;
    for (const auto& g : gLayer[1].groups) {
      if (!IsAlignable(*g)) continue;
      const auto it = templateAt.find(g->alignColumn);
      facing += it != templateAt.end() && it->second == chainGroups[static_cast<size_t>(residues)] ? 1 : 0;
      ++residues;
    }
    EXPECT_GE(facing, residues * 9 / 10) << facing << " of " << residues << " residues face their own";
    const std::string expected = std::string("On template chain ") + c.chain + ", SIM score ";
    EXPECT_EQ(gResultText.rfind(expected, 0), 0u) << gResultText;
    EXPECT_GT(std::atoi(gResultText.c_str() + expected.size()), 0) << gResultText;
  }
}

// Fit > Raw Sequence with raw sequences cut from multi-chain templates:
// each raw chain is a homologue of one template chain (every fifth residue
// changed), given in another order than the template's, behind a 12-residue
// His tag, or beside a chain that matches no template chain (ubiquitin's).
// Each raw chain goes onto its own template chain (its residues facing
// that chain's, none another chain's), the tag and the unmatched chain face
// no template residue and stay unthreaded (parked and hidden by the
// threading), and the status text names each chain and its score.
TEST_F(LayerAlignmentTest, RawSequenceChainsGoOntoTheirOwnTemplateChains) {
  const std::string fab = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";
  const std::string protease = TALMA_SHARED_DIR "/data/examples/1hpv.pdb";
  const std::string tag = "MGSSHHHHHHSG";
  // A raw chain: '<' the tag, a template chain letter its homologue, '?'
  // ubiquitin's sequence.
  struct Row {
    const char* what;
    std::string file;
    std::vector<std::string> chains;  // in the raw sequence's order
    std::string status;               // the status text's start
  } rows[] = {
      {"a tag before the heavy chain, the second", fab, {"<H"}, "On template chain H, SIM score "},
      {"heavy and light chains swapped", fab, {"H", "L"}, "SIM: A on H "},
      {"a tag before the light chain, then the heavy one", fab, {"<L", "H"}, "SIM: A on L "},
      {"a chain that matches nothing before the heavy chain", fab, {"?", "H"}, "SIM: A on none, B on H "},
      {"two identical chains", protease, {"A", "B"}, "SIM: A on A "},
  };
  std::string ubiquitin;
  {
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1);
    for (const auto& g : gLayer[0].groups)
      if (IsAlignable(*g)) ubiquitin += g->code;
  }
  const std::string dir = (std::filesystem::temp_directory_path() / ("raw_chains_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetProgramState();
    ASSERT_EQ(LoadStructureFile(r.file, nullptr), 1) << r.file << " does not load";
    ResetLayerAlignment(0);
    gReferenceLayer = 0;
    // The raw sequence and, residue by residue, the template group it
    // should face (-1: none).
    std::string raw;
    std::vector<int> expected;
    const char* swap = "WYFHKRDENQ";
    for (const std::string& chain : r.chains) {
      if (!raw.empty()) raw += ";\n";
      if (chain[0] == '?') {
        raw += ubiquitin;
        expected.insert(expected.end(), ubiquitin.size(), -1);
        continue;
      }
      if (chain[0] == '<') {
        raw += tag;
        expected.insert(expected.end(), tag.size(), -1);
      }
      const char letter = chain.back();
      int k = 0;
      for (int g = 0; g < gLayer[0].groupCount(); ++g) {
        const GroupRecord& t = *gLayer[0].groups[g];
        if (t.chain != letter || !IsAlignable(t)) continue;
        char code = t.code;
        if (k % 5 == 2) {
          code = swap[k % 10];
          if (code == t.code) code = 'G';
        }
        raw += code;
        expected.push_back(g);
        ++k;
      }
      ASSERT_GT(k, 20);
    }
    std::ofstream(dir + "/raw.fasta") << ">raw\n" << raw << "\n";
    gLoadAsRawSequence = 1;
    const int loaded = LoadStructureFile(dir + "/raw.fasta", nullptr);
    gLoadAsRawSequence = 0;
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
    ResetLayerAlignment(1);
    // The raw residues as loaded, to follow them when their chains move.
    std::map<const GroupRecord*, size_t> position;
    {
      size_t k = 0;
      for (const auto& g : gLayer[1].groups)
        if (IsAlignable(*g)) position[g.get()] = k++;
      ASSERT_EQ(k, expected.size());
    }
    ClearAlertLog();
    gResultText.clear();
    // As Fit > Raw Sequence does: the fit, then the gaps tidied.
    int count = 0;
    FitBySequenceAlignment(0, 1, -1, count);
    ShiftIsolatedGaps(0, 1);
    JoinIsolatedResidues(0, 1);
    RefineGapsByBackboneDistance(0, 1);
    EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    EXPECT_EQ(CheckAlignmentOrder(1), 0);
    EXPECT_EQ(CheckAlignmentOrder(0), 0);
    EXPECT_EQ(gResultText.rfind(r.status, 0), 0u) << gResultText;
    // Every raw chain is named, and the residues left unthreaded counted.
    if (r.chains.size() > 1) {
      EXPECT_NE(gResultText.find(", B on "), std::string::npos) << gResultText;
    }
    const size_t left = static_cast<size_t>(std::count(expected.begin(), expected.end(), -1));
    if (left > 0) {
      EXPECT_NE(gResultText.find("; " + std::to_string(left) + " unthreaded"), std::string::npos) << gResultText;
    }
    std::printf("%s: %s\n", r.what, gResultText.c_str());
    std::map<uint32_t, int> templateAt;
    for (int g = 0; g < gLayer[0].groupCount(); ++g)
      if (IsAlignable(*gLayer[0].groups[g])) templateAt[gLayer[0].groups[g]->alignColumn] = g;
    int own = 0, threaded = 0, strays = 0, loose = 0;
    for (const auto& g : gLayer[1].groups) {
      if (!IsAlignable(*g)) continue;
      const int want = expected[position.at(g.get())];
      const auto it = templateAt.find(g->alignColumn);
      const int faces = it == templateAt.end() ? -1 : it->second;
      if (want < 0) {
        loose += faces < 0 ? 0 : 1;  // a tag or an unmatched chain facing a template residue
        continue;
      }
      ++threaded;
      own += faces == want ? 1 : 0;
      strays += faces >= 0 && gLayer[0].groups[faces]->chain != gLayer[0].groups[want]->chain ? 1 : 0;
    }
    EXPECT_GE(own, threaded * 9 / 10) << own << " of " << threaded << " residues face their own";
    EXPECT_EQ(strays, 0) << "residues facing another template chain";
    EXPECT_EQ(loose, 0) << "residues of a tag or of an unmatched chain facing a template residue";
    // Threading parks and hides what faces nothing.
    ThreadModelOnTemplate(0, 1);
    for (const auto& g : gLayer[1].groups) {
      if (!IsAlignable(*g) || expected[position.at(g.get())] >= 0) continue;
      EXPECT_FALSE(g->flags & kGroupShown);
      EXPECT_GT(g->atom(1)[0], 1e90);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(UbiquitinTest, StructuralAlignment) {
  // Superposed copies: every residue in its copy's column.
  ResetLayerAlignment(0);
  SetColumns(1, std::vector<uint32_t>(gLayer[1].groups.size(), N));
  ASSERT_EQ(GenerateStructuralAlignment(0, 1), 0);
  for (int g = 0; g < gLayer[1].groupCount(); ++g)
    EXPECT_EQ(gLayer[1].groups[g]->alignColumn, gLayer[0].groups[g]->alignColumn) << g;
  // Far apart: no seed, numbered afresh.
  MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 0, 50, 0, 0);
  SetColumns(1, std::vector<uint32_t>(gLayer[1].groups.size(), 3));
  EXPECT_EQ(GenerateStructuralAlignment(0, 1), 1);
  EXPECT_EQ(gLayer[1].groups[5]->alignColumn, 5u);
}

// The iterative refit: a copy turned and shifted is brought back onto the
// reference (sequence fit first, then the refit on structural pairs).
TEST_F(UbiquitinTest, ImproveFitBringsACopyBack) {
  MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 20, 1.5, -1, 0.5);
  int count = 0;
  FitBySequenceAlignment(0, 1, -1, count);
  MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 2, 0.3, 0.2, 0);
  gFitReferenceLayer = 0;
  gFitMovingLayer = 1;
  EXPECT_EQ(ImproveLayerFit(), 0);
  gRmsAtomSet = 0;
  EXPECT_NEAR(ComputeLayerRms(0, 1), 0.0, 1e-3);
}

// Improve Fit with everything selected, the OXT pseudo-group of the last
// residue included: that group has no column, faces nothing and is left out
// of the pairs, so the refit runs without an alert and brings the copy back.
TEST_F(LayerAlignmentTest, ImproveFitWithTheOxtSelected) {
  for (const char* name : {"1ubq.pdb", "1A8O.pdb", "5e5z.pdb", "rnase_frag.pdb"}) {
    SCOPED_TRACE(name);
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure(name), 1) << name << " does not load";
    ASSERT_EQ(LoadSharedStructure(name), 1) << name << " does not load";
    ResetLayerAlignment(0);
    ResetLayerAlignment(1);
    gReferenceLayer = 0;
    bool oxt = false;
    for (int l : {0, 1})
      for (auto& g : gLayer[l].groups) {
        g->flags |= kGroupSelected;
        oxt = oxt || (g->flags & kGroupOXT);
      }
    ASSERT_TRUE(oxt) << "the fixture has a terminal OXT";
    MoveFixtureGroups(gLayer[1], 0, gLayer[1].groupCount() - 1, 2, 0.3, 0.2, 0);
    gFitReferenceLayer = 0;
    gFitMovingLayer = 1;
    ClearAlertLog();
    EXPECT_EQ(ImproveLayerFit(), 0);
    EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    for (const auto& g : gLayer[1].groups)
      if (g->flags & kGroupOXT) {
        EXPECT_FALSE(g->flags & kGroupSelected);
      }
    gRmsAtomSet = 0;
    EXPECT_NEAR(ComputeLayerRms(0, 1), 0.0, 1e-3);
  }
}

TEST_F(UbiquitinTest, SelectionsAlongTheAlignment) {
  for (int g : {2, 4}) gLayer[1].groups[g]->code = 'W';  // I->W and V->W score below 1
  gLayer[1].groups[6]->code = 'S';                        // T->S scores 1
  SelectResiduesMatchingReference(0, 1, 14);
  auto selected = [](int layer, int g) { return (gLayer[layer].groups[g]->flags & kGroupSelected) != 0; };
  EXPECT_TRUE(selected(1, 0));
  EXPECT_FALSE(selected(1, 2));
  EXPECT_FALSE(selected(1, 6));
  EXPECT_FALSE(selected(0, 6));
  SelectResiduesMatchingReference(0, 1, 15);
  EXPECT_FALSE(selected(1, 2));
  EXPECT_TRUE(selected(1, 6));
  EXPECT_TRUE(selected(0, 6));
  gSimilarityThreshold = 100;  // above every score: identical pairs only
  SelectResiduesMatchingReference(0, 1, 15);
  EXPECT_FALSE(selected(1, 6));
  EXPECT_TRUE(selected(1, 7));
  int identical = 0, similar = 0, pairs = 0;
  CountReferenceIdentities(0, 1, identical, similar, pairs);
  EXPECT_EQ(pairs, identical);

  // Extending: the other layer takes the selection of the residues facing
  // the selected ones.
  for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
  gLayer[0].groups[10]->flags |= kGroupSelected;
  ExtendSelectionToOtherLayers(0);
  int count = 0;
  for (int g = 0; g < gLayer[1].groupCount(); ++g) count += selected(1, g) ? 1 : 0;
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(selected(1, 10));

  // Identical copies: every residue pair lies within any cutoff.
  gRmsCutoff = 0.1;
  EXPECT_EQ(SelectPairsWithinRmsd(0, 1), Residues(1));
  MoveFixtureGroups(gLayer[1], 0, 9, 0, 1, 0, 0);
  EXPECT_EQ(SelectPairsWithinRmsd(0, 1), Residues(1) - 10);
  EXPECT_EQ(SelectPairsWithinRmsd(1, 1), 0);
}

}  // namespace

// Two lactate dehydrogenases (theseus-examples ldh 1ldm_A and 1a5z_A,
// 39% identical): the sequence fit, the iterative refit and the structural
// alignment pair residues that TMalign (tm-align) pairs too.
TEST_F(LayerAlignmentTest, StructuralPairsBesideTmAlign) {
  const std::string ldh = TALMA_SHARED_DIR "/data/examples/ldh/";
  if (std::system("command -v TMalign >/dev/null 2>&1") != 0 ||
      std::system(("test -r " + ldh + "1ldm_A.pdb.gz").c_str()) != 0)
    FAIL() << "TMalign (tm-align) or " << ldh << "1ldm_A.pdb.gz missing";
  const std::string box = MakeSandbox("tmalign");
  for (const char* name : {"1ldm_A", "1a5z_A"})
    ASSERT_EQ(std::system(("zcat " + ldh + name + ".pdb.gz > " + box + "/" + name + ".pdb").c_str()), 0);
  ResetProgramState();
  ASSERT_EQ(LoadStructureFile(box + "/1ldm_A.pdb", nullptr), 1);
  ASSERT_EQ(LoadStructureFile(box + "/1a5z_A.pdb", nullptr), 1);
  ResetLayerAlignment(0);
  ResetLayerAlignment(1);
  gReferenceLayer = 0;
  int count = 0;
  FitBySequenceAlignment(0, 1, -1, count);
  gFitReferenceLayer = 0;
  gFitMovingLayer = 1;
  ASSERT_EQ(ImproveLayerFit(), 0);
  ASSERT_EQ(GenerateStructuralAlignment(0, 1), 0);

  // TMalign's pairs (residue positions in file order), d < 5 A marked ':'.
  const std::string out = box + "/tm.txt";
  ASSERT_EQ(std::system(("TMalign " + box + "/1ldm_A.pdb " + box + "/1a5z_A.pdb > " + out).c_str()), 0);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  RemoveSandbox(box);
  ASSERT_GE(lines.size(), 4u);
  size_t k = lines.size();
  while (k > 0 && lines[k - 1].empty()) --k;
  ASSERT_GE(k, 3u);
  const std::string &s1 = lines[k - 3], &marks = lines[k - 2], &s2 = lines[k - 1];
  std::set<std::pair<int, int>> tm;
  for (size_t c = 0, i = 0, j = 0; c < s1.size() && c < s2.size(); ++c) {
    if (s1[c] != '-' && s2[c] != '-' && c < marks.size() && marks[c] == ':') tm.insert({static_cast<int>(i), static_cast<int>(j)});
    i += s1[c] != '-';
    j += s2[c] != '-';
  }
  // Ours: residues of the two layers sharing a column, by position.
  std::map<uint32_t, int> referenceAt;
  int p = 0;
  for (const auto& g : gLayer[0].groups)
    if (IsAlignable(*g)) {
      referenceAt[g->alignColumn] = p;
      ++p;
    }
  int ours = 0, shared = 0;
  p = 0;
  for (const auto& g : gLayer[1].groups) {
    if (!IsAlignable(*g)) continue;
    const auto it = referenceAt.find(g->alignColumn);
    if (it != referenceAt.end()) {
      ++ours;
      shared += tm.count({it->second, p}) ? 1 : 0;
    }
    ++p;
  }
  std::printf("structural pairs: ours %d, TMalign (d < 5 A) %zu, shared %d\n", ours, tm.size(), shared);
  ASSERT_GT(ours, 200);
  EXPECT_GE(shared, ours * 9 / 10);
}
