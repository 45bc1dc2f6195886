// The force field on ubiquitin with the generated topologies: topology
// assignment (names, shared and own entries, terminal fix-ups, pair lists,
// the error list), hydrogen placement, the energy report and the
// steepest-descent minimiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "build/build_hooks.h"
#include "build/energy_terms.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "model/alerts.h"
#include "model/progress_clock.h"
#include "model/geometry.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "support_build.h"
#include "support_loading.h"
#include "support_terminal_groups.h"

namespace {

namespace fs = std::filesystem;

class ForceField : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "talma_ff_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_;
    gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
    gChargeSet = 0;
    FreeForceField();
    shownFiles().clear();
    gServices.OpenTextWindow = [](const std::string& path) {
      shownFiles().push_back(path);
      return 0;
    };
  }
  void TearDown() override {
    gServices.OpenTextWindow = kDefaultOpen;
    FreeForceField();
    fs::remove_all(dir_);
    gTempDir.clear();
  }
  static std::vector<std::string>& shownFiles() {
    static std::vector<std::string> files;
    return files;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const Topology& TopologyOf(int group) { return gTopologies.at(gLayer[0].groups[group]->topology); }
  std::string Name(int group) { return std::string(gLayer[0].groups[group]->resName, strnlen(gLayer[0].groups[group]->resName, 4)); }
  Point3 At(int group, int atom) { return Point3(gLayer[0].groups[group]->atom(atom)); }
  int PairKind(int g, int a, int pg, int pa) {
    int kind = -1;
    FindPair(gLayer[0].atomInfos[g][a].exclusions, pg, pa, kind);
    return kind;
  }

  std::string dir_;
  const decltype(gServices.OpenTextWindow) kDefaultOpen = gServices.OpenTextWindow;
};

TEST_F(ForceField, AssignsNamedTopologiesWithTerminalGroupsAndErrorList) {
  ASSERT_EQ(PrepareEnergy(0), 0);
  const LayerRecord& L = gLayer[0];
  EXPECT_TRUE(L.groups[0]->flags & kGroupHHT);
  const int met1 = GroupOf(1), gly76 = GroupOf(76), lys6 = GroupOf(6), his68 = GroupOf(68);
  ASSERT_EQ(met1, 1);
  EXPECT_TRUE(L.groups[gly76 + 1]->flags & kGroupOXT);
  EXPECT_EQ(Name(lys6), "LYSH");
  EXPECT_EQ(L.groups[lys6]->hydrogenCount, 4);
  EXPECT_TRUE(Name(his68) == "HISA" || Name(his68) == "HISB") << Name(his68);
  EXPECT_FALSE(L.flags & kLayerRebuildTopologies);

  // Alanines 28 and 46 in mid-chain share an entry; chain ends have their own.
  EXPECT_EQ(L.groups[GroupOf(28)]->topology, L.groups[GroupOf(46)]->topology);
  EXPECT_NE(L.groups[met1]->topology, L.groups[GroupOf(67)]->topology);  // Met1 own vs none shared
  for (int g : {0, met1, gly76, gly76 + 1}) {
    ASSERT_NE(L.groups[g]->topology, kNoTopology) << g;
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(TopologyOf(g).name[0]))) << TopologyOf(g).name;
  }
  // Terminal charges (set 0: NH3+ and COO-) and recoded terms.
  EXPECT_FLOAT_EQ(L.atomInfos[met1][0].charge, 0.129f);
  EXPECT_EQ(L.atomInfos[met1][0].ffType, 7);
  EXPECT_FLOAT_EQ(L.atomInfos[gly76 + 1][0].charge, -0.635f);
  EXPECT_EQ(L.atomInfos[gly76][2].ffType, 11);
  int codes5 = 0;
  for (const TopologyBond& b : TopologyOf(gly76).bonds) codes5 += b.code == 5;
  EXPECT_EQ(codes5, 2);
  bool hnca10 = false;
  for (const TopologyAngle& a : TopologyOf(met1).angles)
    hnca10 |= a.central == 0 && a.code == 10 && (a.atom1 == L.groups[met1]->atomCount || a.atom3 == L.groups[met1]->atomCount);
  EXPECT_TRUE(hnca10);

  // Waters have no topology: one error line for the name with its count.
  ASSERT_FALSE(gLastAssignmentErrors.empty());
  int waterLines = 0;
  for (const std::string& e : gLastAssignmentErrors)
    if (e.find("HOH.tpl") != std::string::npos) {
      ++waterLines;
      EXPECT_NE(e.find("(58 groups)"), std::string::npos) << e;
    }
  EXPECT_EQ(waterLines, 1);
  ASSERT_EQ(shownFiles().size(), 1u);
  const std::string list = Read(shownFiles()[0]);
  EXPECT_EQ(list.rfind("/Two kinds of errors are reporeted here:\n", 0), 0u);
  EXPECT_NE(list.find("HOH.tpl"), std::string::npos);
}

TEST_F(ForceField, PairListsAcrossResidues) {
  ASSERT_EQ(PrepareEnergy(0), 0);
  const int ile36 = GroupOf(36), pro37 = GroupOf(37), pro38 = GroupOf(38), leu8 = GroupOf(8), thr9 = GroupOf(9),
            gly10 = GroupOf(10);
  struct Case {
    int g, a, pg, pa, kind;
  } cases[] = {
      {ile36, 2, pro37, 5, kPairOneFour},   // C - CD of the proline
      {ile36, 2, pro37, 6, kPairSkipped},   // C - CB... atom 6 (CD) skipped
      {ile36, 3, pro37, 6, kPairOneFour},
      {pro37, 2, pro38, 0, kPairSkipped},   // peptide link
      {leu8, 2, thr9, 1, kPairSkipped},     // C - CA(i+1)
      {leu8, 2, thr9, 2, kPairOneFour},     // C - C(i+1)
      {thr9, 2, gly10, 4, kPairSkipped},    // C - H of the glycine: skip wins over 1-4
      {leu8, 1, thr9, 1, kPairOneFour},     // CA - CA(i+1)
  };
  for (const Case& c : cases) EXPECT_EQ(PairKind(c.g, c.a, c.pg, c.pa), c.kind) << c.g << ":" << c.a << "-" << c.pg << ":" << c.pa;
  // Lists are ordered by (group, atom) without repeats.
  for (const auto& infos : gLayer[0].atomInfos)
    for (const AtomInfo& info : infos)
      for (size_t e = 3; e + 2 < info.exclusions.size(); e += 3) {
        const auto prev = std::make_pair(info.exclusions[e - 3], info.exclusions[e - 2]);
        ASSERT_LT(prev, std::make_pair(info.exclusions[e], info.exclusions[e + 1]));
      }
}

TEST_F(ForceField, HydrogensFromTopologyGeometry) {
  BuildHydrogenTable(0);
  const LayerRecord& L = gLayer[0];
  ASSERT_FALSE(L.polarHydrogens.empty());
  EXPECT_FALSE(L.flags & kLayerRebuildHydrogens);
  const int met1 = GroupOf(1);
  const GroupRecord& m = *L.groups[met1];
  // After the N-terminal group: the NH3+ staggered about N-CA, the amide H
  // at H-N-CA-C 180, the group's two at 60 and 300 (no H eclipses C).
  EXPECT_NEAR(std::fabs(ComputeDihedral(At(met1, m.atomCount), At(met1, 0), At(met1, 1), At(met1, 2))), 180.0, 0.1);
  for (int a = 0; a < 2; ++a) {
    const double t = ComputeDihedral(At(met1 - 1, a), At(met1, 0), At(met1, 1), At(met1, 2));
    EXPECT_NEAR(std::remainder(t - (a == 0 ? 60.0 : -60.0), 360.0), 0.0, 0.1) << a << " " << t;
  }
  // Every mid-chain amide: 1.0 A from N, in the C(i-1)-N-CA plane on the
  // outer bisector (equal angles to C(i-1) and CA).
  int amideCount = 0;
  for (int g = met1 + 1; g < L.groupCount(); ++g) {
    const GroupRecord& r = *L.groups[g];
    const GroupRecord& before = *L.groups[g - 1];
    if (r.code < 'A' || r.code > 'Y' || r.code == 'P' || (r.flags & (kGroupHHT | kGroupOXT)) || before.code > 'Y' ||
        (before.flags & (kGroupHHT | kGroupOXT)) || r.hydrogenCount < 1)
      continue;
    ++amideCount;
    const Point3 h = At(g, r.atomCount), n = At(g, 0), ca = At(g, 1), c = At(g - 1, 2);
    EXPECT_NEAR(Distance(h, n), 1.0, 1e-6) << g;
    EXPECT_NEAR(std::fabs(ComputeDihedral(h, n, ca, c)), 180.0, 0.01) << g;
    EXPECT_NEAR(ComputeBondAngle(h, n, ca), ComputeBondAngle(h, n, c), 0.01) << g;
  }
  EXPECT_GT(amideCount, 60);
  // Lysine NZ: three hydrogens staggered at 180, 300 and 60 degrees about CE-NZ.
  const int lys6 = GroupOf(6);
  const GroupRecord& k = *L.groups[lys6];
  const double expected[3] = {180, -60, 60};
  for (int i = 0; i < 3; ++i) {
    const Point3 hz = At(lys6, k.atomCount + 1 + i);
    EXPECT_NEAR(Distance(hz, At(lys6, 8)), 1.0, 1e-6);
    const double t = ComputeDihedral(hz, At(lys6, 8), At(lys6, 7), At(lys6, 6));
    EXPECT_NEAR(std::remainder(t - expected[i], 360.0), 0.0, 0.1) << i << " " << t;
  }
  // Serine OG: HG at 180 or 0 degrees from CA about CB-OG, 1.0 A.
  const int ser20 = GroupOf(20);
  const Point3 hg = At(ser20, L.groups[ser20]->atomCount + 1);
  EXPECT_NEAR(Distance(hg, At(ser20, 5)), 1.0, 1e-6);
  const double t = std::fabs(ComputeDihedral(hg, At(ser20, 5), At(ser20, 4), At(ser20, 1)));
  EXPECT_TRUE(std::fabs(t - 180) < 0.1 || t < 0.1) << t;
  // Table: one amide entry per residue but prolines; the carriers of Lys 6.
  int amides = 0, lysEntries = 0;
  for (const PolarHydrogen& p : L.polarHydrogens) {
    amides += p.atom == 0;
    if (static_cast<int>(p.group) == lys6 && p.atom == 8) ++lysEntries;
  }
  EXPECT_EQ(amides, 76 - 3);
  EXPECT_EQ(lysEntries, 3);
  // Slots come back from the table when the layer is prepared again.
  std::vector<double> before(k.coords);
  ClearHydrogenSlots(0, lys6);
  for (const PolarHydrogen& p : L.polarHydrogens) CopyHydrogenToSlot(0, p);
  EXPECT_EQ(before, k.coords);
}

// The hydrogens of NH2 groups carry the names deposited entries give them
// (1LCD and 2BEG, NMR entries with every hydrogen: Asn HD21 3.1 A from OD1,
// HD22 2.4 A; Gln HE21/HE22 the same about OE1; Arg HH11 and HH21 2.5 A
// from NE, HH12 and HH22 3.2 A).
TEST_F(ForceField, AmideHydrogensAreNamedAsInDepositedEntries) {
  BuildHydrogenTable(0);
  struct Row {
    int number;        // residue of ubiquitin
    int slot;          // first hydrogen slot of the pair after the heavy atoms
    int reference;     // OD1, OE1 or NE
    double first, second;  // distances of the pair from the reference atom
  };
  const Row rows[] = {
      {25, 1, 6, 3.1, 2.4},   // Asn HD21, HD22 from OD1
      {41, 1, 7, 3.1, 2.4},   // Gln HE21, HE22 from OE1
      {54, 2, 7, 2.5, 3.2},   // Arg HH11, HH12 from NE
      {54, 4, 7, 2.5, 3.2},   // Arg HH21, HH22 from NE
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    const int g = GroupOf(r.number);
    const GroupRecord& G = *gLayer[0].groups[g];
    const Point3 ref = At(g, r.reference);
    EXPECT_NEAR(Distance(At(g, G.atomCount + r.slot), ref), r.first, 0.15);
    EXPECT_NEAR(Distance(At(g, G.atomCount + r.slot + 1), ref), r.second, 0.15);
  }
}

TEST_F(ForceField, TwoAnglePlacementAndUndefinedReferences) {
  Point3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), o1, o2;
  ASSERT_EQ(PlaceAtomTwoAngles(o1, o2, a, b, c, 1.5, 120, 120), 0);
  for (const Point3& o : {o1, o2}) {
    EXPECT_NEAR(Distance(o, a), 1.5, 1e-9);
    EXPECT_NEAR(ComputeBondAngle(o, a, b), 120, 1e-6);
    EXPECT_NEAR(ComputeBondAngle(o, a, c), 120, 1e-6);
  }
  EXPECT_NEAR(o1.z, -o2.z, 1e-9);
  EXPECT_EQ(PlaceAtomTwoAngles(o1, o2, a, b, c, 1.0, 10, 10), 1);
  EXPECT_EQ(o1.x, 999.99);
  EXPECT_EQ(PlaceAtomTwoAngles(o1, o2, a, b, Point3(kNoPosition, 0, 0), 1.0, 100, 100), 1);
  EXPECT_TRUE(IsUnplaced(o1.x) && IsUnplaced(o2.z));
}

TEST_F(ForceField, ReportLinesAndStoredEnergies) {
  // Residue 3 gets a negative number; Ile 3's CD1 pushed onto Leu 15's CD1
  // gives a Lennard-Jones clash with normal bonds... so move it close.
  std::strcpy(gLayer[0].groups[GroupOf(3)]->resNumText, "-5");
  const uint32_t mask = 0x7F | kTermPrepare | kTermReport;
  const int32_t smoothWindow = gEnergySmoothWindow;
  gEnergySmoothWindow = 2;
  const EnergyTotals clean = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), mask);
  gEnergySmoothWindow = smoothWindow;
  ASSERT_FALSE(clean.reportPath.empty());
  EXPECT_EQ(shownFiles().back(), clean.reportPath);
  EXPECT_NE(clean.reportPath.find("/" + gLayer[0].name + ".E"), std::string::npos);
  std::string text = Read(clean.reportPath);
  EXPECT_EQ(text.rfind("// Computations were done in vacuo with the GROMOS96 43A1 parameters set", 0), 0u);
  EXPECT_NE(text.find("\n ILE  A  -5 "), std::string::npos);
  EXPECT_NE(text.find("KJ/mol "), std::string::npos);
  const double sum = clean.bonds + clean.angles + clean.torsions + clean.impropers + clean.lennardJones + clean.coulomb;
  EXPECT_NEAR(clean.total, sum, 1e-3 * std::fabs(sum));
  ASSERT_TRUE(gLayer[0].energies);
  EXPECT_EQ(gEnergyKind, 1);
  EXPECT_EQ(gLayer[0].energies->groupEnergies[1].size(), 2u * gLayer[0].groupCount());
  // The Align window's curve: each group's second value is the mean of the
  // raw energies two groups either side, and the curve has its scale.
  {
    const std::vector<float>& e = gLayer[0].energies->groupEnergies[1];
    const int middle = gLayer[0].groupCount() / 2;
    double mean = 0;
    for (int g = middle - 2; g <= middle + 2; ++g) mean += e[2 * static_cast<size_t>(g)] / 5.0;
    EXPECT_NEAR(e[2 * static_cast<size_t>(middle) + 1], mean, 1e-3 * std::fabs(mean) + 1e-4);
    EXPECT_NE(e[2 * static_cast<size_t>(middle) + 1], e[2 * static_cast<size_t>(middle)]);
    EXPECT_GT(gLayer[0].energies->plotScales[1], 0);
  }

  // The preparation put the N-terminal group first: find the groups again.
  const int ile3 = GroupOf(-5), leu15 = GroupOf(15);
  // A clash: Leu 15's CD1 1.2 A from Ile 3's CG2 (bonds untouched: the whole
  // side chain is translated).
  GroupRecord& l = *gLayer[0].groups[leu15];
  const Point3 shift = At(ile3, 6) - At(leu15, 7) + Point3(1.2, 0, 0);
  for (int a = 4; a < l.atomCount; ++a)
    for (int k = 0; k < 3; ++k) l.atom(a)[k] += (&shift.x)[k];
  const EnergyTotals clash = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), mask);
  text = Read(clash.reportPath);
  EXPECT_NE(text.find("/*ILE  A  -5"), std::string::npos) << text.substr(0, 2000);
  // Badly stretched bonds: '>' marker.
  l.atom(4)[0] += 3.0;
  const EnergyTotals strained = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), mask);
  EXPECT_NE(Read(strained.reportPath).find("/>LEU  A  15"), std::string::npos);
}

TEST_F(ForceField, RangeAndReassignmentAfterAnotherLayer) {
  const int n = gLayer[0].groupCount();
  const double whole = ComputeEnergy(0, 0, n, 0x7F | kTermPrepare);
  EXPECT_TRUE(std::isfinite(whole));
  EXPECT_LT(whole, 0);  // a folded protein: non-bonded terms win
  const int g = GroupOf(30);
  const double one = ComputeEnergy(0, g, g + 1, 0x6F);
  EXPECT_NE(one, 0);
  // Another layer's assignment drops layer 0's topologies; the next
  // computation without preparation assigns them again.
  gLayer[1].groups.clear();
  LayerRecord& copy = gLayer[1];
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<GroupRecord>(*gLayer[0].groups[GroupOf(20 + i)]);
    InsertGroup(copy, i, std::move(c), gLayer[0].atomInfos[GroupOf(20 + i)]);
  }
  copy.name = "copy";
  gLastLayer = 1;
  copy.flags |= kLayerRebuildTopologies;
  AssignTopologies(1);
  EXPECT_TRUE(gLayer[0].flags & kLayerRebuildTopologies);
  EXPECT_NEAR(ComputeEnergy(0, g, g + 1, 0x6F), one, 1e-3 * std::fabs(one));
}

TEST_F(ForceField, OnePassNonBondedEqualsTheGroupByGroupSum) {
  // The one pass over the layer against NonBondedEnergy group by group: the
  // same energies, per-group halves and forces, over the whole layer, over a
  // range and from marked start groups only.
  ASSERT_EQ(PrepareEnergy(0), 0);
  LayerRecord& L = gLayer[0];
  const int n = L.groupCount();
  auto clearForces = [&] {
    for (auto& infos : L.atomInfos)
      for (AtomInfo& info : infos) info.force[0] = info.force[1] = info.force[2] = 0;
  };
  auto forces = [&] {
    std::vector<double> f;
    for (auto& infos : L.atomInfos)
      for (AtomInfo& info : infos) f.insert(f.end(), info.force, info.force + 3);
    return f;
  };
  struct Case {
    const char* what;
    int first, end;
    bool someStarts;
  } cases[] = {{"whole layer", 0, n, false}, {"range", GroupOf(20), GroupOf(30), false}, {"marked starts", 0, n, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> starts(n, !c.someStarts);
    if (c.someStarts)
      for (int g = 0; g < n; g += 3) starts[g] = true;
    clearForces();
    std::vector<float> lj1(n), ec1(n), lj2(n), ec2(n);
    double e1 = 0, coulomb1 = 0;
    for (int g = 0; g < n; ++g) {
      if (!starts[g]) continue;
      double c1 = 0;
      e1 += NonBondedEnergy(0, g, c.first, c.end, kTermElectrostatics, c1, &lj1, &ec1);
      coulomb1 += c1;
    }
    const std::vector<double> f1 = forces();
    clearForces();
    double coulomb2 = 0;
    const double e2 = NonBondedEnergyAll(0, c.first, c.end, kTermElectrostatics, coulomb2, &lj2, &ec2,
                                         c.someStarts ? &starts : nullptr);
    const std::vector<double> f2 = forces();
    EXPECT_NEAR(e2, e1, 1e-9 * std::fabs(e1) + 1e-9);
    EXPECT_NEAR(coulomb2, coulomb1, 1e-9 * std::fabs(coulomb1) + 1e-9);
    for (int g = 0; g < n; ++g) {
      EXPECT_NEAR(lj2[g], lj1[g], 1e-3 + 1e-5 * std::fabs(lj1[g])) << g;
      EXPECT_NEAR(ec2[g], ec1[g], 1e-3 + 1e-5 * std::fabs(ec1[g])) << g;
    }
    ASSERT_EQ(f1.size(), f2.size());
    for (size_t k = 0; k < f1.size(); ++k) ASSERT_NEAR(f2[k], f1[k], 1e-6 * (1 + std::fabs(f1[k]))) << k;
  }
}

TEST_F(ForceField, HistidineTautomerChosenAnewMovesItsRingHydrogen) {
  // A histidine whose tautomer was the other one when its hydrogens were
  // placed: the reassignment that follows another layer's chooses again and
  // must put the ring hydrogen on the nitrogen it chose.
  const uint32_t mask = 0x6F | kTermPrepare;
  const int n0 = gLayer[0].groupCount();
  const double before = ComputeEnergy(0, 0, n0, mask);
  const int groups = gLayer[0].groupCount(), his68 = GroupOf(68);
  GroupRecord& h = *gLayer[0].groups[his68];
  const char chosen = h.resName[3];
  ASSERT_TRUE(chosen == 'A' || chosen == 'B') << Name(his68);
  h.resName[3] = chosen == 'A' ? 'B' : 'A';
  const int wrongN = chosen == 'A' ? 9 : 6, rightN = chosen == 'A' ? 6 : 9;
  // The ring hydrogen on the other nitrogen, outside the ring.
  const Point3 n = At(his68, wrongN);
  const Point3 out = (n - At(his68, wrongN == 9 ? 8 : 5)) + (n - At(his68, wrongN == 9 ? 7 : 8));
  const Point3 ring = n + out * (1.0 / Length(out));
  for (int k = 0; k < 3; ++k) h.atom(h.atomCount + 1)[k] = (&ring.x)[k];
  FreeTopologies();  // as another layer's assignment does
  const double after = ComputeEnergy(0, 0, groups, mask);
  EXPECT_EQ(h.resName[3], chosen);
  EXPECT_NEAR(Distance(At(his68, h.atomCount + 1), At(his68, rightN)), 1.0, 0.01);
  EXPECT_NEAR(after, before, 1e-6 * std::fabs(before));
}

// Structures of the shared data as a user opens them: the energy stays the
// same when another layer was computed in between, the termini carry whole
// charges, every interior residue has its links to both neighbours (a
// first residue shares no topology with interior ones of its name), and
// AMBER's histidine names keep their tautomers.
TEST(ForceFieldStructures, ReassignmentTerminiAndLinks) {
  struct Case {
    const char* what;
    const char* file;
    int from, to;  // residues of chain A kept (0: the whole file)
  } cases[] = {
      {"ubiquitin", "1ubq.pdb", 0, 0},
      {"capsid protein", "5cvz_final.pdb", 0, 0},
      {"AMBER helix (HID, HIE, HIP, CYX, caps)", "helix_amber.pdb", 0, 0},
      {"chain starting with a proline", "1ubq.pdb", 19, 76},
      {"chain starting with a glycine", "5wkd.pdb", 0, 0},
  };
  const auto defaultOpen = gServices.OpenTextWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = ::testing::TempDir();
    gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
    gServices.OpenTextWindow = [](const std::string&) { return 0; };
    gChargeSet = 0;
    ResetLoaderTestState(true);
    std::string text;
    {
      std::istringstream in(ReadWholeFile(SharedStructure(c.file)));
      for (std::string line; std::getline(in, line);) {
        if (c.from && line.rfind("ATOM", 0) == 0) {
          const int number = std::atoi(line.substr(22, 4).c_str());
          if (line[21] != 'A' || number < c.from || number > c.to) continue;
        }
        text += line + "\n";
      }
    }
    ASSERT_EQ(LoadTestText(text, c.file), 1);
    ASSERT_EQ(LoadTestText(ReadWholeFile(SharedStructure("pept.pdb")), "pept.pdb"), 1);
    gCurrentLayer = 0;
    FreeForceField();
    const uint32_t mask = 0x6F | kTermPrepare;
    const double first = ComputeEnergy(0, 0, gLayer[0].groupCount(), mask);
    ASSERT_TRUE(std::isfinite(first));
    ComputeEnergy(1, 0, gLayer[1].groupCount(), mask);
    EXPECT_TRUE(gLayer[0].flags & kLayerRebuildTopologies);
    const double again = ComputeEnergy(0, 0, gLayer[0].groupCount(), mask);
    EXPECT_NEAR(again, first, 1e-6 * std::fabs(first));

    const LayerRecord& L = gLayer[0];
    double charge = 0;
    int firstResidue = -1;
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      if (G.topology == kNoTopology) continue;
      for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) charge += L.atomInfos[g][a].charge;
      if (G.code < 'A' || G.code > 'Y' || (G.flags & (kGroupHHT | kGroupOXT))) continue;
      if (firstResidue < 0) {
        firstResidue = g;
        continue;
      }
      const bool linked = g + 1 < L.groupCount() && L.groups[g + 1]->code >= 'A' && L.groups[g + 1]->code <= 'Y' &&
                          !(L.groups[g + 1]->flags & (kGroupHHT | kGroupOXT));
      if (!linked) continue;
      bool back = false;
      for (const TopologyAngle& t : gTopologies[G.topology].angles)
        back |= t.offset1 == -1 || t.offset3 == -1 || t.offsetCentral == -1;
      EXPECT_TRUE(back) << G.resName << " " << G.resNumText << " has no angle towards the previous residue";
    }
    EXPECT_NEAR(charge, std::round(charge), 2e-3) << "total charge";
    ASSERT_GE(firstResidue, 0);
    for (int g = firstResidue + 1; g < L.groupCount(); ++g)
      EXPECT_TRUE(L.groups[g]->topology == kNoTopology || L.groups[g]->topology != L.groups[firstResidue]->topology)
          << g;
    if (std::string(c.file) == "helix_amber.pdb") {
      // HIE 10, HID 11 and HIP 12 keep their names; their ring hydrogens
      // (the file's) sit on the nitrogens the names give.
      const struct {
        const char* number;
        std::vector<std::string> ring;
      } his[] = {{"10", {" HE2"}}, {"11", {" HD1"}}, {"12", {" HD1", " HE2"}}};
      for (const auto& e : his) {
        int g = -1;
        for (int i = 0; i < L.groupCount(); ++i)
          if (L.groups[i]->code == 'H' && std::strcmp(L.groups[i]->resNumText, e.number) == 0) g = i;
        ASSERT_GE(g, 0) << e.number;
        const GroupRecord& G = *L.groups[g];
        ASSERT_NE(G.topology, kNoTopology) << e.number;
        ASSERT_EQ(G.hydrogenCount, 1 + static_cast<int>(e.ring.size())) << e.number;
        for (size_t k = 0; k < e.ring.size(); ++k) {
          const int slot = G.atomCount + 1 + static_cast<int>(k);
          EXPECT_EQ(std::string(L.atomInfos[g][slot].name, 4), e.ring[k]) << e.number;
          const int nitrogen = e.ring[k] == " HD1" ? 6 : 9;
          // The file's own hydrogen, where the file put it.
          EXPECT_NEAR(Distance(Point3(G.atom(slot)), Point3(G.atom(nitrogen))), 1.0, 0.05) << e.number;
        }
      }
    }
  }
  gServices.OpenTextWindow = defaultOpen;
  FreeForceField();
}

// Build > Add Hydrogens chooses each hydrogen from the atoms within reach
// of its trial places, found through a grid: on entries with HET groups
// and waters (never left out by distance), histidines whose tautomer the
// scores choose, several chains and a chain start after a proline, every
// hydrogen (table and slots, to the bit) and every residue name (the
// tautomers) are those the scores over every group give.
TEST(ForceFieldStructures, HydrogensChosenAmongNeighboursAsAmongEveryGroup) {
  const char* files[] = {"structures/1ubq.pdb",       "structures/5cvz_final.pdb", "structures/helix_amber.pdb",
                         "structures/1A8O.pdb",       "structures/2BEG.pdb",       "structures/rnase_frag.pdb",
                         "examples/1hpv.pdb",         "examples/3al1.pdb",         "examples/1a0q.pdb",
                         "examples/1an1_e_hydrogens.pdb"};
  const auto defaultOpen = gServices.OpenTextWindow;
  struct Placed {
    std::vector<double> hydrogens;
    std::vector<std::string> names;
  };
  auto addHydrogens = [](const std::string& text, const std::string& name, bool everyGroup) {
    LoadForBuilding(text, name);
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = ::testing::TempDir();
    gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
    gServices.OpenTextWindow = [](const std::string&) { return 0; };
    FreeForceField();
    gBruteForceSearches = everyGroup;
    BuildHydrogenTable(0);
    gBruteForceSearches = false;
    Placed p;
    const LayerRecord& L = gLayer[0];
    for (const PolarHydrogen& h : L.polarHydrogens) {
      p.hydrogens.insert(p.hydrogens.end(), h.coords, h.coords + 3);
      p.names.emplace_back(h.name, strnlen(h.name, 4));
    }
    for (const auto& g : L.groups) {
      p.hydrogens.insert(p.hydrogens.end(), g->coords.begin() + 3 * g->atomCount, g->coords.end());
      p.names.emplace_back(g->resName, strnlen(g->resName, 4));
    }
    return p;
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string text = ReadWholeFile(std::string(TALMA_SHARED_DIR) + "/data/" + file);
    ASSERT_FALSE(text.empty());
    const std::string name = std::filesystem::path(file).filename().string();
    const Placed near = addHydrogens(text, name, false);
    const Placed all = addHydrogens(text, name, true);
    EXPECT_GT(near.hydrogens.size(), 0u);
    EXPECT_EQ(near.names, all.names);
    EXPECT_TRUE(near.hydrogens == all.hydrogens);
  }
  gServices.OpenTextWindow = defaultOpen;
  FreeForceField();
}

// Ubiquitin with atoms left out of the file: the carbonyl O of Ile 30 is
// rebuilt in the peptide plane, and the side-chain atoms of Lys 33 that
// stay without a position are named in the error list before the energy.
// AMBER's names of protonation states: ASH, GLH and LYN take 43A1's neutral
// topologies (ASPH, GLUH, LYS) and CYM the one without HG; the residues keep
// their names in the model, the file's hydrogens stand in the force field's
// slots, and every terminus but theirs keeps a whole charge.
TEST(ForceFieldStructures, AmberProtonationStatesKeepTheirNames) {
  LoadUbiquitin();
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = ::testing::TempDir();
  gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
  const auto defaultOpen = gServices.OpenTextWindow;
  gServices.OpenTextWindow = [](const std::string&) { return 0; };
  ResetLoaderTestState(true);
  // The helix of residues 2-23 without its caps; Asp 4, Glu 7 and Lys 16
  // protonated as AMBER names them, Cys 6 (CYX) as a lone deprotonated CYM.
  std::string text;
  std::istringstream in(ReadWholeFile(SharedStructure("helix_amber.pdb")));
  Point3 cg, od2, od1, cd, oe2, oe1;
  auto xyz = [](const std::string& line) {
    return Point3(std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                  std::atof(line.substr(46, 8).c_str()));
  };
  auto hydrogen = [](const char* name, const char* residue, const Point3& p) {
    char line[100];
    std::snprintf(line, sizeof line, "ATOM   9999 %-4s %s A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", name, residue + 4,
                  std::atoi(residue), p.x, p.y, p.z);
    return std::string(line);
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0) continue;
    const int number = std::atoi(line.substr(22, 4).c_str());
    if (number < 2 || number > 23 || line[21] != ' ') continue;
    // The file writes its names from column 13.
    std::string name = line.substr(12, 4);
    name = " " + name.substr(0, name.find_last_not_of(' ') + 1);
    name.resize(4, ' ');
    line[21] = 'A';
    if (number == 4) line.replace(17, 3, "ASH");
    if (number == 7) line.replace(17, 3, "GLH");
    if (number == 16) line.replace(17, 3, "LYN");
    if (number == 6) line.replace(17, 3, "CYM");
    if (number == 16 && name == " HZ3") continue;
    if (number == 6 && name == " HG ") continue;
    text += line + "\n";
    if (number == 4 && name == " CG ") cg = xyz(line);
    if (number == 4 && name == " OD1") od1 = xyz(line);
    if (number == 4 && name == " OD2") {
      od2 = xyz(line);
      text += hydrogen("HD2", "   4ASH", PlaceAtomInternal(od2, cg, od1, 0.98, 109.5, 180.0));
    }
    if (number == 7 && name == " CD ") cd = xyz(line);
    if (number == 7 && name == " OE1") oe1 = xyz(line);
    if (number == 7 && name == " OE2") {
      oe2 = xyz(line);
      text += hydrogen("HE2", "   7GLH", PlaceAtomInternal(oe2, cd, oe1, 0.98, 109.5, 180.0));
    }
  }
  text += "END\n";
  ASSERT_EQ(LoadTestText(text, "helix_protonated.pdb"), 1);
  gCurrentLayer = 0;
  FreeForceField();
  const double e = ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | kTermPrepare);
  EXPECT_TRUE(std::isfinite(e));
  const LayerRecord& L = gLayer[0];
  const struct {
    int number;
    const char* name;
    const char* topology;
    int hydrogens;  // slots: the amide one and the side chain's
    double charge;  // of the residue's atoms
  } rows[] = {{4, "ASH", "ASPH", 2, 0.0}, {7, "GLH", "GLUH", 2, 0.0}, {16, "LYN", "LYS", 3, 0.0},
              {6, "CYM", "CYS", 1, -0.5}, {5, "ASN", "ASN", 3, 0.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int g = GroupOf(row.number);
    ASSERT_GE(g, 0);
    const GroupRecord& G = *L.groups[g];
    EXPECT_EQ(std::string(G.resName), row.name);
    ASSERT_NE(G.topology, kNoTopology) << ::testing::PrintToString(gLastAssignmentErrors);
    EXPECT_EQ(gTopologies[G.topology].name, row.topology);
    EXPECT_EQ(G.hydrogenCount, row.hydrogens);
    double q = 0;
    for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) q += L.atomInfos[g][a].charge;
    EXPECT_NEAR(q, row.charge, 1e-4);
    // Every slot holds the file's hydrogen of that name.
    for (int a = G.atomCount; a < G.atomCount + G.hydrogenCount; ++a) {
      bool fromFile = false;
      for (const PolarHydrogen& h : L.polarHydrogens)
        fromFile = fromFile || (static_cast<int>(h.group) == g && Distance(Point3(h.coords), Point3(G.atom(a))) < 1e-9);
      EXPECT_TRUE(fromFile) << L.atomInfos[g][a].name;
    }
  }
  EXPECT_TRUE(gLastAssignmentErrors.empty()) << ::testing::PrintToString(gLastAssignmentErrors);
  gServices.OpenTextWindow = defaultOpen;
  FreeForceField();
}

TEST(ForceFieldMissingAtoms, CarbonylRebuiltInPlaneAndMissingAtomsListed) {
  LoadUbiquitin();
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = ::testing::TempDir();
  gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
  const auto defaultOpen = gServices.OpenTextWindow;
  gServices.OpenTextWindow = [](const std::string&) { return 0; };
  const int savedReconstruct = gReconstructSideChains;
  gReconstructSideChains = 0;
  ResetLoaderTestState(true);
  std::string text;
  std::istringstream in(ReadWholeFile(SharedStructure("1ubq.pdb")));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) == 0) {
      const std::string name = line.substr(12, 4), number = line.substr(22, 4);
      if (number == "  30" && name == " O  ") continue;
      if (number == "  33" && (name == " CE " || name == " NZ ")) continue;
      if (number == "  76" && name == " O  ") continue;  // the OXT stays
    }
    text += line + "\n";
  }
  ASSERT_EQ(LoadTestText(text, "1ubq_missing.pdb"), 1);
  gCurrentLayer = 0;
  FreeForceField();
  const int ile30 = GroupOf(30);
  ASSERT_GE(ile30, 0);
  const GroupRecord& g = *gLayer[0].groups[ile30];
  const Point3 o(g.atom(3)), c(g.atom(2)), ca(g.atom(1)), n(gLayer[0].groups[ile30 + 1]->atom(0));
  EXPECT_NEAR(Distance(o, c), 1.229, 1e-6);
  EXPECT_NEAR(std::fabs(ComputeDihedral(o, c, n, ca)), 180.0, 0.01);  // in the plane of CA, C and N
  EXPECT_NEAR(ComputeBondAngle(o, c, ca), ComputeBondAngle(o, c, n), 0.01);
  EXPECT_GT(Distance(o, n), 2.0);
  // The C-terminal O beside the file's OXT: in the carboxylate plane,
  // opposite the OXT.
  const int gly76 = GroupOf(76);
  ASSERT_TRUE(gly76 >= 0 && gly76 + 1 < gLayer[0].groupCount());
  ASSERT_TRUE(gLayer[0].groups[gly76 + 1]->flags & kGroupOXT);
  {
    const GroupRecord& t = *gLayer[0].groups[gly76];
    const Point3 o(t.atom(3)), c(t.atom(2)), ca(t.atom(1)), oxt(gLayer[0].groups[gly76 + 1]->atom(0));
    EXPECT_NEAR(Distance(o, c), 1.229, 1e-6);
    EXPECT_NEAR(std::fabs(ComputeDihedral(o, c, ca, oxt)), 180.0, 0.01);
    EXPECT_NEAR(ComputeBondAngle(o, c, ca), ComputeBondAngle(o, c, oxt), 0.01);
    EXPECT_GT(ComputeBondAngle(o, c, oxt), 115.0);
  }

  const double e = ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | kTermPrepare);
  EXPECT_TRUE(std::isfinite(e));
  bool listed = false;
  for (const std::string& line : gLastAssignmentErrors)
    listed |= line.find("Missing atoms in LYSH A 33: CE NZ ") != std::string::npos;
  EXPECT_TRUE(listed) << ::testing::PrintToString(gLastAssignmentErrors);
  EXPECT_FALSE(gLastErrorListPath.empty());
  gReconstructSideChains = savedReconstruct;
  gServices.OpenTextWindow = defaultOpen;
  FreeForceField();
}

// Placing hydrogens over a large layer shows the progress box (every
// report due here) and closes it; the placement runs to its end even when
// the box is clicked, as a layer with some of its hydrogens would be worse
// than the wait: Build > Add Hydrogens, and the placing again of the
// program's hydrogens on many residues (after an Undo) on the layer's
// hydroxyl hydrogens moved off their places.
TEST_F(ForceField, LongPlacementsShowTheProgressBoxAndRunToTheirEnd) {
  BuildHydrogenTable(0);
  const std::vector<PolarHydrogen> placed = gLayer[0].polarHydrogens;
  std::vector<int> all(static_cast<size_t>(gLayer[0].groupCount()));
  for (size_t g = 0; g < all.size(); ++g) all[g] = static_cast<int>(g);
  struct Row {
    const char* what;
    std::function<void()> prepare, run;
  } rows[] = {
      {"Add Hydrogens",
       [] {
         RemoveHydrogens(0, 0, false);
         gLayer[0].flags |= kLayerRebuildHydrogens;
       },
       [] { BuildHydrogenTable(0); }},
      {"hydrogens placed again",
       [] {
         for (PolarHydrogen& h : gLayer[0].polarHydrogens) {
           const char code = gLayer[0].groups[h.group]->code;
           if (h.atom >= 4 && (code == 'S' || code == 'T' || code == 'Y')) h.coords[2] += 0.5;
         }
       },
       [&all] { PlaceBuiltHydrogensAgain(0, all); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.prepare();
    ASSERT_FALSE(gLayer[0].polarHydrogens.size() == placed.size() &&
                 std::equal(placed.begin(), placed.end(), gLayer[0].polarHydrogens.begin(),
                            [](const PolarHydrogen& a, const PolarHydrogen& b) {
                              return std::equal(a.coords, a.coords + 3, b.coords);
                            }));
    std::vector<std::pair<long, long>> reports;
    int closed = 0;
    AlertPresenter clickedBox;
    clickedBox.progress = [&reports](int message, long total, long done) {
      EXPECT_EQ(message, 32);
      reports.emplace_back(total, done);
      return 1;
    };
    clickedBox.close_progress = [&closed] { ++closed; };
    gProgressFirstReport = 0;
    gProgressInterval = 0;
    SetAlertPresenter(clickedBox);
    row.run();
    SetAlertPresenter(AlertPresenter{});
    gProgressFirstReport = 2.0;
    gProgressInterval = 0.5;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().second, reports.back().first) << "the box did not reach its end";
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(gLayer[0].polarHydrogens.size(), placed.size());
    for (size_t e = 0; e < placed.size(); ++e)
      EXPECT_TRUE(std::equal(placed[e].coords, placed[e].coords + 3, gLayer[0].polarHydrogens[e].coords))
          << placed[e].name << " of group " << placed[e].group;
  }
}

TEST_F(ForceField, LayerWithoutTopologiesGetsANoteNotAReport) {
  // Keep only the waters.
  LayerRecord& L = gLayer[0];
  for (int g = L.groupCount() - 1; g >= 0; --g)
    if (L.groups[g]->code != kHetCode) EraseGroup(L, g);
  ASSERT_GT(L.groupCount(), 0);
  ClearAlertLog();
  const EnergyTotals t = ComputeEnergyTotals(0, 0, L.groupCount(), 0x7F | kTermPrepare | kTermReport);
  EXPECT_TRUE(t.reportPath.empty());
  EXPECT_EQ(t.groupsWithTopology, 0);
  EXPECT_EQ(t.total, 0);
  bool noted = false;
  for (const LoggedAlert& a : AlertLog()) noted |= a.text.find("no energy report") != std::string::npos;
  EXPECT_TRUE(noted);
}

TEST_F(ForceField, MinimiserMovesDownhillLocksAndRestrains) {
  gMinimizeTerms = 0x6F;
  gStopOnForce = gStopOnDeltaE = 0;
  // Lock non-selected residues, nothing selected: nothing moves, the step halves.
  gMinimizeRestraint = 0;
  ASSERT_EQ(PrepareEnergy(0), 0);
  const std::vector<double> before = gLayer[0].groups[GroupOf(30)]->coords;
  const double e0 = ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F);
  const double e1 = MinimizeSteepestDescent(0, 3);
  EXPECT_EQ(gLayer[0].groups[GroupOf(30)]->coords, before);
  EXPECT_NEAR(e1, e0, 1e-6 * std::fabs(e0));
  EXPECT_DOUBLE_EQ(gMinimizerStep, 0.1 / 8);

  // Selected residues 28-32 move and the energy drops; residue 10 stays.
  SelectOnly(0, {GroupOf(28), GroupOf(29), GroupOf(30), GroupOf(31), GroupOf(32)});
  const std::vector<double> still = gLayer[0].groups[GroupOf(10)]->coords;
  const double e2 = MinimizeSteepestDescent(0, 20);
  EXPECT_LT(e2, e0);
  EXPECT_NE(gLayer[0].groups[GroupOf(30)]->coords, before);
  EXPECT_EQ(gLayer[0].groups[GroupOf(10)]->coords, still);

  // With the harmonic constraint every group moves, and a strong restraint
  // keeps them near where they started.
  gMinimizeRestraint = 1;
  gRestraintSelected = gRestraintOthers = 1e6;
  const Point3 ca(At(GroupOf(50), 1));
  MinimizeSteepestDescent(0, 30);
  EXPECT_LT(Distance(ca, At(GroupOf(50), 1)), 0.05);
  gRestraintSelected = gRestraintOthers = 0;
  gMinimizeRestraint = 0;
}

// Every check reports (no waiting between reports) and Cancel is answered
// at the k-th report, wherever the run is: after the preparation, inside
// the start energy, before a step, inside a step's energy. The run stops at
// that check: no report comes after it. The atoms are those of the last
// step done (a step whose energy was cut short is taken back), and the
// energy returned and reported is theirs.
TEST_F(ForceField, MinimiserCancelStopsAtTheNextCheck) {
  gMinimizeTerms = 0x6F | kTermReport;
  gMinimizeRestraint = 1;
  gStopOnForce = gStopOnDeltaE = 0;
  const double savedFirst = gProgressFirstReport, savedInterval = gProgressInterval;
  gProgressFirstReport = gProgressInterval = 0;
  static std::vector<long> reports;  // the step each report gave as done
  static size_t cancelAt;
  AlertPresenter presenter;
  presenter.progress = [](int, long, long done) {
    reports.push_back(done);
    return reports.size() >= cancelAt ? 1 : 0;
  };
  SetAlertPresenter(presenter);
  struct Run {
    std::vector<Point3> atoms;
    double energy = 0;
    bool cancelled = false;
    size_t reports = 0;
    std::string report;  // the last line of the energy report
  };
  const size_t never = static_cast<size_t>(-1);
  auto run = [&](int steps, size_t cancel) {
    cancelAt = never;  // the loading reports too
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_;
    gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
    FreeForceField();
    EXPECT_EQ(PrepareEnergy(0), 0);
    shownFiles().clear();
    reports.clear();
    cancelAt = cancel;
    Run r;
    r.energy = MinimizeSteepestDescent(0, steps, &r.cancelled);
    r.atoms = AllAtoms(0);
    r.reports = reports.size();
    if (!shownFiles().empty()) {
      std::istringstream lines(Read(shownFiles().back()));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("KJ/mol", 0) == 0) r.report = line;
    }
    return r;
  };
  const Run start = run(0, never), one = run(1, never), two = run(2, never);
  ASSERT_FALSE(two.cancelled);
  // The reports of the whole run: one after the preparation, then the
  // checks of the start energy, then for each step one before it and the
  // checks of its energy.
  const size_t perEnergy = start.reports - 1;
  ASSERT_GT(perEnergy, 2 * static_cast<size_t>(gLayer[0].groupCount())) << "an energy checks every atom of its pair loop";
  ASSERT_EQ(two.reports, 1 + 3 * perEnergy + 2);
  ASSERT_EQ(std::count(reports.begin(), reports.end(), 1L), static_cast<long>(perEnergy + 1));
  struct Case {
    const char* when;
    size_t cancelAt;
    const Run* expected;  // the run whose atoms, energy and report a cancel there leaves (none: no energy done)
  } cases[] = {
      {"after the preparation", 1, nullptr},
      {"inside the start energy", 1 + perEnergy / 2, nullptr},
      {"before the first step", 1 + perEnergy + 1, &start},
      {"inside the first step's energy", 1 + perEnergy + 1 + perEnergy / 2, &start},
      {"at the last check of the first step's energy", 1 + 2 * perEnergy + 1, &start},
      {"before the second step", 1 + 2 * perEnergy + 2, &one},
      {"inside the second step's energy", 1 + 2 * perEnergy + 2 + perEnergy / 3, &one},
  };
  const std::vector<Point3> unmoved = start.atoms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const Run r = run(2, c.cancelAt);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.reports, c.cancelAt) << "the run went on after the cancel";
    if (!c.expected) {
      EXPECT_EQ(MaxDeviation(r.atoms, unmoved), 0.0);
      EXPECT_EQ(r.energy, 0.0);
      EXPECT_TRUE(r.report.empty());
    } else {
      EXPECT_EQ(MaxDeviation(r.atoms, c.expected->atoms), 0.0);
      EXPECT_EQ(r.energy, c.expected->energy);
      EXPECT_EQ(r.report, c.expected->report);
      EXPECT_FALSE(r.report.empty());
    }
  }
  SetAlertPresenter(AlertPresenter());
  gProgressFirstReport = savedFirst;
  gProgressInterval = savedInterval;
}

TEST_F(ForceField, UnplacedHydrogenStaysFiniteAndUnmoved) {
  ASSERT_EQ(PrepareEnergy(0), 0);
  // Leave Ser 20's OG and so its HG without a position (as when the file
  // lacks the atom).
  const int ser20 = GroupOf(20);
  GroupRecord& s = *gLayer[0].groups[ser20];
  const int hg = s.atomCount + 1;
  for (int k = 0; k < 3; ++k) s.atom(hg)[k] = s.atom(5)[k] = kNoPosition;
  const EnergyTotals t = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), 0x7F);
  EXPECT_TRUE(std::isfinite(t.total));
  EXPECT_EQ(t.unplacedAtoms, 2);
  gMinimizeTerms = 0x6F;
  gMinimizeRestraint = 0;
  SelectOnly(0, {ser20});
  const double e = MinimizeSteepestDescent(0, 5);
  EXPECT_TRUE(std::isfinite(e));
  EXPECT_TRUE(IsUnplaced(s.atom(hg)[0]));
}

}  // namespace
