// Phi, psi and omega of residues against DSSP's angles for the fibril
// 2BEG, the undefined ends of chains, and the side-chain contact count.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "analysis/residue_torsions.h"
#include "analysis/support_analysis.h"
#include "build/sidechain_fixing.h"
#include "model/analysis_fixture.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

TEST(ResidueTorsions, PhiAndPsiMatchDssp) {
  ResetProgramState();
  ASSERT_EQ(LoadSharedStructure("2BEG.pdb"), 1) << "2BEG.pdb does not load";
  std::ifstream dssp(std::string(TALMA_SHARED_DIR) + "/data/structures/2BEG.dssp");
  ASSERT_TRUE(dssp);
  // (chain, residue number) -> (phi, psi) from the PHI and PSI columns.
  std::map<std::pair<char, int>, std::pair<double, double>> expected;
  std::string line;
  bool table = false;
  while (std::getline(dssp, line)) {
    if (line.rfind("  #  RESIDUE", 0) == 0) {
      table = true;
      continue;
    }
    if (!table || line.size() < 115 || line[13] == '!') continue;
    expected[{line[11], std::stoi(line.substr(5, 5))}] = {std::stod(line.substr(103, 6)), std::stod(line.substr(109, 6))};
  }
  ASSERT_GT(expected.size(), 100u);
  const LayerRecord& L = gLayer[0];
  int compared = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    auto it = expected.find({G.chain, std::stoi(G.resNumText)});
    if (it == expected.end()) continue;
    double phi = 0, psi = 0;
    GetPhiPsi(0, g, phi, psi);
    // DSSP writes 360.0 where the angle is undefined.
    for (auto [ours, theirs] : {std::pair{phi, it->second.first}, std::pair{psi, it->second.second}}) {
      if (theirs == 360.0) {
        EXPECT_EQ(ours, kUndefinedAngle) << G.chain << G.resNumText;
      } else {
        EXPECT_NEAR(ours, theirs, 0.1) << G.chain << G.resNumText;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 150);
}

TEST(ResidueTorsions, EndsOfChainsAreUndefined) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 3, -60, -45, 'A', 175.0);
  double phi = 0, psi = 0, omega = 0;
  GetPhiPsi(0, 0, phi, psi);
  EXPECT_EQ(phi, kUndefinedAngle);
  EXPECT_NEAR(psi, -45, 1e-9);
  GetPhiPsi(0, 2, phi, psi);
  EXPECT_NEAR(phi, -60, 1e-9);
  EXPECT_EQ(psi, kUndefinedAngle);
  EXPECT_EQ(GetOmega(0, 0, omega), 1);
  EXPECT_EQ(omega, kUndefinedAngle);
  EXPECT_EQ(GetOmega(0, 1, omega), 0);
  EXPECT_NEAR(omega, 175, 1e-9);
  // An atom without a position leaves the angle undefined.
  L.groups[1]->atom(0)[0] = kNoPosition;
  GetPhiPsi(0, 1, phi, psi);
  EXPECT_EQ(phi, kUndefinedAngle);
  EXPECT_EQ(psi, kUndefinedAngle);
  GetPhiPsi(0, 7, phi, psi);  // no such group
  EXPECT_EQ(phi, kUndefinedAngle);
}

TEST(ResidueTorsions, SideChainContactsAndForceFieldClearing) {
  LayerRecord& L = StartFixtureLayer();
  gHBondMinDist = 2.6;
  // A glycine (no side chain) and a serine whose OG sits 1.8 A from the
  // glycine's CA and beyond 2.6 A from its other atoms; a third group far
  // away.
  AddFixtureGroup(L, 'G', "GLY", {{" N  ", "N_", 0, 0, 0}, {" CA ", "CH", 1.5, 0, 0}, {" C  ", "C_", 2, 1.4, 0},
                                  {" O  ", "O_", 1.5, 2.5, 0}});
  AddFixtureGroup(L, 'S', "SER", {{" N  ", "N_", 5, 5, 5}, {" CA ", "CH", 5, 6, 5}, {" C  ", "C_", 6, 6, 5},
                                  {" O  ", "O_", 6, 7, 5}, {" CB ", "C2", 5, 5, 6}, {" OG ", "OH", 2.0, -1.2, 1.2}});
  AddFixtureGroup(L, 'A', "ALA", {{" N  ", "N_", 40, 0, 0}, {" CA ", "CH", 41, 0, 0}, {" C  ", "C_", 42, 0, 0},
                                  {" O  ", "O_", 43, 0, 0}, {" CB ", "C2", 41, 1, 0}});
  EXPECT_EQ(CountSideChainClashes(0, 1, 0, 3), 1);  // OG with the CA
  EXPECT_EQ(CountSideChainClashes(0, 0, 0, 3), 0);  // glycine
  EXPECT_EQ(CountSideChainClashes(0, 1, 2, 3), 0);  // only the far group

  AtomInfo& info = L.atomInfos[1][5];
  info.charge = 1.5f;
  info.ffType = 7;
  info.force[1] = 3;
  info.exclusions = {1, 2};
  info.bfactor = 1234;
  ClearAtomForceFields(0, 1, 100);
  EXPECT_EQ(info.charge, 0);
  EXPECT_EQ(info.ffType, 0);
  EXPECT_EQ(info.force[1], 0);
  EXPECT_TRUE(info.exclusions.empty());
  EXPECT_EQ(info.bfactor, 1234);
}

}  // namespace
