// MOL and SD files as layers: one HET group per molecule, named by its first
// line, with bond orders and the third atom of multiple bonds.
#include "model/mol_reader.h"

#include <gtest/gtest.h>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/state.h"
#include "support_loading.h"

TEST(MolReader, SingleMoleculeFile) {
  ResetLoaderTestState();
  ASSERT_EQ(LoadStructureFile(SharedStructure("small01.mol"), nullptr), 1);
  const LayerRecord& L = gLayer[0];
  EXPECT_EQ(L.name, "small01");
  EXPECT_TRUE(L.flags & kLayerLongGroupNames);
  ASSERT_EQ(L.groupCount(), 1);
  const GroupRecord& g = *L.groups[0];
  EXPECT_EQ(g.code, kHetCode);
  EXPECT_STREQ(g.resName, "MFCD0000   ");
  ASSERT_EQ(g.atomCount, 36);
  ASSERT_EQ(g.bondCount(), 37);
  EXPECT_DOUBLE_EQ(g.atom(0)[0], -3.6244);
  EXPECT_EQ(L.atomInfos[0][0].element, 6);
  EXPECT_STREQ(L.atomInfos[0][0].name, " C  ");  // as PDB columns 13-16
  EXPECT_EQ(L.atomInfos[0][0].bfactor, 10000);
  // "1 4 2": a double bond; its plane from the first bond sharing atom 1.
  const GroupBond& b = g.bonds[2];
  EXPECT_EQ(b.atom, 0u);
  EXPECT_EQ(b.partnerAtom, 3u);
  EXPECT_EQ(b.order, 2u);
  EXPECT_EQ(b.refAtom, 1u);
  EXPECT_EQ(g.bonds[0].refAtom, 0u);  // single bonds have none
  EXPECT_TRUE(AlertLog().empty());
}

TEST(MolReader, EveryMoleculeOfAnSdFileDespiteThe999Counts) {
  ResetLoaderTestState();
  ASSERT_EQ(LoadStructureFile(SharedStructure("ligs3d.sdf"), nullptr), 1);
  const LayerRecord& L = gLayer[0];
  ASSERT_EQ(L.groupCount(), 10);
  EXPECT_STREQ(L.groups[0]->resName, "MFCD0268   ");
  EXPECT_DOUBLE_EQ(L.groups[0]->atom(0)[0], 52.5122);
  int atoms = 0;
  for (const auto& g : L.groups) atoms += g->atomCount;
  EXPECT_EQ(atoms, 337);
  EXPECT_TRUE(AlertLog().empty());
}

TEST(MolReader, BadBondsAndCutMoleculesAreNoted) {
  std::string text =
      "HOH water\n\n\n  2  2  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 O   0  0\n"
      "    0.9572    0.0000    0.0000 H   0  0\n"
      "  1  2  1  0\n  1  7  1  0\nM  END\n$$$$\n"
      "cut\n\n\n  3  0  0  0\n    1.0000    1.0000    1.0000 C\n";
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text, "water.sdf"), 1);
  const GroupRecord& g = *gLayer[0].groups[0];
  EXPECT_TRUE(g.flags & kGroupSolvent);
  EXPECT_EQ(g.bondCount(), 1);
  EXPECT_EQ(AlertTexts(),
            (std::vector<std::string>{
                "water : some bonds name atoms the molecule does not have and were ignored. Number of bonds ignored:   (1)",
                "water : some molecules are cut short in the file and were not loaded. Number of molecules in this case:   (1)"}));
  ResetLoaderTestState();
  EXPECT_EQ(LoadTestText("not a molfile\n", "junk.mol"), 0);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"junk: File Ignored (no molecule could be read from it)."});
  // Counts the file cannot hold (a billion atoms in "1E9", or 999 atoms on
  // two lines) are the file's fault, not a lack of memory.
  for (const std::string& counts : {std::string("1E9 13"), std::string("999  0")}) {
    ResetLoaderTestState();
    EXPECT_EQ(LoadTestText("big\n\n\n" + counts + "\n    1.0000    1.0000    1.0000 C\n", "big.mol"), 0);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"big: File Ignored (no molecule could be read from it)."});
  }
}
