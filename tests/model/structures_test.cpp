// Every shared structure through the loader, and the counts an independent
// reader (gemmi) gives for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "model/alerts.h"
#include "model/group_kinds.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_loading.h"

namespace {

struct ChainCounts {
  int residues = 0;
  int atoms = 0;
  bool operator==(const ChainCounts& o) const { return residues == o.residues && atoms == o.atoms; }
};

std::map<char, ChainCounts> GemmiCounts(const std::string& path) {
  std::string command = "/usr/bin/python3 " TALMA_SOURCE_DIR "/tests/model/scripts/gemmi_counts.py '" + path + "'";
  std::map<char, ChainCounts> counts;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return counts;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) {
    char chain;
    ChainCounts c;
    if (std::sscanf(line, "chain %c residues %d atoms %d", &chain, &c.residues, &c.atoms) == 3) counts[chain] = c;
  }
  return counts;
}

// Groups per chain (pseudo-groups are part of their residue) and heavy atoms
// whose positions came from the file (rebuilt atoms carry no B-factor).
std::map<char, ChainCounts> OurCounts(int layer) {
  std::map<char, ChainCounts> counts;
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    ChainCounts& c = counts[group.chain];
    if (!IsPseudoGroup(group)) ++c.residues;
    for (int i = 0; i < group.atomCount; ++i) {
      const AtomInfo& info = L.atomInfos[g][i];
      if (info.element != 1 && info.bfactor != kNoBFactor) ++c.atoms;
    }
  }
  return counts;
}

// Every group holds the coordinates and atom records its counts say, and
// every bond and hydrogen carrier names an atom that exists.
void ExpectConsistentLayer(int layer) {
  const LayerRecord& L = gLayer[layer];
  ASSERT_EQ(L.atomInfos.size(), L.groups.size());
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    size_t slots = static_cast<size_t>(group.atomCount + group.hydrogenCount);
    EXPECT_EQ(group.coords.size(), 3 * slots) << g;
    EXPECT_EQ(L.atomInfos[g].size(), slots) << g;
    for (const GroupBond& b : group.bonds) {
      ASSERT_LT(b.partnerGroup, static_cast<uint32_t>(L.groupCount()));
      EXPECT_LT(b.atom, static_cast<uint32_t>(group.atomCount));
      EXPECT_LT(b.partnerAtom, static_cast<uint32_t>(L.groups[b.partnerGroup]->atomCount));
    }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    ASSERT_LT(h.group, static_cast<uint32_t>(L.groupCount()));
    EXPECT_LT(h.atom, static_cast<uint32_t>(std::max(1, L.groups[h.group]->atomCount)));
  }
}

}  // namespace

TEST(Structures, EverySharedFileLoadsOrIsRefusedWithItsReason) {
  struct Case {
    const char* file;
    int layers;
    int groups;  // of the first layer
  } cases[] = {
      {"1ubq.pdb", 1, 77},        {"1A8O.pdb", 1, 71},        {"1LCD.pdb", 3, 75},   {"1orc.pdb", 1, 64},
      {"2BEG.pdb", 1, 130},       {"4oz7.pdb", 1, 24},        {"5cvz_final.pdb", 1, 142}, {"5e5z.pdb", 1, 7},
      {"5wkd.pdb", 1, 8},         {"HEM.pdb", 1, 1},          {"a_structure.pdb", 2, 1},  {"disordered.pdb", 1, 6},
      {"helix_amber.pdb", 1, 25}, {"pept.pdb", 1, 14},        {"rnase_frag.pdb", 1, 50},  {"small01.mol", 1, 1},
      {"ligs3d.sdf", 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ResetLoaderTestState(true);
    EXPECT_EQ(LoadStructureFile(SharedStructure(c.file), nullptr), c.layers);
    EXPECT_EQ(gLayer[0].groupCount(), c.groups);
    for (int layer = 0; layer <= gLastLayer; ++layer) ExpectConsistentLayer(layer);
  }
  // Alpha-carbon traces hold no residue with a backbone: refused, with the
  // reason, whether packed or not.
  for (const char* file : {"1lzh.pdb.gz", "pdb1gdr.ent"}) {
    ResetLoaderTestState();
    EXPECT_EQ(LoadStructureFile(SharedStructure(file), nullptr), 0) << file;
    ASSERT_EQ(AlertLog().size(), 1u) << file;
    EXPECT_EQ(AlertLog()[0].text, LayerNameOfPath(file) +
                                      ": File Ignored (either it is not a valid PDB file, or it contains only a Carbon Alpha trace).");
  }
}

TEST(Structures, ChainsAndAtomsAgreeWithGemmi) {
  // Default load settings (solvent left out, first alternate conformer,
  // hydrogens kept apart, the first model of a multi-model file), except
  // that incomplete side chains are kept as the file gives them.
  for (const char* file : {"1ubq.pdb", "1A8O.pdb", "1LCD.pdb", "1orc.pdb", "2BEG.pdb", "4oz7.pdb", "5cvz_final.pdb",
                           "5e5z.pdb", "5wkd.pdb", "disordered.pdb", "pept.pdb", "rnase_frag.pdb"}) {
    SCOPED_TRACE(file);
    ResetLoaderTestState(false);
    gReconstructSideChains = 0;
    ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1);
    gReconstructSideChains = 1;
    std::map<char, ChainCounts> ours = OurCounts(0), theirs = GemmiCounts(SharedStructure(file));
    ASSERT_FALSE(theirs.empty()) << "gemmi gave nothing";
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [chain, c] : theirs) {
      EXPECT_EQ(ours[chain].residues, c.residues) << "chain " << chain;
      EXPECT_EQ(ours[chain].atoms, c.atoms) << "chain " << chain;
    }
  }
}
