// The edits of a layer's groups: terminal pseudo-groups, deletions with
// every group reference renumbered, bonds, backbone links, waters,
// hydrogens, numbering, loop anchors, the three-pair superposition, random
// shaking, the B-factor spread and the Y2K check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/analysis_services.h"
#include "analysis/bond_tools.h"
#include "analysis/bulk_edits.h"
#include "analysis/group_edits.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "analysis/three_pair_fit.h"
#include "build/add_residue.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hydrogen_names.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/rename_dialogs.h"
#include "toolbox/scripted.h"

namespace {

std::string Name(const GroupRecord& g) { return std::string(g.resName, strnlen(g.resName, 3)); }

std::vector<std::string> Names(const LayerRecord& L) {
  std::vector<std::string> n;
  for (const auto& g : L.groups) n.push_back(Name(*g));
  return n;
}

// Chain A of three linked alanines, chain B of a proline and an alanine,
// a HET group bonded to itself and to group 5, and a water.
LayerRecord& TwoChains() {
  ResetProgramState();
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 3, -60, -45, 'A');
  AddIdealChain(L, 2, -60, -45, 'A', 180.0, 'B');
  L.groups[3]->code = 'P';
  std::memcpy(L.groups[3]->resName, "PRO", 4);
  const int het = AddFixtureGroup(L, kHetCode, "NAG", {{" C1 ", "C2", 9, 9, 9}, {" O1 ", "O_", 10, 9, 9}});
  GroupBond inner;
  inner.atom = 0;
  inner.partnerAtom = 1;
  inner.partnerGroup = static_cast<uint32_t>(het);
  L.groups[het]->bonds.push_back(inner);
  AddFixtureWater(L, 20, 20, 20);
  ClearAlertLog();
  return L;
}

int Find(const LayerRecord& L, const char* name, int from = 0) {
  for (int g = from; g < L.groupCount(); ++g)
    if (Name(*L.groups[g]) == name) return g;
  return -1;
}

TEST(TerminalGroups, OxtAndHhtGoWhereChainsEndOnce) {
  LayerRecord& L = TwoChains();
  // A bond of an earlier group into the part that moves: the HET group's
  // own bond names its own index, which moves by every insertion before it.
  ASSERT_EQ(AddCTerminalOxygens(0), 0);
  ASSERT_EQ(AddCTerminalOxygens(0), 0);  // twice: nothing more
  EXPECT_EQ(Names(L), (std::vector<std::string>{"ALA", "ALA", "ALA", "OXT", "PRO", "ALA", "OXT", "NAG", "HOH"}));
  const GroupRecord& oxt = *L.groups[3];
  EXPECT_TRUE(oxt.flags & kGroupOXT);
  EXPECT_TRUE(L.groups[2]->flags & kGroupBeforeOXT);
  EXPECT_EQ(oxt.chain, 'A');
  EXPECT_STREQ(oxt.resNumText, L.groups[2]->resNumText);
  ASSERT_EQ(oxt.bonds.size(), 1u);
  EXPECT_EQ(oxt.bonds[0].partnerGroup, 2u);
  EXPECT_EQ(oxt.bonds[0].partnerAtom, 2u);
  EXPECT_NEAR(Distance(Point3(oxt.atom(0)), Point3(L.groups[2]->atom(2))), 1.229, 1e-9);
  EXPECT_FLOAT_EQ(L.atomInfos[3][0].charge, -0.36f);
  EXPECT_FLOAT_EQ(L.atomInfos[2][2].charge, 0.72f);
  EXPECT_EQ(L.atomInfos[2][3].ffType, 2);
  EXPECT_EQ(L.groups[6]->bonds[0].partnerGroup, 5u);
  EXPECT_EQ(L.groups[7]->bonds[0].partnerGroup, 7u) << "the HET group's own bond follows it";

  // N-terminal hydrogens: before Ala 1 and before the proline of chain B
  // (NH2+, its two hydrogens 1 A from N beside CA and CD).
  ASSERT_EQ(AddNTerminalHydrogens(0), 0);
  ASSERT_EQ(AddNTerminalHydrogens(0), 0);
  EXPECT_EQ(Names(L),
            (std::vector<std::string>{"HHT", "ALA", "ALA", "ALA", "OXT", "HHT", "PRO", "ALA", "OXT", "NAG", "HOH"}));
  if (L.groups[6]->atomCount >= 7)
    for (int a = 0; a < 2; ++a) {
      const Point3 h(L.groups[5]->atom(a)), n(L.groups[6]->atom(0));
      EXPECT_NEAR(Distance(h, n), 1.0, 1e-9);
      EXPECT_NEAR(ComputeBondAngle(h, n, Point3(L.groups[6]->atom(1))),
                  ComputeBondAngle(h, n, Point3(L.groups[6]->atom(6))), 1.0);
    }
  const GroupRecord& hht = *L.groups[0];
  EXPECT_TRUE(hht.flags & kGroupHHT);
  EXPECT_TRUE(L.groups[1]->flags & kGroupAfterHHT);
  ASSERT_EQ(hht.atomCount, 2);
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(Distance(Point3(hht.atom(a)), Point3(L.groups[1]->atom(0))), 1.0, 1e-9);
    EXPECT_EQ(hht.bonds[a].partnerGroup, 1u);
    EXPECT_FLOAT_EQ(L.atomInfos[0][a].charge, 0.248f);
  }
  EXPECT_FLOAT_EQ(L.atomInfos[1][0].charge, -0.744f);
  EXPECT_EQ(L.groups[4]->bonds[0].partnerGroup, 3u);
  EXPECT_EQ(L.groups[9]->bonds[0].partnerGroup, 9u);
  EXPECT_TRUE(L.unsavedChanges);

  // The pseudo-groups are placed again from their residues.
  L.groups[4]->atom(0)[0] = 0;
  L.groups[0]->atom(1)[0] = 0;
  PlaceTerminalPseudoGroups(0);
  EXPECT_NEAR(Distance(Point3(L.groups[4]->atom(0)), Point3(L.groups[3]->atom(2))), 1.229, 1e-9);
  EXPECT_NEAR(Distance(Point3(L.groups[0]->atom(1)), Point3(L.groups[1]->atom(0))), 1.0, 1e-9);
}

// A residue bonded to a cap ends no chain: it gets no OXT (which stood
// 0.1 A from the cap's N), and the saved file has no TER between
// the residue and its cap. helix_amber ends both chains in NME; the end of
// chain C of 2jo4 (Debian freesasa's test data) is a tyrosine and an NH2
// cap; ubiquitin ends uncapped.
TEST(TerminalGroups, CappedEndsGetNoOxtOrHht) {
  const std::string tyrosineCap =
      "ATOM    837  N   TYR C  65       6.568  -7.472   7.074  1.00  0.00           N\n"
      "ATOM    838  CA  TYR C  65       7.049  -7.426   5.716  1.00  0.00           C\n"
      "ATOM    839  C   TYR C  65       8.530  -7.167   5.644  1.00  0.00           C\n"
      "ATOM    840  O   TYR C  65       9.071  -6.307   6.234  1.00  0.00           O\n"
      "ATOM    841  CB  TYR C  65       6.308  -6.324   4.990  1.00  0.00           C\n"
      "ATOM    842  CG  TYR C  65       4.959  -6.631   4.405  1.00  0.00           C\n"
      "ATOM    843  CD1 TYR C  65       4.754  -7.688   3.518  1.00  0.00           C\n"
      "ATOM    844  CD2 TYR C  65       3.924  -5.728   4.655  1.00  0.00           C\n"
      "ATOM    845  CE1 TYR C  65       3.533  -7.789   2.854  1.00  0.00           C\n"
      "ATOM    846  CE2 TYR C  65       2.700  -5.810   3.994  1.00  0.00           C\n"
      "ATOM    847  CZ  TYR C  65       2.513  -6.851   3.073  1.00  0.00           C\n"
      "ATOM    848  OH  TYR C  65       1.329  -6.976   2.419  1.00  0.00           O\n"
      "HETATM  858  N   NH2 C  66       9.235  -7.862   4.853  1.00  0.00           N\n"
      "HETATM  859  HN1 NH2 C  66      10.204  -7.673   4.763  1.00  0.00           H\n"
      "HETATM  860  HN2 NH2 C  66       8.810  -8.589   4.383  1.00  0.00           H\n"
      "END\n";
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("capped_ends_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/tyr_nh2.pdb") << tyrosineCap;
  struct Row {
    const char* what;
    std::string path;
    int oxt, hht;  // pseudo-groups afterwards
  } rows[] = {
      // (the loader keeps no ACE group: both chains start uncapped)
      {"NME caps on both chains", std::string(TALMA_SHARED_DIR) + "/data/structures/helix_amber.pdb", 0, 2},
      {"an NH2 cap 2.1 A from the O", dir + "/tyr_nh2.pdb", 0, 1},
      {"no cap (the file's OXT is read)", std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetProgramState();
    ASSERT_EQ(LoadStructureFile(r.path, nullptr), 1) << r.path;
    LayerRecord& L = gLayer[0];
    auto pseudoGroups = [&] {
      int n = 0;
      for (const auto& g : L.groups) n += (g->flags & (kGroupOXT | kGroupHHT)) ? 1 : 0;
      return n;
    };
    const int before = L.groupCount() - pseudoGroups();
    // As Build > Add C-terminal Oxygen does, and as the loop tools do over
    // the whole layer, twice.
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(AddCTerminalOxygens(0), 0);
      ASSERT_EQ(AddNTerminalHydrogens(0), 0);
    }
    int oxt = 0, hht = 0;
    for (const auto& g : L.groups) {
      oxt += (g->flags & kGroupOXT) ? 1 : 0;
      hht += (g->flags & kGroupHHT) ? 1 : 0;
    }
    EXPECT_EQ(oxt, r.oxt);
    EXPECT_EQ(hht, r.hht);
    EXPECT_EQ(L.groupCount(), before + r.oxt + r.hht);
    // The saved file: no TER right before a cap's atoms.
    const std::string saved = dir + "/saved.pdb";
    ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
    std::ifstream in(saved);
    std::string line, previous;
    int ters = 0;
    while (std::getline(in, line)) {
      if (previous.rfind("TER", 0) == 0 && line.size() > 20 &&
          (line.compare(17, 3, "NME") == 0 || line.compare(17, 3, "NH2") == 0))
        ADD_FAILURE() << "TER before the cap: " << line;
      ters += line.rfind("TER", 0) == 0 ? 1 : 0;
      previous = line;
    }
    EXPECT_EQ(ters, r.oxt) << "a TER follows each OXT, and only an OXT";
  }
  std::filesystem::remove_all(dir);
}

TEST(GroupDeletion, ReferencesStayTrueAndPseudoGroupsFollow) {
  struct Case {
    const char* what;
    std::vector<int> selected;       // group indices after the pseudo-groups were added
    std::vector<std::string> left;
    const char* alert;
  } cases[] = {
      {"group 0 (the HHT) and with it nothing else", {0},
       {"ALA", "ALA", "ALA", "OXT", "HHT", "PRO", "ALA", "OXT", "NAG", "HOH"}, nullptr},
      {"the residue of an OXT takes the OXT along", {3},
       {"HHT", "ALA", "ALA", "HHT", "PRO", "ALA", "OXT", "NAG", "HOH"}, nullptr},
      {"the first residue takes its HHT along", {1}, {"ALA", "ALA", "OXT", "HHT", "PRO", "ALA", "OXT", "NAG", "HOH"},
       nullptr},
      {"the last group", {10}, {"HHT", "ALA", "ALA", "ALA", "OXT", "HHT", "PRO", "ALA", "OXT", "NAG"}, nullptr},
      {"everything leaves the last group", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"HOH"},
       "One group will be left. Use the Close Layer item of the File menu to remove a layer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord& L = TwoChains();
    AddCTerminalOxygens(0);
    AddNTerminalHydrogens(0);
    ASSERT_EQ(L.groupCount(), 11);
    for (int g : c.selected) L.groups[g]->flags |= kGroupSelected;
    ClearAlertLog();
    DeleteSelectedGroups(0);
    EXPECT_EQ(Names(L), c.left);
    if (c.alert) {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, c.alert);
    } else {
      EXPECT_TRUE(AlertLog().empty());
    }
    for (const auto& g : L.groups) {
      EXPECT_FALSE(g->flags & kGroupSelected);
      for (const GroupBond& b : g->bonds) {
        ASSERT_LT(b.partnerGroup, static_cast<uint32_t>(L.groupCount()));
        // Every bond still joins the same kind of partner it joined.
        const std::string partner = Name(*L.groups[b.partnerGroup]);
        if (Name(*g) == "NAG") EXPECT_EQ(partner, "NAG");
        else EXPECT_TRUE(partner == "ALA" || (Name(*g) == "HHT" && partner == "PRO")) << partner;
      }
    }
    // No group is linked to a group that is gone.
    ASSERT_FALSE(L.groups.empty());
    EXPECT_FALSE(L.groups.front()->flags & kGroupLinkedPrev);
    EXPECT_FALSE(L.groups.back()->flags & kGroupLinkedNext);
  }
  // Deleting group 0 of a layer whose later HET group bonds to a later
  // group: the entry keeps naming that group under its new index.
  LayerRecord& L = TwoChains();
  GroupBond toWater;
  toWater.atom = 1;
  toWater.partnerAtom = 0;
  toWater.partnerGroup = 6;
  L.groups[5]->bonds.push_back(toWater);
  GroupBond toFirst = toWater;
  toFirst.partnerGroup = 0;
  L.groups[5]->bonds.push_back(toFirst);
  DeleteGroups(0, 0, 1, true);
  ASSERT_EQ(Name(*L.groups[4]), "NAG");
  ASSERT_EQ(L.groups[4]->bonds.size(), 2u);  // the bond to the deleted group is gone
  EXPECT_EQ(L.groups[4]->bonds[0].partnerGroup, 4u);
  EXPECT_EQ(L.groups[4]->bonds[1].partnerGroup, 5u);
  EXPECT_FALSE(L.groups[0]->flags & kGroupLinkedPrev);
  DeleteGroups(0, 4, 100, false);  // clipped to the end
  EXPECT_EQ(L.groupCount(), 4);
}

TEST(Bonds, AddedOnceAndRemovedBothWays) {
  LayerRecord& L = TwoChains();
  const int het = Find(L, "NAG");
  EXPECT_EQ(AddBondRecord(0, het, 1, 4, 1), 0);
  EXPECT_EQ(AddBondRecord(0, het, 1, 4, 1), 0);  // twice
  EXPECT_EQ(AddBondRecord(0, 4, 1, het, 1), 0);  // reversed
  EXPECT_EQ(L.groups[het]->bonds.size(), 2u);
  EXPECT_TRUE(L.groups[4]->bonds.empty());
  // A bond listed in both groups (as CONECT records give it) goes from both.
  GroupBond reverse;
  reverse.atom = 1;
  reverse.partnerAtom = 1;
  reverse.partnerGroup = static_cast<uint32_t>(het);
  L.groups[4]->bonds.push_back(reverse);
  EXPECT_EQ(RemoveBondRecord(0, 4, 1, het, 1), 0);
  EXPECT_EQ(L.groups[het]->bonds.size(), 1u);
  EXPECT_TRUE(L.groups[4]->bonds.empty());
  EXPECT_EQ(RemoveBondRecord(0, 4, 1, het, 1), 1);

  // The tool: the first atom must be in a HET group with bonds.
  ResetProgramState();
  LayerRecord& M = TwoChains();
  const int nag = Find(M, "NAG");
  PickAddBond();
  gPicks[0] = PickRecord{0, {0, 0, 0}, 1, 1};
  PickAddBond();
  EXPECT_EQ(gResultText, "Atom does not belong to HET group");
  EXPECT_EQ(gPickStep, 0);
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(nag), 0};
  PickAddBond();
  EXPECT_EQ(gPickStep, 1);
  gPicks[1] = PickRecord{1, {0, 0, 0}, 1, 1};
  PickAddBond();
  EXPECT_EQ(gResultText, "Atom does not belong to same layer");
  gPicks[1] = PickRecord{0, {0, 0, 0}, 1, kPolarHydrogenAtom};
  PickAddBond();
  EXPECT_EQ(gResultText, "Adding a bond to an Hydrogen is not yet implemented");
  gPicks[1] = PickRecord{0, {0, 0, 0}, 1, 1};
  PickAddBond();
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(M.groups[nag]->bonds.back().partnerGroup, 1u);
}

TEST(Backbone, BreakAndLigateAtTheEnds) {
  LayerRecord& L = TwoChains();
  auto linked = [&](int i) { return (L.groups[i]->flags & kGroupLinkedNext) && (L.groups[i + 1]->flags & kGroupLinkedPrev); };
  ASSERT_TRUE(linked(0) && linked(1));
  struct Case {
    const char* what;
    int group, atom;
    bool link01, link12;
  } breaks[] = {
      {"N of the first residue: its link to the next", 0, 0, false, true},
      {"C of the last residue of chain A: nothing to break", 2, 2, false, true},
      {"N of residue 2", 2, 0, false, false},
  };
  for (const Case& c : breaks) {
    SCOPED_TRACE(c.what);
    PickBreakBackbone();
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(c.group), static_cast<uint32_t>(c.atom)};
    PickBreakBackbone();
    EXPECT_EQ(gPickTool, kNoPickTool);
    EXPECT_EQ(linked(0), c.link01);
    EXPECT_EQ(linked(1), c.link12);
  }
  // A CA is refused and the tool waits.
  PickBreakBackbone();
  gPicks[0] = PickRecord{0, {0, 0, 0}, 1, 1};
  const int beeps = ScriptBeepCount();
  PickBreakBackbone();
  EXPECT_EQ(ScriptBeepCount(), beeps + 1);
  EXPECT_EQ(gPickTool, kPickBreakBackbone);
  EndPickTool();

  // Ligating the first group links it to the next only; a HET group or a
  // water is never linked; chain B stays apart from chain A.
  for (int g : {0, 5, 6, 2}) {
    PickLigateBackbone();
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(g), 1};
    PickLigateBackbone();
  }
  EXPECT_TRUE(linked(0));
  EXPECT_TRUE(linked(1));
  EXPECT_FALSE(L.groups[2]->flags & kGroupLinkedNext);
  EXPECT_FALSE(L.groups[5]->flags & (kGroupLinkedNext | kGroupLinkedPrev));
  EXPECT_FALSE(L.groups[6]->flags & (kGroupLinkedNext | kGroupLinkedPrev));
}

TEST(Waters, PlacedOnTheSphereAroundThePick) {
  LayerRecord& L = TwoChains();
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  const int count = L.groupCount();
  PickAddWater();
  gPicks[0] = PickRecord{0, {0, 0, 0}, 1, 1};
  StorePoint(gPicks[0].point, Point3(L.groups[1]->atom(1)));
  PickAddWater();
  ASSERT_EQ(L.groupCount(), count + 1);
  const GroupRecord& w = *L.groups[count];
  EXPECT_EQ(w.code, kHetCode);
  EXPECT_EQ(Name(w), "HOH");
  EXPECT_TRUE(w.flags & kGroupSolvent);
  EXPECT_EQ(std::atoi(w.resNumText), std::atoi(L.groups[count - 1]->resNumText) + 1);
  const double d = Distance(Point3(w.atom(0)), Point3(L.groups[1]->atom(1)));
  EXPECT_GE(d, 2.6 - 1e-9);
  EXPECT_LE(d, 3.2 + 1e-9);
  for (int g = 0; g < count; ++g) EXPECT_FALSE(L.groups[g]->flags & kGroupSelected);
  EXPECT_TRUE(w.flags & kGroupSelected);
  EXPECT_EQ(gPickTool, kNoPickTool);
}

// Waters at H-bond distance (2.6 to 3.2 A) from the picked atom, at least
// 2.5 A from every other heavy atom and 1.8 A from every hydrogen. On
// ubiquitin: Lys 27 NZ faces Asp 52 OD2 2.9 A away, so a water on a plain
// 2.6 A sphere around NZ could sit on the acid; the CA of Gln 31 and the O
// of Glu 51 are buried (no room anywhere in the shell): an alert, no water,
// and the tool waits. On 2BEG (NMR, every hydrogen) a water beside Glu 22
// stood 2.1 A from its HG2 when only heavy atoms were kept clear.
TEST(Waters, AtHBondDistanceAndClearOfEveryOtherAtom) {
  struct Case {
    const char* file;
    int residue;
    const char* atom;
    bool room;
  };
  const Case cases[] = {
      {"1ubq.pdb", 27, " NZ ", true}, {"1ubq.pdb", 11, " NZ ", true},  {"1ubq.pdb", 52, " OD2", true},
      {"1ubq.pdb", 63, " NZ ", true}, {"1ubq.pdb", 31, " CA ", false}, {"1ubq.pdb", 51, " O  ", false},
      {"2BEG.pdb", 22, " OE1", true}, {"2BEG.pdb", 22, " OE2", true},  {"2BEG.pdb", 22, " CD ", true},
      {"2BEG.pdb", 28, " NZ ", true}, {"2BEG.pdb", 23, " OD1", true},  {"2BEG.pdb", 26, " OG ", true},
      {"2BEG.pdb", 27, " ND2", true}, {"2BEG.pdb", 35, " SD ", true},
  };
  int hydrogensSeen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.residue) + c.atom);
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure(c.file), 1) << c.file << " does not load";
    LayerRecord& L = gLayer[0];
    int group = -1;
    for (int g = 0; g < L.groupCount() && group < 0; ++g)
      if (!IsHetGroup(*L.groups[g]) && std::atoi(L.groups[g]->resNumText) == c.residue) group = g;
    ASSERT_GE(group, 0);
    const int atom = AtomIndex(L, group, c.atom);
    ASSERT_GE(atom, 0);
    const int count = L.groupCount();
    PickAddWater();
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(group), static_cast<uint32_t>(atom)};
    StorePoint(gPicks[0].point, Point3(L.groups[group]->atom(atom)));
    ClearAlertLog();
    PickAddWater();
    if (!c.room) {
      EXPECT_EQ(L.groupCount(), count);
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, "Sorry, there is no room for a water at H-bond distance (2.6 to 3.2 A) from this atom.");
      EXPECT_EQ(gPickTool, kPickAddWater);
      EndPickTool();
      continue;
    }
    ASSERT_EQ(L.groupCount(), count + 1);
    EXPECT_TRUE(AlertLog().empty());
    const Point3 water(L.groups[count]->atom(0));
    const double toPicked = Distance(water, Point3(L.groups[group]->atom(atom)));
    EXPECT_GE(toPicked, 2.6 - 1e-9);
    EXPECT_LE(toPicked, 3.2 + 1e-9);
    // Every atom of the layer: the heavy atoms, the hydrogen slots of the
    // groups and the hydrogen table.
    double nearest = 1e9, nearestH = 1e9;
    std::string nearestName, nearestHName;
    auto consider = [&](const double* p, bool hydrogen, const std::string& name) {
      if (IsUnplaced(p[0])) return;
      const double d = Distance(water, Point3(p));
      double& best = hydrogen ? nearestH : nearest;
      if (d < best) {
        best = d;
        (hydrogen ? nearestHName : nearestName) = name;
      }
    };
    for (int g = 0; g < count; ++g) {
      const GroupRecord& G = *L.groups[g];
      const std::string id = Name(G) + G.resNumText;
      for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) {
        if (g == group && a == atom) continue;
        const bool hydrogen = a >= G.atomCount || L.atomInfos[g][a].element == kElementH;
        hydrogensSeen += hydrogen && !IsUnplaced(G.atom(a)[0]) ? 1 : 0;
        consider(G.atom(a), hydrogen, id + (a < static_cast<int>(L.atomInfos[g].size()) ? L.atomInfos[g][a].name : "H"));
      }
    }
    for (const PolarHydrogen& h : L.polarHydrogens) {
      consider(h.coords, true, std::string("table ") + h.name);
      ++hydrogensSeen;
    }
    EXPECT_GE(nearest, 2.5) << "nearest other heavy atom " << nearestName;
    EXPECT_GE(nearestH, 1.8) << "nearest hydrogen " << nearestHName;
    std::printf("%s: water at %.2f A from %d%s; nearest other heavy atom %s at %.2f A, nearest hydrogen %s at %.2f A\n",
                c.file, toPicked, c.residue, c.atom, nearestName.c_str(), nearest, nearestHName.c_str(), nearestH);
    EXPECT_EQ(gPickTool, kNoPickTool);
  }
  EXPECT_GT(hydrogensSeen, 0) << "2BEG's hydrogens were loaded";
}

TEST(Hydrogens, OnlyPolarOnesStay) {
  LayerRecord& L = TwoChains();
  const int nag = Find(L, "NAG");
  auto add = [&](int group, int atom) {
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(group);
    h.atom = static_cast<uint32_t>(atom);
    L.polarHydrogens.push_back(h);
  };
  add(0, 1);    // on a CA
  add(nag, 1);  // on an O
  add(1, 0);    // on an N
  add(nag, 0);  // on a C
  add(2, 0);    // the last entry, polar
  RemoveNonPolarHydrogens(0);
  ASSERT_EQ(L.polarHydrogenCount(), 3);
  EXPECT_EQ(L.polarHydrogens[0].group, static_cast<uint32_t>(nag));
  EXPECT_EQ(L.polarHydrogens[2].group, 2u);
  EXPECT_TRUE(L.flags & kLayerRebuildHydrogens);
}

TEST(Numbering, ChainAndNumbersOfTheSelection) {
  LayerRecord& L = TwoChains();
  for (int g : {1, 2, 3, 5}) L.groups[g]->flags |= kGroupSelected;
  SetChainOfSelection(0, 'Z');
  EXPECT_EQ(L.groups[1]->chain, 'Z');
  EXPECT_EQ(L.groups[4]->chain, 'B');
  EXPECT_TRUE(RenumberSelection(0, 998));
  EXPECT_STREQ(L.groups[1]->resNumText, "998");
  EXPECT_STREQ(L.groups[2]->resNumText, "999");
  EXPECT_STREQ(L.groups[3]->resNumText, "1000");  // four digits fit the number text
  EXPECT_STREQ(L.groups[5]->resNumText, "6");  // after the first run: untouched
  EXPECT_FALSE(RenumberSelection(0, 9998));      // would pass 9999: nothing changes
  EXPECT_STREQ(L.groups[1]->resNumText, "998");
  RenumberSelection(0, 7);
  EXPECT_STREQ(L.groups[1]->resNumText, "7  ");
  EXPECT_STREQ(L.groups[3]->resNumText, "9  ");
}

TEST(LoopAnchors, RefusalsLeaveTheLayerAlone) {
  LayerRecord& L = TwoChains();
  AddIdealChain(L, 6, -60, -45, 'A', 180.0, 'C');
  gCurrentLayer = 0;
  PickLoopAnchors(false);  // adds the pseudo-groups, starts the tool
  EXPECT_EQ(gPickTool, kPickLoopAnchors);
  const int c0 = Find(L, "ALA", Find(L, "HOH"));  // the first residue of chain C
  struct Case {
    const char* what;
    int first, last;
    const char* alert;
  } cases[] = {
      {"fewer than two residues between", c0, c0 + 2, "It is impossible to rebuild a loop containing less than 2 amino-acids"},
      {"a HET group inside", Find(L, "ALA", 6), c0 + 1,
       "You can only rebuild loops with amino acids. (the segment contains HETATM or HHT or OXT)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlertLog();
    const int groups = L.groupCount();
    const int found = gLoopsFound = 7;
    if (gPickTool != kPickLoopAnchors) PickLoopAnchors(false);
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(c.first), 1};
    PickLoopAnchors(false);
    ASSERT_EQ(gPickStep, 1);
    gPicks[1] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(c.last), 1};
    const int result = PickLoopAnchors(false);
    EXPECT_EQ(gPickTool, kNoPickTool);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, c.alert);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gLoopsFound, found);  // no search ran
    EXPECT_EQ(L.groupCount(), groups);
  }
  // An anchor outside the current layer is refused at once.
  gLastLayer = 1;
  AddIdealChain(gLayer[1], 2, -60, -45);
  PickLoopAnchors(false);
  gPicks[0] = PickRecord{1, {0, 0, 0}, 0, 1};
  ClearAlertLog();
  PickLoopAnchors(false);
  EXPECT_EQ(gPickStep, 0);
  EXPECT_EQ(AlertLog().back().text, "You can only rebuild loops in the current Control Layer.");
  EndPickTool();
}

// Two anchors of 1ubq around the L8-T9-G10 turn: the phi/psi search runs
// between them, with the shipped library (candidates in a new result file)
// and with a library that offers no pair (the "no loop" alert).
TEST(LoopAnchors, TheSearchRunsBetweenTheAnchors) {
  const std::string box = MakeSandbox("loop_anchors_" + std::to_string(getpid()));
  const std::string savedBase = gBaseDir, savedTemp = gTempDir;
  std::filesystem::create_directories(box + "/empty/_stuff_");
  for (const char* name : {"tinyloop.txt", "smalloop.txt", "initloop.txt"})
    std::ofstream(box + "/empty/_stuff_/" + name) << "#INIT_LOOP no pairs\n";
  gTempDir = box;
  struct Case {
    const char* what;
    std::string base;
    bool found;
  } cases[] = {
      {"the shipped library", std::string(TALMA_SOURCE_DIR) + "/data", true},
      {"a library without pairs", box + "/empty", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
    gBaseDir = c.base;
    gCurrentLayer = 0;
    PickLoopAnchors(false);  // adds the pseudo-groups, starts the tool
    const LayerRecord& L = gLayer[0];
    auto residue = [&](int number) {
      for (int g = 0; g < L.groupCount(); ++g)
        if (L.groups[g]->code != kHetCode && !(L.groups[g]->flags & (kGroupHHT | kGroupOXT)) &&
            std::atoi(L.groups[g]->resNumText) == number)
          return g;
      return -1;
    };
    const int a = residue(7), b = residue(11);
    ASSERT_GT(a, 0);
    const std::vector<double> before = L.groups[a + 1]->coords;
    ClearAlertLog();
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(b), 1};  // the anchors in either order
    PickLoopAnchors(false);
    gPicks[1] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(a), 1};
    gLoopsFound = -1;
    EXPECT_EQ(PickLoopAnchors(false), 0);
    EXPECT_EQ(gPickTool, kNoPickTool);
    EXPECT_EQ(gLoopSearchLayer, 0);
    EXPECT_EQ(gLoopStart, a);
    EXPECT_EQ(gLoopLength, b - a);
    EXPECT_EQ(L.groups[a + 1]->coords, before);  // the trials are undone
    if (c.found) {
      EXPECT_TRUE(AlertLog().empty());
      ASSERT_GT(gLoopsFound, 0);
      std::ifstream list(gPath);
      std::string line;
      for (int k = 0; k < 4 && std::getline(list, line); ++k) {
      }
      EXPECT_EQ(line, "LTG");  // the sequence line of the result file
    } else {
      EXPECT_EQ(gLoopsFound, 0);
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, "Sorry, no loop could be found with the list of Phi/Psi angles you have provided.");
    }
  }
  gBaseDir = savedBase;
  gTempDir = savedTemp;
  RemoveSandbox(box);
}

PickRecord AtomPick(int layer, int group, int atom) {
  PickRecord p{layer, {0, 0, 0}, static_cast<uint32_t>(group), static_cast<uint32_t>(atom)};
  StorePoint(p.point, Point3(gLayer[layer].groups[group]->atom(atom)));
  return p;
}

TEST(ThreePairs, TripletsCoincideAndBadPicksAreRefused) {
  ResetProgramState();
  StartFixtureLayer();
  AddIdealChain(gLayer[0], 4, -60, -45);
  gLastLayer = 1;
  AddIdealChain(gLayer[1], 4, -60, -45);
  MoveFixtureGroups(gLayer[1], 0, 3, 70, 5, -4, 9);
  PickSuperposeThreeAtoms();
  EXPECT_EQ(gPromptText, "Pick 1st atom (static model)");
  auto give = [](const PickRecord& p) {
    gPicks[gPickStep] = p;
    PickSuperposeThreeAtoms();
  };
  give(AtomPick(0, 0, 1));
  const int beeps = ScriptBeepCount();
  give(AtomPick(0, 1, 1));  // the first atom to move in the static layer
  EXPECT_EQ(gPickStep, 1);
  give(AtomPick(1, 0, 1));
  give(AtomPick(1, 2, 1));  // the second static atom in the moving layer
  EXPECT_EQ(gPickStep, 2);
  give(AtomPick(0, 0, 1));  // on the first static atom
  EXPECT_EQ(gPickStep, 2);
  EXPECT_EQ(ScriptBeepCount(), beeps + 3);
  give(AtomPick(0, 2, 1));
  give(AtomPick(1, 2, 1));
  // A third static atom on the line of the first two.
  PickRecord onLine = AtomPick(0, 0, 1);
  StorePoint(onLine.point, Point3(gPicks[0].point) * 2.0 - Point3(gPicks[2].point));
  give(onLine);
  EXPECT_EQ(gPickStep, 4);
  EXPECT_NE(gResultText.find("line"), std::string::npos);
  give(AtomPick(0, 3, 2));
  give(AtomPick(1, 3, 2));
  EXPECT_EQ(gPickTool, kNoPickTool);
  // The moved chain lies on the static one.
  for (int g = 0; g < 4; ++g)
    for (int a = 0; a < 4; ++a)
      EXPECT_LT(Distance(Point3(gLayer[1].groups[g]->atom(a)), Point3(gLayer[0].groups[g]->atom(a))), 1e-6);
  EXPECT_TRUE(gLayer[1].flags & kLayerCanMove);
}

TEST(Randomize, SameShakeEveryTimeAndExactLengths) {
  LayerRecord& L = TwoChains();
  for (int g : {0, 2}) L.groups[g]->flags |= kGroupSelected;
  // The amide hydrogen of the third residue, 1.01 A out on the bisector of
  // C(i-1)-N-CA.
  const Point3 n(L.groups[2]->atom(0)), ca(L.groups[2]->atom(1)), c(L.groups[1]->atom(2));
  auto amide = [](const Point3& n, const Point3& ca, const Point3& c) {
    const Point3 out = (ca - n) * (1 / Length(ca - n)) + (c - n) * (1 / Length(c - n));
    return n - out * (1.01 / Length(out));
  };
  PolarHydrogen h;
  h.group = 2;
  std::memcpy(h.name, " H  ", 5);
  StorePoint(h.coords, amide(n, ca, c));
  L.polarHydrogens.push_back(h);
  const std::vector<double> a0 = L.groups[0]->coords, a1 = L.groups[1]->coords;
  EXPECT_EQ(RandomizeSelectedGroups(0, 0.0), 0);
  EXPECT_EQ(L.groups[0]->coords, a0);
  ASSERT_EQ(RandomizeSelectedGroups(0, 0.5), 0);
  const std::vector<double> once = L.groups[0]->coords;
  for (int a = 0; a < 4; ++a)
    EXPECT_NEAR(Distance(Point3(&once[3 * a]), Point3(&a0[3 * a])), 0.5, 1e-12);
  EXPECT_EQ(L.groups[1]->coords, a1);  // not selected
  // The hydrogen follows its shaken carrier: on the new bisector, as far
  // from its N as before.
  {
    const Point3 sn(L.groups[2]->atom(0)), sca(L.groups[2]->atom(1)), sc(L.groups[1]->atom(2));
    ASSERT_EQ(L.polarHydrogens.size(), 1u);
    EXPECT_LT(Distance(Point3(L.polarHydrogens[0].coords), amide(sn, sca, sc)), 1e-9);
    EXPECT_GT(Distance(Point3(L.polarHydrogens[0].coords), Point3(h.coords)), 0.1);
  }
  L.groups[0]->coords = a0;
  RandomizeSelectedGroups(0, 0.5);
  EXPECT_EQ(L.groups[0]->coords, once);
  for (double bad : {-0.1, std::nan("")}) {
    ClearAlertLog();
    EXPECT_EQ(RandomizeSelectedGroups(0, bad), 1);
    EXPECT_EQ(AlertLog().size(), 1u);
  }
  // The generator's first values from its fixed seeds.
  ResetRandomGenerator();
  const double u = NextUniform();
  EXPECT_GT(u, 0);
  EXPECT_LT(u, 1);
  ResetRandomGenerator();
  EXPECT_EQ(NextUniform(), u);
}

// The N-terminal group's hydrogens are not shaken on their own: they stand
// on the N of their residue wherever the shake takes it.
TEST(Randomize, NTerminalHydrogensStayOnTheirN) {
  LayerRecord& L = TwoChains();
  ASSERT_EQ(AddNTerminalHydrogens(0), 0);
  ASSERT_TRUE(L.groups[0]->flags & kGroupHHT);
  ASSERT_EQ(L.groups[0]->atomCount, 2);
  for (int g : {0, 1, 2}) L.groups[g]->flags |= kGroupSelected;
  const Point3 n0(L.groups[1]->atom(0));
  ASSERT_EQ(RandomizeSelectedGroups(0, 1.0), 0);
  ASSERT_GT(Distance(Point3(L.groups[1]->atom(0)), n0), 0.9);
  for (int a = 0; a < 2; ++a)
    EXPECT_NEAR(Distance(Point3(L.groups[0]->atom(a)), Point3(L.groups[1]->atom(0))), 1.0, 1e-6) << a;
}

// A modified residue's last atom, the placeholder of its amide hydrogen
// on its N, is not shaken on its own either: it stays on the N, and a save
// writes no hydrogen the layer did not have.
TEST(Randomize, AModifiedResiduesAmidePlaceholderStaysOnItsN) {
  ResetProgramState();
  ASSERT_EQ(LoadSharedStructure("1A8O.pdb"), 1) << "1A8O.pdb does not load";
  LayerRecord& L = gLayer[0];
  std::vector<int> modified;
  for (int g = 0; g < L.groupCount(); ++g) {
    GroupRecord& G = *L.groups[g];
    if (G.code != kModifiedCode || G.atomCount < 2 || L.atomInfos[g][G.atomCount - 1].element != kElementH) continue;
    ASSERT_LT(Distance(Point3(G.atom(G.atomCount - 1)), Point3(G.atom(0))), 0.1);
    modified.push_back(g);
    G.flags |= kGroupSelected;
  }
  ASSERT_GE(modified.size(), 3u);
  std::vector<Point3> n, offset;
  for (int g : modified) {
    const GroupRecord& G = *L.groups[g];
    n.emplace_back(G.atom(0));
    offset.push_back(Point3(G.atom(G.atomCount - 1)) - n.back());
  }
  ASSERT_EQ(RandomizeSelectedGroups(0, 1.0), 0);
  for (size_t k = 0; k < modified.size(); ++k) {
    const GroupRecord& G = *L.groups[modified[k]];
    EXPECT_NEAR(Distance(Point3(G.atom(0)), n[k]), 1.0, 1e-9) << G.resNumText;
    EXPECT_LT(Distance(Point3(G.atom(G.atomCount - 1)), Point3(G.atom(0)) + offset[k]), 1e-9) << G.resNumText;
  }
}

// The same placeholder made the third hydrogen of an N-terminus (an energy
// gave the chain its terminal groups): it goes with the N, at the bond's
// length it had, so a save still writes it.
TEST(Randomize, AModifiedNTerminusThirdHydrogenGoesWithItsN) {
  ResetProgramState();
  InstallAnalysisServices();
  ASSERT_EQ(LoadSharedStructure("1A8O.pdb"), 1) << "1A8O.pdb does not load";
  ASSERT_EQ(AddNTerminalHydrogens(0), 0);
  LayerRecord& L = gLayer[0];
  int g = 0;
  while (g < L.groupCount() && !(L.groups[g]->code == kModifiedCode && g > 0 && (L.groups[g - 1]->flags & kGroupHHT)))
    ++g;
  ASSERT_LT(g, L.groupCount()) << "no modified residue starts a chain";
  GroupRecord& G = *L.groups[g];
  const int last = G.atomCount - 1;
  ASSERT_EQ(L.atomInfos[g][last].element, kElementH);
  const Point3 n(G.atom(0)), offset = Point3(G.atom(last)) - n;
  ASSERT_NEAR(Length(offset), 1.0, 0.05);
  G.flags |= kGroupSelected;
  ASSERT_EQ(RandomizeSelectedGroups(0, 1.0), 0);
  EXPECT_NEAR(Distance(Point3(G.atom(0)), n), 1.0, 1e-9);
  EXPECT_LT(Distance(Point3(G.atom(last)), Point3(G.atom(0)) + offset), 1e-9);
}

TEST(StdDevBFactors, SpreadOverLayersWrittenOnlyWhenAllMatch) {
  auto layers = [](int n) {
    ResetProgramState();
    StartFixtureLayer();
    gLastLayer = n - 1;
    for (int l = 0; l < n; ++l) AddIdealChain(gLayer[l], 3, -60, -45);
    ClearAlertLog();
  };
  layers(2);
  EXPECT_EQ(SetStdDevIntoBFactors(), 0);
  for (int l = 0; l < 2; ++l) EXPECT_EQ(gLayer[l].atomInfos[1][1].bfactor, 0);
  gLayer[1].groups[1]->atom(1)[0] += 1.0;
  SetStdDevIntoBFactors();
  for (int l = 0; l < 2; ++l) {
    EXPECT_EQ(gLayer[l].atomInfos[1][1].bfactor, 70);  // trunc(100 sqrt(2 x 0.5^2))
    EXPECT_EQ(gLayer[l].atomInfos[1][0].bfactor, 0);
  }
  gLayer[1].groups[2]->atom(3)[1] += 500;  // capped
  gLayer[0].groups[0]->atom(2)[2] = kNoPosition;
  SetStdDevIntoBFactors();
  EXPECT_EQ(gLayer[1].atomInfos[2][3].bfactor, 9998);
  EXPECT_EQ(gLayer[1].atomInfos[0][2].bfactor, kNoBFactor);

  // A mismatch anywhere writes nothing.
  layers(3);
  for (int l = 0; l < 3; ++l)
    for (auto& infos : gLayer[l].atomInfos)
      for (AtomInfo& i : infos) i.bfactor = 1234;
  gLayer[2].groups[2]->atomCount = 3;
  EXPECT_EQ(SetStdDevIntoBFactors(), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(gLayer[l].atomInfos[0][0].bfactor, 1234);

  layers(1);
  EXPECT_EQ(SetStdDevIntoBFactors(), 1);
  EXPECT_TRUE(AlertLog().empty());
}

TEST(Y2k, TyrosinesToLysinesOnlyWhenAsked) {
  ResetProgramState();
  CheckY2kCompliance();
  EXPECT_EQ(AlertLog().back().text, "Please load a protein first");
  LayerRecord& ideal = StartFixtureLayer();
  AddIdealChain(ideal, 4, -60, -45);
  ClearAlertLog();
  CheckY2kCompliance();
  EXPECT_EQ(AlertLog().back().text, "This protein is Y2K compliant!");

  // 1ubq's one tyrosine (Y59) and F45 made a second one.
  ResetProgramState();
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  ASSERT_FALSE(gRotamerLibrary.empty());
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
  gCurrentLayer = 0;
  const LayerRecord& L = gLayer[0];
  auto residue = [&](int number) {
    for (int g = 0; g < L.groupCount(); ++g)
      if (L.groups[g]->code != kHetCode && std::atoi(L.groups[g]->resNumText) == number) return g;
    return -1;
  };
  const int f45 = residue(45), y59 = residue(59);
  ASSERT_EQ(L.groups[f45]->code, 'F');
  ASSERT_EQ(L.groups[y59]->code, 'Y');
  MutateAndAccept(0, f45, 'Y');
  ASSERT_EQ(L.groups[f45]->code, 'Y');
  L.groups[0]->flags |= kGroupSelected;
  const std::vector<double> tyrosine = L.groups[y59]->coords;
  QueueQuestionAnswers({0, 1});
  ClearAlertLog();
  CheckY2kCompliance();
  EXPECT_EQ(AlertLog().back().text, "Too bad ;-)");
  EXPECT_EQ(L.groups[y59]->code, 'Y');
  EXPECT_EQ(L.groups[y59]->coords, tyrosine);
  CheckY2kCompliance();
  EXPECT_EQ(AlertLog()[2].text,
            "I'm afraid this protein is not Y2K compliant. I can fix that by mutating the 2 Y to K. Do you wish to "
            "proceed ?");
  EXPECT_EQ(AlertLog().back().text, "You no longer have to worry: all Y have been mutated 2 K  :-)");
  for (int g : {f45, y59}) {
    SCOPED_TRACE(g);
    EXPECT_EQ(L.groups[g]->code, 'K');
    EXPECT_STREQ(L.groups[g]->resName, "LYS");
    EXPECT_EQ(L.groups[g]->atomCount, 9);  // N, CA, C, O and five side-chain atoms
    EXPECT_EQ(L.atomInfos[g].size(), static_cast<size_t>(9 + L.groups[g]->hydrogenCount));
  }
  EXPECT_EQ(gMutationActive, 0);  // kept, not left pending
  // The selection is as before.
  for (int g = 0; g < L.groupCount(); ++g) EXPECT_EQ((L.groups[g]->flags & kGroupSelected) != 0, g == 0) << g;
}


// The N-terminal group made before an energy, on entries as files give
// them: the NH3+ holds three hydrogens 1 A from N and at least 1.5 A from
// each other (the force field's amide hydrogen of the residue included),
// the file's hydrogens stay where they are with their names, and without
// any the three stand staggered about N-CA (H-N-CA-C 60, 180, 300).
TEST(TerminalGroups, NTerminusUsesTheFilesHydrogensOrBuildsAllThree) {
  struct Row {
    const char* file;
    const char* names;  // the file's hydrogens on the N of the first residue
  } rows[] = {
      {"1ubq_gmx.pdb", "H1 H2 H3"},  // made by pdb2gmx
      {"2BEG.pdb", "H"},             // NMR entry, one hydrogen on the first N
      {"1ubq.pdb", ""},              // crystal entry, none
  };
  const std::string savedBase = gBaseDir;
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ResetProgramState();
    InstallAnalysisServices();
    FreeForceField();
    gLoadIgnoreSolvent = 1;
    ASSERT_EQ(LoadSharedStructure(row.file), 1);
    LayerRecord& L = gLayer[0];
    int first = 0;
    while (first < L.groupCount() && !IsAminoAcidGroup(*L.groups[first])) ++first;
    std::vector<PolarHydrogen> fileOnN;
    std::string names;
    for (const PolarHydrogen& h : L.polarHydrogens)
      if (static_cast<int>(h.group) == first && h.atom == 0) {
        fileOnN.push_back(h);
        std::string n(h.name, 4);
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        names += (names.empty() ? "" : " ") + n;
      }
    EXPECT_EQ(names, row.names);
    ASSERT_EQ(PrepareEnergy(0), 0);
    ASSERT_TRUE(L.groups[first]->flags & kGroupHHT);
    const GroupRecord& hht = *L.groups[first];
    const GroupRecord& r = *L.groups[first + 1];
    const Point3 n(r.atom(0));
    std::vector<Point3> onN = {Point3(hht.atom(0)), Point3(hht.atom(1)), Point3(r.atom(r.atomCount))};
    for (size_t a = 0; a < onN.size(); ++a) {
      EXPECT_NEAR(Distance(onN[a], n), 1.0, 0.05) << a;
      for (size_t b = a + 1; b < onN.size(); ++b) EXPECT_GT(Distance(onN[a], onN[b]), 1.5) << a << " " << b;
    }
    // The file's hydrogens: still there, by place, named as they were or as
    // the three of an NH3+ (H1 H2 H3) (in the table or as the group's
    // atoms), and the force field's stand where they stand.
    for (const PolarHydrogen& f : fileOnN) {
      bool kept = false;
      for (const PolarHydrogen& h : L.polarHydrogens)
        kept = kept || ((std::strncmp(h.name, f.name, 4) == 0 || IsTerminalHydrogenName(h.name)) &&
                        Distance(Point3(h.coords), Point3(f.coords)) < 1e-9);
      for (int a = 0; a < 2; ++a)
        kept = kept || (std::strncmp(L.atomInfos[first][a].name, f.name, 4) == 0 &&
                        Distance(Point3(hht.atom(a)), Point3(f.coords)) < 1e-9);
      EXPECT_TRUE(kept) << f.name;
      double nearest = 1e9;
      for (const Point3& p : onN) nearest = std::min(nearest, Distance(p, Point3(f.coords)));
      EXPECT_LT(nearest, 1e-9) << f.name << " is not among the force field's hydrogens";
    }
    if (fileOnN.empty()) {
      const double expected[3] = {60, -60, 180};
      for (int a = 0; a < 3; ++a) {
        const double t = ComputeDihedral(onN[a], n, Point3(r.atom(1)), Point3(r.atom(2)));
        EXPECT_NEAR(std::remainder(t - expected[a], 360.0), 0.0, 0.5) << a << " " << t;
      }
    }
  }
  gBaseDir = savedBase;
  FreeForceField();
}

// The first residue of 1ubq, its N-terminal group made, mutated to a
// proline and back with no other hydrogen in the layer: the proline's N
// carries the group's two clear of CA and CD and none of its own; Discard
// puts back the three as they stood; a proline mutated to an alanine gets
// its third again, with a name of the group's set.
TEST(TerminalGroups, AMutationToOrFromAProlineMakesTheNTerminusOver) {
  const std::string savedBase = gBaseDir;
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  ResetProgramState();
  InstallAnalysisServices();
  gLoadIgnoreSolvent = 1;
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1);
  ASSERT_EQ(AddNTerminalHydrogens(0), 0);
  LayerRecord& L = gLayer[0];
  ASSERT_TRUE(L.groups[0]->flags & kGroupHHT);
  const int r = 1;
  auto onN = [&] {
    std::vector<const PolarHydrogen*> out;
    for (const PolarHydrogen& h : L.polarHydrogens)
      if (static_cast<int>(h.group) == r && h.atom == 0) out.push_back(&h);
    return out;
  };
  ASSERT_EQ(onN().size(), 1u);
  const PolarHydrogen own = *onN()[0];
  const std::vector<double> group = L.groups[0]->coords;
  auto mutate = [&](char code) {
    gMutationLayer = 0;
    gMutationGroup = r;
    gMutationActive = 0;
    gMutationOldCode = L.groups[r]->code;
    MutateGroup(code, -1);
  };
  auto expectNTerminus = [&](size_t ownCount) {
    const GroupRecord& g = *L.groups[r];
    const Point3 n(g.atom(0));
    std::vector<Point3> hs = {Point3(L.groups[0]->atom(0)), Point3(L.groups[0]->atom(1))};
    ASSERT_EQ(onN().size(), ownCount);
    for (const PolarHydrogen* h : onN()) hs.push_back(Point3(h->coords));
    for (size_t a = 0; a < hs.size(); ++a) {
      EXPECT_NEAR(Distance(hs[a], n), 1.0, 0.02) << a;
      for (size_t b = a + 1; b < hs.size(); ++b) EXPECT_GT(Distance(hs[a], hs[b]), 1.5) << a << " " << b;
      EXPECT_GT(Distance(hs[a], Point3(g.atom(1))), 1.9) << a;
      if (g.code == 'P') {
        EXPECT_GT(Distance(hs[a], Point3(g.atom(6))), 1.9) << a;
      }
    }
  };

  mutate('P');
  ASSERT_EQ(L.groups[r]->code, 'P');
  expectNTerminus(0);
  RevertMutation();
  ASSERT_EQ(L.groups[r]->code, 'M');
  ASSERT_EQ(onN().size(), 1u);
  EXPECT_LT(Distance(Point3(onN()[0]->coords), Point3(own.coords)), 1e-9);
  EXPECT_EQ(std::string(onN()[0]->name, 4), std::string(own.name, 4));
  for (size_t k = 0; k < group.size(); ++k) EXPECT_NEAR(L.groups[0]->coords[k], group[k], 1e-9) << k;

  mutate('P');
  AcceptMutation();
  expectNTerminus(0);
  mutate('A');
  AcceptMutation();
  expectNTerminus(1);
  const std::string names[3] = {std::string(TrimmedAtomName(L.atomInfos[0][0].name)),
                                std::string(TrimmedAtomName(L.atomInfos[0][1].name)),
                                std::string(TrimmedAtomName(onN()[0]->name))};
  EXPECT_TRUE(IsTerminalHydrogenName(onN()[0]->name)) << names[2];
  EXPECT_NE(names[2], names[0]);
  EXPECT_NE(names[2], names[1]);

  // A residue added before a proline that starts the chain: the new
  // N-terminus carries three, its own among them.
  mutate('P');
  AcceptMutation();
  expectNTerminus(0);
  PickAddResidue();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(r), 0};
  PickAddResidue();
  ASSERT_TRUE(L.groups[0]->flags & kGroupHHT);
  ASSERT_EQ(L.groups[r + 1]->code, 'P');
  ASSERT_NE(L.groups[r]->code, 'P');
  expectNTerminus(1);
  gBaseDir = savedBase;
}

}  // namespace
