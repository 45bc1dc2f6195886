// Edits followed by a save and a reload: every edit keeps the model whole
// (no hydrogen lost, no atom left behind) and the file the layer writer
// makes reads back through the program's own loader as the model the user
// saw, atom by atom. The saved files are read with python3-gemmi too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis_services.h"
#include "analysis/best_fit.h"
#include "analysis/bulk_edits.h"
#include "analysis/group_edits.h"
#include "analysis/pick_state.h"
#include "analysis/residue_torsions.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "build/add_residue.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/ligation.h"
#include "build/sidechain_annealing.h"
#include "build/build_hooks.h"
#include "build/build_services.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "build/group_reference_check.h"
#include "model/read_back_check.h"
#include "model/residue_bonds.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "maps/electrostatics.h"
#include "maps/fragment_fit.h"
#include "prefs/rename_dialogs.h"
#include "model/dialog_services.h"
#include "shell/maps_link.h"
#include "shell/rama_window.h"
#include "shell/undo.h"
#include "support/check_faults.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"

namespace {

// One atom as the user sees it: heavy atoms of the groups, the hydrogens of
// the table and the atoms of the N-terminal pseudo-groups (which a file
// holds as hydrogens of their residue).
struct SeenAtom {
  std::string residue;  // chain, number, insertion code
  std::string name;
  int element = 0;
  int occupancy = 0;
  double xyz[3] = {0, 0, 0};
};

struct SeenModel {
  std::vector<SeenAtom> heavy;
  std::vector<SeenAtom> hydrogens;
  std::vector<std::string> bonds;  // "residue atom - residue atom" of the explicit bonds
  std::vector<std::string> links;  // residues linked to the next one
};

// Chain, number (as a number: a new water's text is padded) and insertion code.
std::string ResidueKey(const GroupRecord& g) {
  return std::string(1, g.chain) + std::to_string(std::atoi(g.resNumText)) + g.insertionCode + ':';
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// The residue a group's atoms are written under: an OXT pseudo-group goes
// with the residue before it.
int OwnerOf(const LayerRecord& L, int g) {
  return (L.groups[g]->flags & kGroupOXT) && g > 0 ? g - 1 : g;
}

SeenModel See(int layer) {
  const LayerRecord& L = gLayer[layer];
  SeenModel m;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    const bool hht = (G.flags & kGroupHHT) != 0;
    const std::string key = ResidueKey(*L.groups[OwnerOf(L, g)]);
    for (int a = 0; a < G.atomCount; ++a) {
      if (!Placed(G.atom(a))) continue;
      SeenAtom s;
      s.residue = hht && g + 1 < L.groupCount() ? ResidueKey(*L.groups[g + 1]) : key;
      const AtomInfo& info = L.atomInfos[g][a];
      s.name = (G.flags & kGroupOXT) ? "OXT" : std::string(info.name);
      s.element = info.element;
      s.occupancy = info.occupancy;
      std::memcpy(s.xyz, G.atom(a), sizeof s.xyz);
      // A modified residue's last atom is the backbone hydrogen the loader
      // adds; it is not written.
      if (G.code == kModifiedCode && !(G.flags & (kGroupHHT | kGroupOXT)) && a == G.atomCount - 1) continue;
      (hht || info.element == kElementH ? m.hydrogens : m.heavy).push_back(s);
    }
    if ((G.flags & kGroupLinkedNext) && g + 1 < L.groupCount()) m.links.push_back(key);
    if (!hht)
      for (const GroupBond& b : G.bonds) {
        if (b.partnerGroup >= static_cast<uint32_t>(L.groupCount())) continue;
        m.bonds.push_back(key + ' ' + L.atomInfos[g][b.atom].name + " - " +
                          ResidueKey(*L.groups[b.partnerGroup]) + ' ' +
                          L.atomInfos[b.partnerGroup][b.partnerAtom].name);
      }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(L.groupCount()) || !Placed(h.coords)) continue;
    // A HET group's hydrogens are among its atoms; the table's copies of
    // them are not written.
    const char code = L.groups[h.group]->code;
    if (code == kHetCode || (code == kModifiedCode && !(L.groups[h.group]->flags & (kGroupHHT | kGroupOXT)))) continue;
    SeenAtom s;
    s.residue = ResidueKey(*L.groups[h.group]);
    s.element = kElementH;
    s.occupancy = 100;
    std::memcpy(s.xyz, h.coords, sizeof s.xyz);
    m.hydrogens.push_back(s);
  }
  return m;
}

// Positions are written with three decimals.
bool SamePlace(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) > 0.0006) return false;
  return true;
}

// Atom by atom: names, elements, occupancies, positions; hydrogens by
// residue and position (their names follow the file's conventions); bonds
// and links.
void ExpectSameModel(const SeenModel& a, const SeenModel& b, const std::string& row) {
  ASSERT_EQ(a.heavy.size(), b.heavy.size()) << row;
  for (size_t k = 0; k < a.heavy.size(); ++k) {
    const SeenAtom &x = a.heavy[k], &y = b.heavy[k];
    EXPECT_EQ(x.residue + x.name, y.residue + y.name) << row << " atom " << k;
    EXPECT_EQ(x.element, y.element) << row << " " << x.residue << x.name;
    EXPECT_EQ(x.occupancy, y.occupancy) << row << " " << x.residue << x.name;
    EXPECT_TRUE(SamePlace(x.xyz, y.xyz)) << row << " " << x.residue << x.name;
  }
  ASSERT_EQ(a.hydrogens.size(), b.hydrogens.size()) << row;
  std::vector<bool> used(b.hydrogens.size(), false);
  for (const SeenAtom& x : a.hydrogens) {
    bool found = false;
    for (size_t k = 0; k < b.hydrogens.size() && !found; ++k)
      if (!used[k] && b.hydrogens[k].residue == x.residue && SamePlace(x.xyz, b.hydrogens[k].xyz))
        used[k] = found = true;
    EXPECT_TRUE(found) << row << ": hydrogen of " << x.residue << " at " << x.xyz[0] << " " << x.xyz[1] << " "
                       << x.xyz[2] << " lost on reload";
  }
  EXPECT_EQ(a.bonds, b.bonds) << row;
  EXPECT_EQ(a.links, b.links) << row;
}

// Every hydrogen of the table sits on its carrier (0.9-1.2 A, a sulfur's
// 1.25-1.40 A), every OXT on its carbonyl carbon.
void ExpectNothingLeftBehind(int layer, const std::string& row) {
  const LayerRecord& L = gLayer[layer];
  for (const PolarHydrogen& h : L.polarHydrogens) {
    ASSERT_LT(h.group, static_cast<uint32_t>(L.groupCount())) << row;
    const GroupRecord& g = *L.groups[h.group];
    ASSERT_LT(h.atom, static_cast<uint32_t>(g.atomCount)) << row;
    const double d = Distance(Point3(h.coords), Point3(g.atom(h.atom)));
    const bool sulfur = h.atom < L.atomInfos[h.group].size() && L.atomInfos[h.group][h.atom].element == kElementS;
    EXPECT_TRUE(sulfur ? d >= 1.25 && d <= 1.40 : d > 0.9 && d < 1.2) << row << ": hydrogen " << h.name << " of " << ResidueKey(g) << " is " << d
                                    << " A from its carrier";
  }
  for (int g = 1; g < L.groupCount(); ++g) {
    if ((L.groups[g]->flags & kGroupOXT) && L.groups[g - 1]->atomCount >= 3) {
      EXPECT_LT(Distance(Point3(L.groups[g]->atom(0)), Point3(L.groups[g - 1]->atom(2))), 1.5) << row;
    }
  }
}

int GroupOf(int layer, char chain, const char* number) {
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->chain == chain && std::strcmp(L.groups[g]->resNumText, number) == 0 &&
        !(L.groups[g]->flags & (kGroupHHT | kGroupOXT)))
      return g;
  return -1;
}

void SelectOnly(int layer, int group) {
  SelectWhere(gLayer[layer], [&](const GroupRecord& g) { return &g == gLayer[layer].groups[group].get(); });
}

int TableHydrogensOf(int layer, int group) {
  int n = 0;
  for (const PolarHydrogen& h : gLayer[layer].polarHydrogens) n += h.group == static_cast<uint32_t>(group);
  return n;
}

// Atoms from `first` on of a group built by an edit: occupancy 1.00 and a
// B-factor from the neighbours, not the "none" mark.
void ExpectNewAtomsPresent(int group, int first) {
  const GroupRecord& g = *gLayer[0].groups[group];
  for (int a = first; a < g.atomCount; ++a) {
    const AtomInfo& info = gLayer[0].atomInfos[group][a];
    EXPECT_EQ(info.occupancy, 100) << info.name;
    EXPECT_NE(info.bfactor, kNoBFactor) << info.name;
    EXPECT_GE(info.bfactor, 0) << info.name;
  }
}

struct EditRow {
  const char* what;
  const char* fixture;
  // Does the edit on layer 0; returns the number of hydrogens the edit
  // takes away with the atoms it deletes (-1: it may add some).
  std::function<int()> edit;
};

const EditRow kEditRows[] = {
    // An NMR entry with every hydrogen: the deleted residue takes only its own.
    {"Remove Selected Residues", "2BEG.pdb",
     [] {
       const int g = GroupOf(0, 'A', "20");
       SelectOnly(0, g);
       const int gone = TableHydrogensOf(0, g);
       DeleteSelectedGroups(0);
       return gone;
     }},
    // Every residue of a peptide whose chain ends with its OXT: the last
    // residue stays with its OXT (alone, the OXT would be no residue a
    // file can hold), and the alert says one group is left.
    {"Remove Selected Residues of every residue", "pept.pdb",
     [] {
       LayerRecord& L = gLayer[0];
       const int last = GroupOf(0, 'E', "13");
       EXPECT_TRUE(L.groups[last + 1]->flags & kGroupOXT) << "the chain does not end with its OXT";
       SelectWhere(L, [](const GroupRecord&) { return true; });
       const int gone = static_cast<int>(L.polarHydrogens.size()) - TableHydrogensOf(0, last);
       ClearAlertLog();
       DeleteSelectedGroups(0);
       EXPECT_EQ(AlertLog().size(), 1u);
       EXPECT_EQ(L.groupCount(), 2);
       EXPECT_EQ(std::string(L.groups[0]->resName, 3) + L.groups[0]->resNumText, "THR13");
       EXPECT_TRUE(L.groups[1]->flags & kGroupOXT);
       return gone;
     }},
    // Three models with hydrogens, protein and DNA: the fixed side chain's
    // hydrogens go with its atoms, the others stay.
    {"Quick fix of one side chain", "1LCD.pdb",
     [] {
       SelectOnly(0, GroupOf(0, 'A', "17"));
       FixSideChainsQuick(0, 0, gLayer[0].groupCount(), false);
       return 0;
     }},
    {"Add H2O", "2BEG.pdb",
     [] {
       LayerRecord& L = gLayer[0];
       PickAddWater();
       gPicks[0] = PickRecord{0, {0, 0, 0}, 1, 1};
       const int g = GroupOf(0, 'B', "30");
       gPicks[0].group = static_cast<uint32_t>(g);
       StorePoint(gPicks[0].point, Point3(L.groups[g]->atom(3)));
       PickAddWater();
       return 0;
     }},
    {"OXT and HHT pseudo-groups", "2BEG.pdb",
     [] {
       AddCTerminalOxygens(0);
       AddNTerminalHydrogens(0);
       return -1;  // residues without hydrogens on their N gain two
     }},
    // The stretch runs to the C-terminal OXT: the OXT, every amide
    // hydrogen and the side-chain hydrogens of the turned part follow.
    {"Set Phi/Psi Helix to the chain end", "2BEG.pdb",
     [] {
       AddCTerminalOxygens(0);
       LayerRecord& L = gLayer[0];
       const int from = GroupOf(0, 'A', "30"), to = GroupOf(0, 'A', "42");
       SelectWhere(L, [](const GroupRecord&) { return false; });
       for (int g = from; g <= to; ++g) L.groups[g]->flags |= kGroupSelected;
       gMoveCTerminal = 1;
       SetPhiPsiOmega(0, -65, -40, 180);
       return 0;
     }},
    // The turns the toolbar's torsion controls make: psi and phi moving the
    // N-terminal part (its HHT group included), a chi of a Lys.
    {"Torsion-control turns", "2BEG.pdb",
     [] {
       AddNTerminalHydrogens(0);
       gMoveCTerminal = 0;
       const int g = GroupOf(0, 'B', "22");
       RotatePsiNTermPart(0, g, 0.5);
       RotatePhiNTermPart(0, g, -0.4);
       const int k = GroupOf(0, 'B', "28");
       RotateAtomsBeyondBond(0, k, 4, 5, 1.0);
       return -1;
     }},
    // Two breaks in a crystal entry, each between residues whose C and N
    // stay 1.33 A apart: the loader would link them again by distance.
    {"Break Backbone", "1ubq.pdb",
     [] {
       for (const char* number : {"30", "60"}) {
         PickBreakBackbone();
         gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(GroupOf(0, 'A', number)), 0};
         PickBreakBackbone();
       }
       EXPECT_FALSE(gLayer[0].groups[GroupOf(0, 'A', "30")]->flags & kGroupLinkedPrev);
       EXPECT_FALSE(gLayer[0].groups[GroupOf(0, 'A', "59")]->flags & kGroupLinkedNext);
       return 0;
     }},
    // A Val of ubiquitin becomes a Trp: the new atoms are fully there and
    // take the B-factor of their backbone.
    {"Mutate and Accept", "1ubq.pdb",
     [] {
       const int g = GroupOf(0, 'A', "26");
       gMutationLayer = 0;
       gMutationGroup = g;
       gMutationOldCode = gLayer[0].groups[g]->code;
       MutateGroup('W', -1);
       AcceptMutation();
       ExpectNewAtomsPresent(g, 4);
       return 0;
     }},
    // A residue after the C-terminal residue of an NMR chain with every
    // hydrogen, its OXT moving along. The tool starts and reads its pick
    // through the pick dispatcher's services, as in the program.
    {"Add Residue", "2BEG.pdb",
     [] {
       InstallAnalysisServices();
       AddCTerminalOxygens(0);
       const int last = GroupOf(0, 'A', "42");
       PickAddResidue();
       EXPECT_EQ(gPickTool, kPickAddResidue);
       gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(last), 2};
       PickAddResidue();
       if (gMutationActive) AcceptMutation();
       EXPECT_EQ(gLayer[0].groups[last + 1]->code, 'A');
       ExpectNewAtomsPresent(last + 1, 0);
       return -1;  // the new residue has hydrogens of its own
     }},
};

class EditsRoundTrip : public ::testing::TestWithParam<EditRow> {};

TEST_P(EditsRoundTrip, SavedFileIsTheEditedModel) {
  const EditRow& row = GetParam();
  ResetProgramState();
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  gLoadIgnoreSolvent = 0;
  ASSERT_NE(LoadSharedStructure(row.fixture), 0) << row.fixture << " does not load";
  ASSERT_EQ(gLastLayer, 0);
  const size_t before = See(0).hydrogens.size();
  const int gone = row.edit();
  ExpectNothingLeftBehind(0, row.what);
  const SeenModel edited = See(0);
  if (gone >= 0) {
    EXPECT_EQ(edited.hydrogens.size() + static_cast<size_t>(gone), before) << row.what << ": hydrogens lost";
  } else {
    EXPECT_GE(edited.hydrogens.size(), before) << row.what << ": hydrogens lost";
  }

  std::string label = row.what;
  for (char& c : label)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::string sandbox = MakeSandbox("edits_" + label);
  const std::string path = sandbox + "/saved.pdb";
  ClearAlertLog();
  ASSERT_EQ(SaveLayerFile(0, path, true), 0) << row.what;
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1) << row.what;
  ASSERT_EQ(gLastLayer, 1);
  ExpectSameModel(edited, See(1), row.what);

  if (HaveGemmi()) {
    const std::string out = RunScript("gemmi_saved_model.py", {path});
    int hydrogens = -1, zero = -1, links = -1;
    double oxt = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d|%lf|%d|%d", &hydrogens, &oxt, &zero, &links), 4) << out;
    EXPECT_EQ(static_cast<size_t>(hydrogens), edited.hydrogens.size()) << row.what;
    EXPECT_LT(oxt, 1.5) << row.what;
    EXPECT_EQ(zero, 0) << row.what;
  }
  if (!HasFailure()) RemoveSandbox(sandbox);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditsRoundTrip, ::testing::ValuesIn(kEditRows),
                         [](const ::testing::TestParamInfo<EditRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------
// Edits on models that carry hydrogens: 2BEG (an NMR entry with every
// hydrogen) and 1LCD (an NMR entry with polar hydrogens only), their
// hydrogens given part occupancies and B-factors of their own. Each row
// edits the model; the layer it names is saved, reloaded and compared atom
// by atom with the model before the edit: residues the edit did not touch
// keep every atom, hydrogens included, by name, place, occupancy and
// B-factor; residues it moved keep every atom by name, their hydrogens on
// their carriers with their values (or the B-factor the edit gave their
// carrier); residues it built anew carry hydrogens only on their carriers,
// those it built with the values of built atoms (1.00, 99.99). No
// coordinate anywhere reaches 10,000 A, and gemmi reads the saved file with
// the same atoms.

struct FileAtom {
  std::string name;  // blanks trimmed
  int element = 0;
  double xyz[3] = {0, 0, 0};
  int occupancy = 100;        // x 100
  int bfactor = kNoBFactor;   // x 100
};

// The occupancy and B-factor a hydrogen the program builds is written with.
bool HasBuiltValues(const FileAtom& a) { return a.occupancy == 100 && a.bfactor == kNoBFactor; }

std::string ValuesText(const FileAtom& a) {
  char text[48];
  std::snprintf(text, sizeof text, "occupancy %.2f B %.2f", a.occupancy / 100.0, a.bfactor / 100.0);
  return text;
}

struct FileResidue {
  std::string key;  // chain, number, insertion code
  std::string name;
  bool linkedNext = false;
  std::vector<FileAtom> atoms;
};

using FileModel = std::vector<FileResidue>;

std::string Trimmed(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The layer as its file would list it: residues in order, the atoms of the
// terminal pseudo-groups with their residues, the table's hydrogens with
// their groups.
FileModel ResiduesOf(int layer) {
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  FileModel m;
  std::vector<int> residueOf(static_cast<size_t>(n), -1);
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.flags & (kGroupHHT | kGroupOXT)) continue;
    residueOf[g] = static_cast<int>(m.size());
    FileResidue r;
    r.key = ResidueKey(G);
    r.name = Trimmed(G.resName, 3);
    r.linkedNext = (G.flags & kGroupLinkedNext) && g + 1 < n;
    m.push_back(r);
  }
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    const bool hht = (G.flags & kGroupHHT) != 0, oxt = (G.flags & kGroupOXT) != 0;
    const int owner = hht ? (g + 1 < n ? residueOf[g + 1] : -1) : oxt ? (g > 0 ? residueOf[g - 1] : -1) : residueOf[g];
    if (owner < 0) continue;
    int count = G.atomCount;
    // A modified residue's last atom is the backbone hydrogen the loader
    // adds; it is not written.
    if (G.code == kModifiedCode && !hht && !oxt) --count;
    for (int a = 0; a < count; ++a) {
      if (!Placed(G.atom(a))) continue;
      FileAtom atom;
      atom.name = oxt ? "OXT" : Trimmed(L.atomInfos[g][a].name, 4);
      atom.element = oxt ? kElementO : L.atomInfos[g][a].element;
      atom.occupancy = L.atomInfos[g][a].occupancy;
      atom.bfactor = L.atomInfos[g][a].bfactor;
      std::memcpy(atom.xyz, G.atom(a), sizeof atom.xyz);
      m[owner].atoms.push_back(atom);
    }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(n) || !Placed(h.coords) || residueOf[h.group] < 0) continue;
    const char code = L.groups[h.group]->code;
    if (code == kHetCode || code == kModifiedCode) continue;  // among the group's atoms
    FileAtom atom;
    atom.name = Trimmed(h.name, 4);
    atom.element = kElementH;
    atom.occupancy = h.occupancy;
    atom.bfactor = h.bfactor;
    std::memcpy(atom.xyz, h.coords, sizeof atom.xyz);
    m[residueOf[h.group]].atoms.push_back(atom);
  }
  return m;
}

int HydrogenCount(const FileModel& m) {
  int n = 0;
  for (const FileResidue& r : m)
    for (const FileAtom& a : r.atoms) n += a.element == kElementH;
  return n;
}

// What an edit may change, by residue key.
struct EditEffect {
  int layer = 0;                   // the layer saved (a merge makes a new one)
  std::set<std::string> moved;     // atoms may move; every atom keeps its name
  std::set<std::string> rebuilt;   // made anew: a new type, a new residue, new terminal hydrogens
  // Hydrogens a rebuilt residue must carry, by residue key.
  std::map<std::string, std::set<std::string>> hydrogensOf;
  // A rebuilt residue keeps its H and HA where they were (not so when
  // terminal groups rename them).
  bool backboneHydrogensKept = true;
  // Residues may gain hydrogens (Add Hydrogens); every atom they had stays
  // by name and place.
  bool gainsHydrogens = false;
  // Hydrogens the edit takes away (an N-terminus's extra two when a residue
  // is built before it).
  int hydrogensRemoved = 0;
};

// A hydrogen sits on a heavy atom of its residue: C-H and N-H 0.95-1.15 A,
// O-H 0.90-1.05 A, S-H 1.25-1.40 A.
void ExpectHydrogensOnCarriers(const FileResidue& r, const std::string& row) {
  std::set<std::string> names;
  for (const FileAtom& h : r.atoms) {
    if (h.element != kElementH) continue;
    EXPECT_TRUE(names.insert(h.name).second) << row << ": " << r.key << " has two hydrogens named " << h.name;
    const FileAtom* carrier = nullptr;
    double nearest = 1e30;
    for (const FileAtom& a : r.atoms) {
      if (a.element == kElementH) continue;
      const double d = Distance(Point3(a.xyz), Point3(h.xyz));
      if (d < nearest) nearest = d, carrier = &a;
    }
    if (!carrier) {
      ADD_FAILURE() << row << ": hydrogen " << h.name << " of " << r.key << " has no heavy atom in its residue";
      continue;
    }
    double low = 0.95, high = 1.15;
    if (carrier->element == kElementO) low = 0.90, high = 1.05;
    if (carrier->element == kElementS) low = 1.25, high = 1.40;
    EXPECT_TRUE(nearest >= low && nearest <= high)
        << row << ": hydrogen " << h.name << " of " << r.key << " is " << nearest << " A from " << carrier->name;
  }
}

void ExpectNoFarCoordinate(const FileModel& m, const std::string& row) {
  for (const FileResidue& r : m)
    for (const FileAtom& a : r.atoms)
      for (double v : a.xyz)
        EXPECT_LT(std::fabs(v), 10000.0) << row << ": " << r.key << a.name << " at " << a.xyz[0] << " " << a.xyz[1]
                                         << " " << a.xyz[2];
}

bool IsNTerminalName(const std::string& name) {
  return name == "H1" || name == "H2" || name == "H3" || name == "1H" || name == "2H" || name == "3H" ||
         name == "HT1" || name == "HT2" || name == "HT3";
}

// The set an N-terminal hydrogen's name belongs to: "H1" (H1 H2 H3), "1H"
// (1H 2H 3H) or "HT" (HT1 HT2 HT3).
std::string TerminalSet(const std::string& name) {
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return "1H";
  return name.size() == 3 ? "HT" : "H1";
}

bool IsProteinResidue(const FileResidue& r) { return FindAminoAcid(r.name.c_str()) >= 0; }

// Every hydrogen of a file as a modeller checks it: on its carrier (the
// nearest heavy atom of its residue: C-H and N-H 0.95-1.15 A, O-H
// 0.90-1.15 A, S-H 1.25-1.40 A), no other heavy atom within 1.5 A, the
// angle H-X-Y above 95 degrees for every heavy atom Y bonded to its carrier
// X (those of the neighbouring residues too), one atom per name in a
// residue, no other hydrogen of the residue within 1.2 A, and one naming convention over
// the amino acids for each length of name (1HD2 beside HE21 is two, and so
// are a methylene's HB1 HB2 or 1HB 2HB beside another's HB2 HB3 or 2HB
// 3HB; HB2 beside 1HD2 is the one of many older files), an N-terminus's
// hydrogens of one set (H1 H2 H3, 1H 2H 3H or HT1 HT2 HT3, the first of
// which may keep an amide's name), none on a sulfur bonded to another (2.3 A
// apart at most); every OXT 1.15-1.40 A from its residue's C. A heavy atom
// that clashes with the carrier itself (closer than 2.6 A, neither bonded
// to it nor to one of its bonded atoms) is a fault of the heavy atoms, not
// of the hydrogen, and is left out.
void ExpectSoundHydrogens(const FileModel& m, const std::string& row) {
  struct Heavy {
    const FileAtom* atom;
    size_t residue;
  };
  std::vector<Heavy> heavy;
  for (size_t r = 0; r < m.size(); ++r)
    for (const FileAtom& a : m[r].atoms)
      if (a.element != kElementH) heavy.push_back({&a, r});
  // A covalent bond: within a residue, the peptide and phosphodiester links
  // and disulfides between residues.
  auto bonded = [&](const Heavy& x, const Heavy& y) {
    const bool sulfur = x.atom->element == kElementS || y.atom->element == kElementS;
    const double d = Distance(Point3(x.atom->xyz), Point3(y.atom->xyz));
    if (d < 0.5 || d > (sulfur ? 2.1 : 1.9)) return false;
    if (x.residue == y.residue) return true;
    if (x.residue + 1 != y.residue && y.residue + 1 != x.residue && !sulfur) return false;
    const std::string& a = x.atom->name;
    const std::string& b = y.atom->name;
    return (a == "C" && b == "N") || (a == "N" && b == "C") || (a == "O3'" && b == "P") || (a == "P" && b == "O3'") ||
           (x.atom->element == kElementS && y.atom->element == kElementS);
  };
  // By the length of name (3, 4): a name with the digit first, one with
  // the digit last that counts, for the message.
  std::map<size_t, std::string> digitFirst, digitLast;
  std::map<const FileAtom*, int> heldBy;  // hydrogens of each carrier
  std::vector<std::tuple<const FileAtom*, size_t, std::string>> lastNamed;
  // Hydrogens with a digit on each carbon: how many, the lowest digit, the
  // length of their names and a name for the message.
  std::map<const FileAtom*, std::tuple<int, char, size_t, std::string>> onCarbon;
  std::vector<std::pair<std::pair<const FileAtom*, size_t>, std::string>> hydrogens;  // with their residue
  for (size_t r = 0; r < m.size(); ++r) {
    const FileResidue& res = m[r];
    std::set<std::string> terminalSets;
    for (const FileAtom& a : res.atoms)
      if (a.element == kElementH && IsNTerminalName(a.name)) terminalSets.insert(TerminalSet(a.name));
    EXPECT_LE(terminalSets.size(), 1u) << row << ": N-terminal hydrogens of " << res.key << " named in two sets";
    std::multiset<std::string> names;
    for (const FileAtom& a : res.atoms) names.insert(a.name);
    for (const std::string& n : names)
      EXPECT_EQ(names.count(n), 1u) << row << ": " << res.key << " " << res.name << " has " << names.count(n)
                                    << " atoms named " << n;
    const FileAtom* c = nullptr;
    for (const FileAtom& a : res.atoms)
      if (a.name == "C") c = &a;
    for (const FileAtom& a : res.atoms) {
      if (a.name == "OXT" && c) {
        const double d = Distance(Point3(a.xyz), Point3(c->xyz));
        EXPECT_TRUE(d >= 1.15 && d <= 1.40) << row << ": OXT of " << res.key << " is " << d << " A from its C";
      }
      if (a.element != kElementH) continue;
      hydrogens.emplace_back(std::pair(&a, r), res.key + " " + res.name + " " + a.name);
      if (IsProteinResidue(res) && a.name.size() >= 2 && !IsNTerminalName(a.name)) {
        if (std::isdigit(static_cast<unsigned char>(a.name[0]))) digitFirst[a.name.size()] = res.key + a.name;
      }
      const std::string where = res.key + " " + res.name + " " + a.name;
      const Point3 h(a.xyz);
      const Heavy* carrier = nullptr;
      double nearest = 1e30;
      for (const Heavy& x : heavy) {
        if (x.residue != r) continue;
        const double d = Distance(Point3(x.atom->xyz), h);
        if (d < nearest) nearest = d, carrier = &x;
      }
      if (!carrier || nearest > 1.45) {
        ADD_FAILURE() << row << ": hydrogen " << where << " has no carrier in its residue (" << nearest << " A)";
        continue;
      }
      ++heldBy[carrier->atom];
      // A digit last is a count only beside another hydrogen of the carrier
      // (HB2 HB3, HD21 HD22); a single one's names its carrier (HD1 of a
      // His) in either way.
      if (IsProteinResidue(res) && !IsNTerminalName(a.name) && a.name[0] == 'H' &&
          std::isdigit(static_cast<unsigned char>(a.name.back())))
        lastNamed.emplace_back(carrier->atom, a.name.size(), res.key + a.name);
      const bool leading = std::isdigit(static_cast<unsigned char>(a.name[0])) != 0;
      if (carrier->atom->element == kElementC && (leading || std::isdigit(static_cast<unsigned char>(a.name.back())))) {
        const char digit = leading ? a.name[0] : a.name.back();
        auto [it, fresh] = onCarbon.try_emplace(carrier->atom, 0, digit, a.name.size(), where);
        ++std::get<0>(it->second);
        if (!fresh) std::get<1>(it->second) = std::min(std::get<1>(it->second), digit);
      }
      double low = 0.95, high = 1.15;
      if (carrier->atom->element == kElementO) low = 0.90;
      if (carrier->atom->element == kElementS) low = 1.25, high = 1.40;
      EXPECT_TRUE(nearest >= low && nearest <= high)
          << row << ": hydrogen " << where << " is " << nearest << " A from " << carrier->atom->name;
      const Point3 x(carrier->atom->xyz);
      if (carrier->atom->element == kElementS)
        for (const Heavy& y : heavy)
          if (&y != carrier && y.atom->element == kElementS && Distance(Point3(y.atom->xyz), x) <= 2.3)
            ADD_FAILURE() << row << ": hydrogen " << where << " stands on a sulfur bonded to " << m[y.residue].key
                          << " " << y.atom->name;
      std::vector<const Heavy*> first;  // bonded to the carrier
      for (const Heavy& y : heavy)
        if (&y != carrier && bonded(*carrier, y)) first.push_back(&y);
      for (const Heavy& y : heavy) {
        if (&y == carrier) continue;
        const Point3 p(y.atom->xyz);
        const bool isFirst = std::find(first.begin(), first.end(), &y) != first.end();
        if (!isFirst && Distance(p, x) < 2.6) {
          bool second = false;
          for (const Heavy* w : first) second = second || bonded(*w, y);
          if (!second) continue;  // a clash of heavy atoms
        }
        const double dh = Distance(p, h);
        EXPECT_GE(dh, 1.5) << row << ": hydrogen " << where << " is " << dh << " A from " << m[y.residue].key << " "
                           << y.atom->name;
        if (!isFirst) continue;
        const double angle = ComputeBondAngle(h, x, p);
        EXPECT_GT(angle, 95.0) << row << ": angle " << a.name << "-" << carrier->atom->name << "-" << y.atom->name
                               << " of " << res.key << " is " << angle << " degrees";
      }
    }
  }
  for (const auto& [carrier, length, name] : lastNamed)
    if (heldBy[carrier] > 1) digitLast[length] = name;
  for (const auto& [length, name] : digitFirst)
    EXPECT_EQ(digitLast.count(length), 0u) << row << ": hydrogen names of two conventions, " << name << " and "
                                           << digitLast[length];
  // By the length of name and the pair's first digit.
  std::map<std::pair<size_t, char>, std::string> methylenes;
  for (const auto& [carbon, held] : onCarbon)
    if (std::get<0>(held) == 2) methylenes.emplace(std::pair(std::get<2>(held), std::get<1>(held)), std::get<3>(held));
  for (const auto& [kind, name] : methylenes)
    for (const auto& [other, otherName] : methylenes)
      EXPECT_FALSE(kind.first == other.first && kind.second < other.second)
          << row << ": methylene hydrogens numbered two ways, " << name << " and " << otherName;
  // No two hydrogens of a residue on top of one another (those of two
  // residues are the side chains' packing, which the rotamers' choice
  // weighs by their heavy atoms).
  for (size_t i = 0; i < hydrogens.size(); ++i)
    for (size_t j = i + 1; j < hydrogens.size(); ++j) {
      if (hydrogens[i].first.second != hydrogens[j].first.second) continue;
      const double d = Distance(Point3(hydrogens[i].first.first->xyz), Point3(hydrogens[j].first.first->xyz));
      EXPECT_GE(d, 1.2) << row << ": hydrogens " << hydrogens[i].second << " and " << hydrogens[j].second << " " << d
                        << " A apart";
    }
}

// The heavy atom of a residue nearest to one of its hydrogens.
const FileAtom* CarrierOf(const FileResidue& r, const FileAtom& h) {
  const FileAtom* carrier = nullptr;
  double nearest = 1e30;
  for (const FileAtom& a : r.atoms) {
    if (a.element == kElementH) continue;
    const double d = Distance(Point3(a.xyz), Point3(h.xyz));
    if (d < nearest) nearest = d, carrier = &a;
  }
  return carrier;
}

// The hydrogens of a residue an edit moved keep their occupancies and
// B-factors (a file's, or those of built ones), except that a hydrogen
// whose carrier the edit gave a new B-factor or occupancy shares it.
void ExpectMovedHydrogenValues(const FileResidue& before, const FileResidue& after, const std::string& row) {
  for (const FileAtom& h : after.atoms) {
    if (h.element != kElementH) continue;
    const FileAtom* was = nullptr;
    for (const FileAtom& x : before.atoms)
      if (x.element == kElementH && x.name == h.name) was = &x;
    if (!was) continue;
    const FileAtom* carrier = CarrierOf(after, h);
    const FileAtom* carrierWas = CarrierOf(before, *was);
    if (!carrier || !carrierWas || carrier->name != carrierWas->name) continue;
    FileAtom want = *was;
    if (carrier->bfactor != carrierWas->bfactor) want.bfactor = carrier->bfactor;
    if (carrier->occupancy != carrierWas->occupancy) want.occupancy = carrier->occupancy;
    EXPECT_EQ(ValuesText(h), ValuesText(want))
        << row << ": hydrogen " << h.name << " of " << after.key << " on " << carrier->name << " ("
        << ValuesText(*carrier) << ", was " << ValuesText(*carrierWas) << ")";
  }
}

// The hydrogens of a residue made anew: one where the residue had one
// (under whatever name: an N-terminus's H becomes its H1), or named as one
// it had when the residue kept its type (a hydrogen the edit moved), keeps
// that one's values; any other is built and has a built one's.
void ExpectRebuiltHydrogenValues(const FileResidue* before, const FileResidue& after, const std::string& row) {
  for (const FileAtom& h : after.atoms) {
    if (h.element != kElementH) continue;
    const FileAtom* was = nullptr;
    if (before) {
      for (const FileAtom& x : before->atoms)
        if (x.element == kElementH && SamePlace(x.xyz, h.xyz)) was = &x;
      for (const FileAtom& x : before->atoms)
        if (!was && before->name == after.name && x.element == kElementH && x.name == h.name) was = &x;
    }
    if (was) {
      EXPECT_EQ(ValuesText(h), ValuesText(*was))
          << row << ": hydrogen " << h.name << " of " << after.key << " (" << was->name << " before)";
    } else {
      EXPECT_TRUE(HasBuiltValues(h)) << row << ": hydrogen " << h.name << " of " << after.key << " is built but has "
                                     << ValuesText(h);
    }
  }
}

// `after` against `before` as the effect allows; strict (every residue kept
// atom for atom, with its occupancy and B-factor) with an empty effect.
void CompareResidues(const FileModel& before, const FileModel& after, const EditEffect& effect,
                     const std::string& row) {
  std::map<std::string, const FileResidue*> was;
  for (const FileResidue& r : before) was.emplace(r.key, &r);
  std::map<std::string, const FileResidue*> now;
  for (const FileResidue& r : after) {
    EXPECT_TRUE(now.emplace(r.key, &r).second) << row << ": two residues " << r.key;
    if (effect.rebuilt.count(r.key) == 0) continue;
    ExpectHydrogensOnCarriers(r, row);
    const auto found = was.find(r.key);
    ExpectRebuiltHydrogenValues(found == was.end() ? nullptr : found->second, r, row);
  }
  std::set<std::string> seen;
  for (const FileResidue& b : before) {
    seen.insert(b.key);
    const auto found = now.find(b.key);
    if (found == now.end()) {
      ADD_FAILURE() << row << ": residue " << b.key << " " << b.name << " lost";
      continue;
    }
    const FileResidue& a = *found->second;
    if (effect.rebuilt.count(b.key)) {
      if (!effect.backboneHydrogensKept) continue;
      // A new side chain leaves the backbone's hydrogens where they were
      // (the amide one of a new proline goes, as do a glycine's HA2/HA3).
      for (const FileAtom& x : b.atoms) {
        if (x.element != kElementH || (x.name != "H" && x.name != "HA")) continue;
        if ((a.name == "PRO" && x.name == "H") || a.name == "GLY") continue;
        bool kept = false;
        for (const FileAtom& y : a.atoms) kept = kept || (y.name == x.name && SamePlace(x.xyz, y.xyz));
        EXPECT_TRUE(kept) << row << ": backbone hydrogen " << x.name << " of " << b.key << " lost or moved";
      }
      continue;
    }
    EXPECT_EQ(a.name, b.name) << row << " " << b.key;
    EXPECT_EQ(a.linkedNext, b.linkedNext) << row << ": link after " << b.key << " " << b.name;
    const bool moved = effect.moved.count(b.key) != 0;
    std::multiset<std::string> namesBefore, namesAfter;
    for (const FileAtom& x : b.atoms) namesBefore.insert(x.name);
    for (const FileAtom& x : a.atoms) namesAfter.insert(x.name);
    if (effect.gainsHydrogens && namesBefore != namesAfter) {
      // Every atom before is there; what was added is hydrogen.
      std::multiset<std::string> heavyAfter;
      for (const FileAtom& x : a.atoms)
        if (x.element != kElementH) heavyAfter.insert(x.name);
      bool kept = true;
      for (const std::string& x : namesBefore) kept = kept && namesAfter.count(x) >= namesBefore.count(x);
      std::multiset<std::string> heavyBefore;
      for (const FileAtom& x : b.atoms)
        if (x.element != kElementH) heavyBefore.insert(x.name);
      if (kept && heavyBefore == heavyAfter) namesAfter = namesBefore;
    }
    if (namesBefore != namesAfter) {
      std::string lost, gained;
      for (const std::string& x : namesBefore)
        if (namesAfter.count(x) < namesBefore.count(x)) lost += " " + x;
      for (const std::string& x : namesAfter)
        if (namesBefore.count(x) < namesAfter.count(x)) gained += " " + x;
      ADD_FAILURE() << row << ": residue " << b.key << " " << b.name << " lost [" << lost << " ] gained [" << gained
                    << " ]";
      continue;
    }
    if (moved) {
      ExpectHydrogensOnCarriers(a, row);
      ExpectMovedHydrogenValues(b, a, row);
      continue;
    }
    std::vector<bool> used(a.atoms.size(), false);
    for (const FileAtom& x : b.atoms) {
      const FileAtom* found = nullptr;
      for (size_t k = 0; k < a.atoms.size() && !found; ++k)
        if (!used[k] && a.atoms[k].name == x.name && a.atoms[k].element == x.element &&
            SamePlace(a.atoms[k].xyz, x.xyz))
          used[k] = true, found = &a.atoms[k];
      EXPECT_TRUE(found) << row << ": " << b.key << " " << x.name << " moved from " << x.xyz[0] << " " << x.xyz[1]
                         << " " << x.xyz[2];
      if (found) {
        EXPECT_EQ(ValuesText(*found), ValuesText(x)) << row << ": " << b.key << " " << x.name << " re-marked";
      }
    }
    // Hydrogens the edit added (Add Hydrogens) are built ones.
    for (size_t k = 0; k < a.atoms.size(); ++k)
      if (!used[k] && a.atoms[k].element == kElementH) {
        EXPECT_TRUE(HasBuiltValues(a.atoms[k])) << row << ": hydrogen " << a.atoms[k].name << " of " << b.key
                                                << " is built but has " << ValuesText(a.atoms[k]);
      }
  }
  for (const FileResidue& r : after)
    EXPECT_TRUE(seen.count(r.key) || effect.rebuilt.count(r.key)) << row << ": residue " << r.key << " appeared";
  for (const auto& [key, names] : effect.hydrogensOf) {
    const auto found = now.find(key);
    if (found == now.end()) continue;
    std::set<std::string> has;
    for (const FileAtom& x : found->second->atoms)
      if (x.element == kElementH) has.insert(x.name);
    for (const std::string& name : names) EXPECT_TRUE(has.count(name)) << row << ": " << key << " has no " << name;
  }
}

// A hydrogen a command leaves where it was keeps the name it had: an
// N-terminus's H or HN is not renamed H1, nor a file's 1H or HT1.
void ExpectNamesKeptInPlace(const FileModel& before, const FileModel& after, const std::string& row) {
  std::map<std::string, const FileResidue*> now;
  for (const FileResidue& r : after) now.emplace(r.key, &r);
  for (const FileResidue& b : before) {
    const auto found = now.find(b.key);
    if (found == now.end()) continue;
    for (const FileAtom& x : b.atoms) {
      if (x.element != kElementH) continue;
      for (const FileAtom& y : found->second->atoms) {
        if (y.element != kElementH || !SamePlace(x.xyz, y.xyz)) continue;
        EXPECT_EQ(y.name, x.name) << row << ": hydrogen " << x.name << " of " << b.key << " renamed";
      }
    }
  }
}

// The hydrogens a command gave a layer that had none are named one way:
// the N-termini's as the side chains' (1H 2H 3H beside 1HD2 and 1HH1, H1
// H2 H3 beside HD21 and HH11).
void ExpectTerminiNamedAsSideChains(const FileModel& m, const std::string& row) {
  std::string terminal, sideChain;  // the first name of each, with its residue
  bool terminalFirst = false, sideChainFirst = false;
  for (const FileResidue& r : m) {
    if (!IsProteinResidue(r)) continue;
    for (const FileAtom& a : r.atoms) {
      if (a.element != kElementH) continue;
      const bool first = std::isdigit(static_cast<unsigned char>(a.name[0])) != 0;
      if (IsNTerminalName(a.name) && terminal.empty()) terminal = r.key + a.name, terminalFirst = first;
      if (!IsNTerminalName(a.name) && a.name.size() == 4 && sideChain.empty())
        sideChain = r.key + a.name, sideChainFirst = first;
    }
  }
  EXPECT_FALSE(terminal.empty() || sideChain.empty()) << row << ": no N-terminal or side-chain hydrogen named";
  EXPECT_EQ(terminalFirst, sideChainFirst) << row << ": " << terminal << " beside " << sideChain;
}

// The amino acids of the k-th chain that holds any (0 the first).
std::vector<int> ProteinChain(int layer, int k) {
  const LayerRecord& L = gLayer[layer];
  std::vector<std::vector<int>> chains;
  char chain = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (!IsAminoAcidGroup(G) || (G.flags & (kGroupHHT | kGroupOXT)) || G.code == 'X') continue;
    if (chains.empty() || G.chain != chain) chains.emplace_back();
    chain = G.chain;
    chains.back().push_back(g);
  }
  if (k < 0) k += static_cast<int>(chains.size());
  return k >= 0 && k < static_cast<int>(chains.size()) ? chains[k] : std::vector<int>{};
}

// Selects exactly these groups of layer 0.
void SelectOnly(const std::vector<int>& groups) {
  SelectWhere(gLayer[0], [&](const GroupRecord& g) {
    for (int k : groups)
      if (&g == gLayer[0].groups[k].get()) return true;
    return false;
  });
}
// Residues from to to - 1 of a chain (as far as it goes).
std::vector<int> Stretch(const std::vector<int>& chain, size_t from, size_t to) {
  to = std::min(to, chain.size());
  return from < to ? std::vector<int>(chain.begin() + static_cast<long>(from), chain.begin() + static_cast<long>(to))
                   : std::vector<int>{};
}

// The force field as the program installs it: the terminal groups of the
// analysis library, the charges of a potential from the shell, the
// parameter files of the installation.
void UseTheForceField() {
  InstallAnalysisServices();
  InstallMapsLinks();
  // The parameter files the program installs, not none (an energy of 0).
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  FreeForceField();
  gChargeSet = 0;
}

// After an energy or a potential: every atom of the model before is there
// by name and place; the only atoms gained are the terminal groups a chain
// end lacked (OXT, and the N-terminal hydrogens where the file gave fewer
// than three on the N). Those residues are the effect's rebuilt.
EditEffect OnlyTerminalGroupsGained(const FileModel& before, int layer, const std::string& row) {
  EditEffect effect;
  effect.layer = layer;
  effect.backboneHydrogensKept = false;
  const FileModel after = ResiduesOf(layer);
  std::map<std::string, const FileResidue*> now;
  for (const FileResidue& r : after) now.emplace(r.key, &r);
  for (const FileResidue& b : before) {
    const auto found = now.find(b.key);
    if (found == now.end()) continue;  // CompareResidues says it
    const FileResidue& a = *found->second;
    if (a.atoms.size() == b.atoms.size()) continue;
    std::vector<bool> used(a.atoms.size(), false);
    for (const FileAtom& x : b.atoms) {
      bool kept = false;
      for (size_t k = 0; k < a.atoms.size() && !kept; ++k)
        if (!used[k] && a.atoms[k].name == x.name && SamePlace(a.atoms[k].xyz, x.xyz))
          used[k] = kept = true;
      EXPECT_TRUE(kept) << row << ": " << b.key << " " << x.name << " lost, renamed or moved";
    }
    for (size_t k = 0; k < a.atoms.size(); ++k) {
      if (used[k]) continue;
      EXPECT_TRUE(a.atoms[k].name == "OXT" || IsNTerminalName(a.atoms[k].name))
          << row << ": " << b.key << " gained " << a.atoms[k].name;
    }
    effect.rebuilt.insert(b.key);
  }
  return effect;
}

// The first residue of the first protein chain with one of the codes, from
// position `from` of the chain on; -1 when there is none.
int FirstOf(const char* codes, int from) {
  const std::vector<int> chain = ProteinChain(0, 0);
  for (size_t k = static_cast<size_t>(from); k < chain.size(); ++k)
    if (std::strchr(codes, gLayer[0].groups[chain[k]]->code)) return chain[k];
  return -1;
}

std::string KeyOf(int layer, int group) { return ResidueKey(*gLayer[layer].groups[group]); }

// A mutation as the Mutate tool makes it: the residue picked, the code
// chosen in the pop-up.
void PickMutation(int group, char code) {
  static char chosen = 0;
  chosen = code;
  const auto popUp = gBuildHooks.ChosenMutationCode;
  gBuildHooks.ChosenMutationCode = [] { return chosen; };
  PickMutateGroup(1, -1);
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(group), 0};
  PickMutateGroup(1, -1);
  gBuildHooks.ChosenMutationCode = popUp;
  ASSERT_TRUE(gMutationActive);
}

// A mutation as the Mutate tool leaves it pending after the pop-up.
void StartMutation(int group, char code) {
  gMutationLayer = 0;
  gMutationGroup = group;
  gMutationOldCode = gLayer[0].groups[group]->code;
  gMutationActive = 0;
  gRotamerScore = MutateGroup(code, -1);
  ASSERT_TRUE(gMutationActive);
}

// The answer the user gives at the Accept/Discard alert (without a
// display, the question the alert falls back on).
constexpr int kAccept = 1, kDiscard = 0;

void SettleMutation(int answer) {
  QueueQuestionAnswers({answer});
  PickMutateGroup(1, -1);
  EXPECT_FALSE(gMutationActive);
}

// Build > Build Loop over three residues of the first protein chain (the
// first stretch from its residue 6 on that gives two candidates or more),
// then a click on the first candidate line of its list, as the list window
// takes it (`afterSearch` runs between the search and the click).
// With a mutation pending on the chain's residue 3, the click asks Accept
// or Discard, answered Discard. The line's energy adds the terminal groups
// a chain end lacks.
EditEffect BuildLoopAndClick(bool mutationPending, const std::function<void()>& afterSearch = nullptr) {
  const std::vector<int> chain = ProteinChain(0, 0);
  EditEffect effect;
  effect.backboneHydrogensKept = false;
  int a = -1;
  for (size_t k = 6; k + 4 < chain.size() && a < 0; ++k)
    if (BuildLoopsByPhiPsi(0, chain[k], 4) == 0 && gLoopsFound >= 2) a = chain[k];
  EXPECT_GE(a, 0) << "no stretch of the chain gives two loops";
  if (a < 0) return effect;
  // The loop, and the second anchor, whose amide hydrogen follows the C
  // before it.
  for (int g = a; g <= a + 4; ++g) effect.moved.insert(KeyOf(0, g));
  for (int k = 0; !ProteinChain(0, k).empty(); ++k) {
    effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).front()));
    effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).back()));
  }
  const std::string list = gPath;
  if (afterSearch) afterSearch();
  if (mutationPending) {
    StartMutation(chain.at(3), 'W');
    QueueQuestionAnswers({kDiscard});
  }
  FileHandle file = OpenFile(list, "rb+");
  EXPECT_TRUE(file);
  if (!file) return effect;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
  size_t start = 0;
  for (int k = 0; k < LoopHeaderLineCount(3); ++k) start = text.find('\n', start) + 1;
  const std::string line = text.substr(start, text.find('\n', start) - start);
  ClearAlertLog();
  ApplyLoopListLine(3, file.get(), static_cast<int64_t>(start), line);
  for (const LoggedAlert& alert : AlertLog())
    EXPECT_EQ(alert.text.find("sequence"), std::string::npos) << alert.text;
  EXPECT_FALSE(gMutationActive);
  return effect;
}

// The structure the row's case loaded into layer 0, and the copy of it the
// case loaded.
const char* gRowFixture = nullptr;
std::string gRowFixturePath;
// The style of the row's structure ("mixed,cut": its words).
std::set<std::string> gRowStyle;
std::string RowFixtureCopy(const std::string& fixture, const std::string& style);
std::set<std::string> InRowStyle(char code, const std::set<std::string>& names);

// The row's structure as the whole file: in its naming style, with no atom
// cut; loaded into a new layer, whose index it returns.
int LoadWholeRowFixture() {
  const std::string fixture(gRowFixture);
  std::string style;
  for (const std::string& w : gRowStyle)
    if (w.compare(0, 3, "cut") != 0) style += (style.empty() ? "" : ",") + w;
  gModelsToLoad = 1;
  EXPECT_EQ(LoadStructureFile(RowFixtureCopy(fixture.substr(0, fixture.find(':')), style), nullptr), 1);
  return gLastLayer;
}

int LoadRowFixture() {
  gModelsToLoad = 1;
  return LoadStructureFile(gRowFixturePath, nullptr);
}

// A command that must leave the model as it was (an energy, a potential,
// Discard, Undo) returns an empty effect; one that moves or builds atoms
// names the residues it may change.
struct HydrogenEditRow {
  const char* what;
  // Runs before the model is taken as the one to compare with (may be empty).
  std::function<void()> prepare;
  std::function<EditEffect()> edit;
  // The structures the row runs on; none: the two NMR entries.
  std::vector<const char*> fixtures = {};
};

// True when the model loaded for the row carries hydrogens on carbons.
bool CarriesEveryHydrogen() {
  for (const PolarHydrogen& h : gLayer[0].polarHydrogens)
    if (h.group < static_cast<uint32_t>(gLayer[0].groupCount()) && h.atom == 1) return true;
  return false;
}

// Starts the torsion edit of the first Lys from the chain's third residue
// on, which the effect marks moved; -1 (a failure) when there is none.
int BeginLysineTorsionEdit(EditEffect& effect) {
  const int g = FirstOf("K", 2);
  if (g < 0) {
    ADD_FAILURE() << "no Lys";
    return -1;
  }
  effect.moved.insert(KeyOf(0, g));
  gTorsionLayer = 0;
  gTorsionGroup = g;
  gTorsionHetBond = 0;
  BeginTorsionEdit();
  return g;
}

// The chi of the first Lys from the chain's third residue on turned by one
// radian, then Accept: the hydrogens on the far side of the bond turn with
// it, those on its near atom included.
EditEffect TurnLysineAndAccept(int chi) {
  EditEffect effect;
  const int g = BeginLysineTorsionEdit(effect);
  if (g < 0) return effect;
  TurnChosenTorsion(chi, 1.0);
  QueueQuestionAnswers({kAccept});
  PickTorsion();
  EXPECT_FALSE(gTorsionActive);
  return effect;
}

// The chi1 arrow of the first Lys from the chain's third residue on held
// until CG eclipses N, then the chi2 arrow held for a full turn, stepping as
// a held arrow steps (1 degree five times, 5 degrees five times, then 10):
// the sweep brings CD within 2 A of N, which is no bond of CD. Then Accept:
// every hydrogen of the Lys stands on its carrier as its bonds place it.
EditEffect SweepLysineThroughClash() {
  EditEffect effect;
  const int g = BeginLysineTorsionEdit(effect);
  if (g < 0) return effect;
  TurnChosenTorsion(1, CurrentTorsionValue(1) * M_PI / 180);
  const GroupRecord& lys = *gLayer[0].groups[g];
  constexpr int kN = 0, kCD = 6;
  double closest = 1e30, turned = 0;
  for (int step = 0; turned < 360; ++step) {
    const double size = std::min(step < 5 ? 1.0 : step < 10 ? 5.0 : 10.0, 360 - turned);
    TurnChosenTorsion(2, size * M_PI / 180);
    turned += size;
    closest = std::min(closest, Distance(Point3(lys.atom(kN)), Point3(lys.atom(kCD))));
  }
  EXPECT_LT(closest, 2.0) << "the sweep passed no clash of CD with N";
  QueueQuestionAnswers({kAccept});
  PickTorsion();
  EXPECT_FALSE(gTorsionActive);
  return effect;
}

// The hydrogens of each amino acid in a layer with every hydrogen: its
// carbons' and the polar ones of its neutral form (a His's ring N-H, which
// its surroundings choose, left out).
const std::map<char, std::set<std::string>> kEveryHydrogen = {
    {'A', {"H", "HA", "HB1", "HB2", "HB3"}},
    {'R', {"H", "HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3", "HE", "HH11", "HH12", "HH21", "HH22"}},
    {'N', {"H", "HA", "HB2", "HB3", "HD21", "HD22"}},
    {'D', {"H", "HA", "HB2", "HB3"}},
    {'C', {"H", "HA", "HB2", "HB3", "HG"}},
    {'Q', {"H", "HA", "HB2", "HB3", "HG2", "HG3", "HE21", "HE22"}},
    {'E', {"H", "HA", "HB2", "HB3", "HG2", "HG3"}},
    {'G', {"H", "HA2", "HA3"}},
    {'H', {"H", "HA", "HB2", "HB3", "HD2", "HE1"}},
    {'I', {"H", "HA", "HB", "HG12", "HG13", "HG21", "HG22", "HG23", "HD11", "HD12", "HD13"}},
    {'L', {"H", "HA", "HB2", "HB3", "HG", "HD11", "HD12", "HD13", "HD21", "HD22", "HD23"}},
    {'K', {"H", "HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3", "HE2", "HE3", "HZ1", "HZ2", "HZ3"}},
    {'M', {"H", "HA", "HB2", "HB3", "HG2", "HG3", "HE1", "HE2", "HE3"}},
    {'F', {"H", "HA", "HB2", "HB3", "HD1", "HD2", "HE1", "HE2", "HZ"}},
    {'P', {"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3"}},
    {'S', {"H", "HA", "HB2", "HB3", "HG"}},
    {'T', {"H", "HA", "HB", "HG1", "HG21", "HG22", "HG23"}},
    {'W', {"H", "HA", "HB2", "HB3", "HD1", "HE1", "HE3", "HZ2", "HZ3", "HH2"}},
    {'Y', {"H", "HA", "HB2", "HB3", "HD1", "HD2", "HE1", "HE2", "HH"}},
    {'V', {"H", "HA", "HB", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23"}},
};

// Every other residue away from the chain ends mutated, the k-th to the
// k-th amino acid of the dictionary, each accepted: every new side chain
// carries every hydrogen its kind has.
EditEffect MutateToEveryKind() {
  EXPECT_TRUE(CarriesEveryHydrogen()) << "the structure lacks the hydrogens of its carbons";
  std::vector<int> sites;
  for (int k = 0; !ProteinChain(0, k).empty(); ++k) {
    const std::vector<int> chain = ProteinChain(0, k);
    for (size_t i = 2; i + 2 < chain.size(); i += 2) sites.push_back(chain[i]);
  }
  EXPECT_GE(sites.size(), static_cast<size_t>(kAminoAcidCount));
  EditEffect effect;
  for (size_t k = 0; k < static_cast<size_t>(kAminoAcidCount) && k < sites.size(); ++k) {
    const int g = sites[k];
    const char code = AminoAcidTable[k].code;
    const std::string key = KeyOf(0, g);
    effect.rebuilt.insert(key);
    effect.hydrogensRemoved += TableHydrogensOf(0, g);
    effect.hydrogensOf[key] = InRowStyle(code, kEveryHydrogen.at(code));
    StartMutation(g, code);
    SettleMutation(kAccept);
  }
  return effect;
}

// The row's structure, its side chains completed while it loaded, beside
// the whole file: every residue carries the hydrogens the file gives it,
// those of the atoms built included; with every hydrogen in the file, those
// and no others (a file with polar hydrogens only lacks those of aromatic
// rings, which an atom built gets).
EditEffect SameHydrogensAsTheWholeFile() {
  const bool every = CarriesEveryHydrogen();
  const FileModel completed = ResiduesOf(0), whole = ResiduesOf(LoadWholeRowFixture());
  EXPECT_EQ(completed.size(), whole.size());
  int built = 0;
  for (size_t r = 0; r < completed.size() && r < whole.size(); ++r) {
    std::set<std::string> a, b;
    for (const FileAtom& x : completed[r].atoms)
      if (x.element == kElementH) a.insert(x.name);
    for (const FileAtom& x : whole[r].atoms)
      if (x.element == kElementH) b.insert(x.name);
    if (every) {
      EXPECT_EQ(a, b) << completed[r].key << " " << completed[r].name;
    } else {
      EXPECT_TRUE(std::includes(a.begin(), a.end(), b.begin(), b.end())) << completed[r].key << " " << completed[r].name;
    }
    for (const FileAtom& x : completed[r].atoms) built += x.element != kElementH && x.bfactor == kNoBFactor;
  }
  EXPECT_GT(built, 0) << "no side chain was completed";
  return EditEffect{};
}

// Build > Add Residue on the C of the first chain's last residue, the new
// residue made a Lys at the pop-up and accepted. The last residue's O is
// placed again and its OXT (when it has one) goes to the new residue.
EditEffect AddLysineAfterChainEnd(bool methyleneFromOne = false) {
  const int last = ProteinChain(0, 0).back();
  EditEffect effect;
  effect.rebuilt.insert(KeyOf(0, last));
  PickAddResidue();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(last), 2};
  PickAddResidue();
  const GroupRecord& added = *gLayer[0].groups[last + 1];
  EXPECT_EQ(added.code, 'A');
  const std::string key = ResidueKey(added);
  effect.rebuilt.insert(key);
  effect.hydrogensOf[key] = {"H", "HZ1", "HZ2", "HZ3"};
  if (CarriesEveryHydrogen() && methyleneFromOne)
    effect.hydrogensOf[key].insert({"HA", "HB1", "HB2", "HG1", "HG2", "HD1", "HD2", "HE1", "HE2"});
  else if (CarriesEveryHydrogen())
    effect.hydrogensOf[key].insert({"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3", "HE2", "HE3"});
  gMutationActive = 0;
  gMutationLayer = 0;
  gMutationGroup = last + 1;
  gMutationOldCode = 'A';
  MutateGroup('K', -1);
  SettleMutation(kAccept);
  return effect;
}

// Build > Add Residue on the N of the first chain's first residue, the new
// residue made a Lys at the pop-up: it carries its amide hydrogen, or the
// three of an N-terminus named as those of the residue it joins when that
// one's N carried three, and its NH3's. The first residue's N keeps one
// hydrogen, H, in the plane of its new peptide bond.
EditEffect AddLysineBeforeChainStart() {
  const int first = ProteinChain(0, 0).front();
  EditEffect effect;
  effect.rebuilt.insert(KeyOf(0, first));
  effect.backboneHydrogensKept = false;
  effect.hydrogensOf[KeyOf(0, first)] = {"H"};
  std::set<std::string> onN;
  for (const PolarHydrogen& h : gLayer[0].polarHydrogens)
    if (h.group == static_cast<uint32_t>(first) && h.atom == 0) onN.insert(Trimmed(h.name, 4));
  PickAddResidue();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(first), 0};
  PickAddResidue();
  const GroupRecord& added = *gLayer[0].groups[first];
  EXPECT_EQ(added.code, 'A');
  const std::string key = ResidueKey(added);
  effect.rebuilt.insert(key);
  effect.hydrogensOf[key] = {"HZ1", "HZ2", "HZ3"};
  if (onN.size() == 3) effect.hydrogensOf[key].insert(onN.begin(), onN.end());
  else effect.hydrogensOf[key].insert("H");
  gMutationActive = 0;
  gMutationLayer = 0;
  gMutationGroup = first;
  gMutationOldCode = 'A';
  MutateGroup('K', -1);
  SettleMutation(kAccept);
  return effect;
}

// The force field's energy of a whole layer as Tools > Compute Energy
// computes it (the terms of the energy dialog, the layer prepared).
double WholeLayerEnergy(int layer) {
  return ComputeEnergy(layer, 0, gLayer[layer].groupCount(), 0x6F | 0x100 | 0x200);
}

std::string FileText(const std::string& path) {
  FileHandle file = OpenFile(path, "rb");
  std::string text;
  char buffer[4096];
  if (file)
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
  return text;
}

// A structure's text as lines, and the ATOM records of each residue as a
// range [first, last) of them.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
bool IsAtomLine(const std::string& l) { return l.size() >= 54 && l.compare(0, 4, "ATOM") == 0; }
std::string LineName(const std::string& l) { return Trimmed(l.c_str() + 12, 4); }
bool IsHydrogenLine(const std::string& l) {
  const std::string n = LineName(l);
  return !n.empty() && (n[0] == 'H' || (std::isdigit(static_cast<unsigned char>(n[0])) && n.size() > 1 && n[1] == 'H'));
}
Point3 LinePlace(const std::string& l) {
  return Point3(std::atof(l.substr(30, 8).c_str()), std::atof(l.substr(38, 8).c_str()),
                std::atof(l.substr(46, 8).c_str()));
}
std::vector<std::pair<size_t, size_t>> ResidueRanges(const std::vector<std::string>& lines) {
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t first = 0; first < lines.size();) {
    if (!IsAtomLine(lines[first])) {
      ++first;
      continue;
    }
    size_t last = first;
    while (last < lines.size() && IsAtomLine(lines[last]) && lines[last].compare(17, 10, lines[first], 17, 10) == 0)
      ++last;
    ranges.emplace_back(first, last);
    first = last;
  }
  return ranges;
}
// The heavy atom of a residue's lines nearest to its hydrogen line h.
size_t CarrierLine(const std::vector<std::string>& lines, size_t first, size_t last, size_t h) {
  size_t carrier = h;
  double nearest = 1e30;
  for (size_t l = first; l < last; ++l) {
    if (IsHydrogenLine(lines[l])) continue;
    const double d = Distance(LinePlace(lines[l]), LinePlace(lines[h]));
    if (d < nearest) nearest = d, carrier = l;
  }
  return carrier;
}
std::string JoinLines(const std::vector<std::string>& lines, const std::vector<bool>& drop) {
  std::string out;
  for (size_t l = 0; l < lines.size(); ++l)
    if (!drop[l]) out += lines[l] + '\n';
  return out;
}

// The text of a structure whose amino acids lack side-chain atoms, as files
// with partial side chains lack them: the last two heavy atoms of each side
// chain, or (pastCB) every atom past CB. The hydrogens on the atoms cut (the
// nearest to them) go too, unless keepHydrogens: then the file gives
// hydrogens of atoms it lacks. With the last two cut, those hang on carbons
// whose hydrogens stay (Thr CB's HB, Lys CD's HD2 and HD3), which leave one
// place free to each. His and Cys keep theirs (a tautomer, a bridge), and
// side chains of two atoms or fewer too (of one with everything past CB cut).
std::string CutSideChains(const std::string& text, bool pastCB, bool keepHydrogens) {
  const std::vector<std::string> lines = TextLines(text);
  std::vector<bool> cut(lines.size(), false);
  for (const auto& [first, last] : ResidueRanges(lines)) {
    const std::string residue = lines[first].substr(17, 3);
    const int aa = FindAminoAcid(residue.c_str());
    if (aa < 0 || AminoAcidTable[aa].sideChainCount < (pastCB ? 2 : 3) || residue == "HIS" || residue == "CYS") continue;
    const AminoAcidEntry& e = AminoAcidTable[aa];
    for (int k = pastCB ? 1 : e.sideChainCount - 2; k < e.sideChainCount; ++k)
      for (size_t l = first; l < last; ++l)
        if (!IsHydrogenLine(lines[l]) && AtomNameMatches(e.atoms[k].name, lines[l].c_str() + 12)) cut[l] = true;
    if (keepHydrogens) continue;
    for (size_t h = first; h < last; ++h) {
      if (!IsHydrogenLine(lines[h])) continue;
      const size_t carrier = CarrierLine(lines, first, last, h);
      if (carrier != h && cut[carrier]) cut[h] = true;
    }
  }
  return JoinLines(lines, cut);
}

// The text without the SG of the first cysteine bonded to another (its
// sulfur within 2.2 A of the other's).
std::string CutBondedSulfur(const std::string& text) {
  const std::vector<std::string> lines = TextLines(text);
  std::vector<size_t> sulfurs;
  for (size_t l = 0; l < lines.size(); ++l)
    if (IsAtomLine(lines[l]) && lines[l].compare(17, 3, "CYS") == 0 && LineName(lines[l]) == "SG") sulfurs.push_back(l);
  std::vector<bool> cut(lines.size(), false);
  for (size_t a = 0; a < sulfurs.size(); ++a)
    for (size_t b = a + 1; b < sulfurs.size(); ++b)
      if (Distance(LinePlace(lines[sulfurs[a]]), LinePlace(lines[sulfurs[b]])) < 2.2 &&
          std::find(cut.begin(), cut.end(), true) == cut.end())
        cut[sulfurs[a]] = true;
  return JoinLines(lines, cut);
}

// A name the way a naming style writes it: the digit of a hydrogen that
// counts among those of its carrier (a methylene's, a methyl's, an NH2's
// or NH3's) put first, in every name ("2HB": 2HB 3HB, 1HD2, 2HG1, 1H) or
// in the four-character ones only ("mixed": HB2 HZ1 beside 1HD2 2HG1, as
// many older entries write them). A single hydrogen's digit names its
// carrier and stays.
std::string StyledName(const std::string& name, bool counting, const std::string& style) {
  if (!counting || name.size() < 2 || name[0] != 'H' || !std::isdigit(static_cast<unsigned char>(name.back())))
    return name;
  if (style == "2HB" || (style == "mixed" && name.size() == 4))
    return name.back() + name.substr(0, name.size() - 1);
  return name;
}

// The text with its hydrogens named in a style (StyledName), a hydrogen
// counting when its carrier (the nearest heavy atom) holds another.
std::string RestyleHydrogenNames(const std::string& text, const std::string& style) {
  std::vector<std::string> lines = TextLines(text);
  for (const auto& [first, last] : ResidueRanges(lines)) {
    std::vector<size_t> carrier(last - first, 0);
    std::map<size_t, int> held;
    for (size_t h = first; h < last; ++h)
      if (IsHydrogenLine(lines[h])) ++held[carrier[h - first] = CarrierLine(lines, first, last, h)];
    for (size_t h = first; h < last; ++h) {
      if (!IsHydrogenLine(lines[h])) continue;
      const std::string name = StyledName(LineName(lines[h]), held[carrier[h - first]] > 1, style);
      std::string columns = name.size() >= 4 || std::isdigit(static_cast<unsigned char>(name[0])) ? name : " " + name;
      columns.resize(4, ' ');
      lines[h].replace(12, 4, columns);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + '\n';
  return out;
}

// The text without its polar hydrogens (those nearest to an N, O or S).
std::string DropPolarHydrogens(const std::string& text) {
  const std::vector<std::string> lines = TextLines(text);
  std::vector<bool> drop(lines.size(), false);
  for (const auto& [first, last] : ResidueRanges(lines))
    for (size_t h = first; h < last; ++h) {
      if (!IsHydrogenLine(lines[h])) continue;
      const size_t carrier = CarrierLine(lines, first, last, h);
      drop[h] = carrier != h && std::string("NOS").find(LineName(lines[carrier])[0]) != std::string::npos;
    }
  return JoinLines(lines, drop);
}

// The names of a residue's hydrogens in the row's naming style (a Phe's,
// Tyr's, Trp's and His's ring hydrogens are single; any other counts when
// another of the set shares its stem).
std::set<std::string> InRowStyle(char code, const std::set<std::string>& names) {
  const std::string style = gRowStyle.count("mixed") ? "mixed" : gRowStyle.count("2HB") ? "2HB" : "";
  if (style.empty()) return names;
  auto stem = [](const std::string& n) { return n.substr(0, n.size() - 1); };
  std::set<std::string> out;
  for (const std::string& n : names) {
    const bool ring = std::strchr("FYWH", code) && n != "HB2" && n != "HB3" && n != "HA";
    int sharing = 0;
    for (const std::string& m : names) sharing += std::isdigit(static_cast<unsigned char>(m.back())) && stem(m) == stem(n);
    out.insert(StyledName(n, !ring && sharing > 1, style));
  }
  return out;
}

// A copy of a structure of the checkout, written in the test's folder (its
// path), whose atoms carry what the NMR entries of the checkout do not give
// them: B-factors of their own and occupancies other than 1.00 (one per
// residue, as alternate conformers have them). With a style (its words
// joined by commas), hydrogens are named as other files name them: "1H"
// and "HT" the N-termini's (H1 H2 H3 -> 1H 2H 3H, or HT1 HT2 HT3), "HN" the
// amides' (H -> HN), "HB1" the methylenes' (HB2 HB3 -> HB1 HB2, HG12 HG13
// -> HG11 HG12), "mixed" and "2HB" as StyledName says; "nopolar" leaves out
// the polar hydrogens; "cut" the last two atoms of each side chain and
// their hydrogens, "cutH" those atoms only, "cutCB" every atom past CB and
// their hydrogens, "cutCBH" those atoms only (CutSideChains); "cutSG" a
// bonded sulfur; "gap" leaves out residue 26 of chain A.
std::string RowFixtureCopy(const std::string& fixture, const std::string& style) {
  std::string text = FileText(SharedStructureIfPresent(fixture.c_str()));
  std::set<std::string> words;
  for (size_t start = 0; start <= style.size() && !style.empty();) {
    const size_t comma = std::min(style.find(',', start), style.size());
    words.insert(style.substr(start, comma - start));
    start = comma + 1;
  }
  auto has = [&](const char* w) { return words.count(w) != 0; };
  if (has("cut") || has("cutH")) text = CutSideChains(text, false, has("cutH"));
  if (has("cutCB") || has("cutCBH")) text = CutSideChains(text, true, has("cutCBH"));
  if (has("cutSG")) text = CutBondedSulfur(text);
  if (has("nopolar")) text = DropPolarHydrogens(text);
  if (has("mixed")) text = RestyleHydrogenNames(text, "mixed");
  if (has("2HB")) text = RestyleHydrogenNames(text, "2HB");
  // The atom names of each residue (columns 17-27), for the methylenes.
  std::map<std::string, std::set<std::string>> residueNames;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, 4, "ATOM") == 0 && end - start > 27)
      residueNames[text.substr(start + 16, 11)].insert(Trimmed(text.substr(start + 12, 4).c_str(), 4));
    start = end + 1;
  }
  std::string out;
  int serial = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (has("gap") && line.size() > 27 && line.compare(0, 4, "ATOM") == 0 && line.compare(21, 5, "A  26") == 0)
      continue;
    if (line.size() > 27 && line.compare(0, 4, "ATOM") == 0) {
      const std::string name = line.substr(12, 4), trimmed = Trimmed(name.c_str(), 4);
      for (char k : {'1', '2', '3'})
        if (name == std::string(" H") + k + " " && (has("1H") || has("HT")))
          line.replace(12, 4, has("1H") ? std::string(1, k) + "H  " : std::string(" HT") + k);
      if (has("HN") && name == " H  ") line.replace(12, 4, " HN ");
      // A methylene's pair: a stem with 2 and 3 and no 1 (a Trp's HZ2 and
      // HZ3 sit on two carbons).
      const std::set<std::string>& names = residueNames[line.substr(16, 11)];
      const std::string stem = trimmed.substr(0, trimmed.size() - 1);
      const bool pair = trimmed.size() >= 3 && trimmed[0] == 'H' && (trimmed.back() == '2' || trimmed.back() == '3') &&
                        names.count(stem + "2") && names.count(stem + "3") && !names.count(stem + "1");
      if (has("HB1") && pair && line.compare(17, 3, "TRP") != 0) {
        std::string renamed = stem + static_cast<char>(trimmed.back() - 1);
        renamed = renamed.size() >= 4 ? renamed : " " + renamed;
        renamed.resize(4, ' ');
        line.replace(12, 4, renamed);
      }
    }
    const bool atom = line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0;
    if (atom && line.size() >= 66) {
      const int residue = std::atoi(line.substr(22, 4).c_str());
      char values[16];
      std::snprintf(values, sizeof values, "%6.2f%6.2f", 0.30 + 0.05 * ((residue % 14 + 14) % 14),
                    1.0 + (++serial * 37 % 8900) / 100.0);
      line.replace(54, 12, values);
    }
    out += line + '\n';
  }
  std::string copy = (style.empty() ? "marked" : style) + "_" + fixture.substr(fixture.rfind('/') + 1);
  std::replace(copy.begin(), copy.end(), ',', '_');
  const std::string path = gTempDir + "/" + copy;
  FileHandle file = OpenFile(path, "wb");
  if (file) std::fwrite(out.data(), 1, out.size(), file.get());
  return path;
}

// The row's structure (layer 0, its N-terminal hydrogens renamed) beside
// the original one: the same hydrogens on every N (1H or HT1 for H1), and
// the same energy; the renamed ones keep their names.
EditEffect SameAsTheOriginalTerminus() {
  const FileModel before = ResiduesOf(0);
  EXPECT_EQ(LoadSharedStructure("1ubq_gmx.pdb"), 1);
  const int original = gLastLayer;
  const FileModel theirs = ResiduesOf(original);
  EXPECT_EQ(before.size(), theirs.size());
  auto asOriginal = [](const std::string& name) {
    if (!IsNTerminalName(name)) return name;
    return std::string("H") + (TerminalSet(name) == "1H" ? name[0] : name.back());
  };
  for (size_t r = 0; r < before.size() && r < theirs.size(); ++r) {
    std::multiset<std::string> a, b;
    for (const FileAtom& x : before[r].atoms)
      if (x.element == kElementH) a.insert(asOriginal(x.name));
    for (const FileAtom& x : theirs[r].atoms)
      if (x.element == kElementH) b.insert(x.name);
    EXPECT_EQ(a, b) << before[r].key;
  }
  const double renamed = WholeLayerEnergy(0), named = WholeLayerEnergy(original);
  EXPECT_NEAR(renamed, named, 0.01);
  return OnlyTerminalGroupsGained(before, 0, "renamed N-terminal hydrogens");
}

// Tools > Compute Energy on layer 0: only the terminal groups are gained.
EditEffect ComputeEnergyOfTheLayer() {
  const FileModel before = ResiduesOf(0);
  const double e = ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | 0x100 | 0x200);
  EXPECT_TRUE(std::isfinite(e));
  return OnlyTerminalGroupsGained(before, 0, "Compute Energy");
}

// What Build > Add Hydrogens on layer 0 does: the chain starts are made
// anew (their terminal groups), every other residue only gains hydrogens.
EditEffect AddHydrogensEffect() {
  EditEffect effect;
  effect.gainsHydrogens = true;
  effect.backboneHydrogensKept = false;
  for (int k = 0; !ProteinChain(0, k).empty(); ++k) effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).front()));
  return effect;
}

EditEffect AddHydrogensToTheLayer() {
  const EditEffect effect = AddHydrogensEffect();
  BuildHydrogenTable(0);
  return effect;
}

// Every chain's first and last residue, and those on either side of a
// break, as made anew: a command that prepares the force field gives them
// their terminal groups.
void ChainEndsRebuilt(EditEffect& effect) {
  effect.backboneHydrogensKept = false;
  for (int k = 0; !ProteinChain(0, k).empty(); ++k)
    for (int g : ProteinChain(0, k)) {
      const uint32_t flags = gLayer[0].groups[g]->flags;
      if (g == ProteinChain(0, k).front() || g == ProteinChain(0, k).back() || !(flags & kGroupLinkedPrev) ||
          !(flags & kGroupLinkedNext))
        effect.rebuilt.insert(KeyOf(0, g));
    }
}

// The hydrogens a new Lys or Phe carries.
std::set<std::string> NewSideChainHydrogens(char code) {
  std::set<std::string> names = code == 'K' ? std::set<std::string>{"H", "HZ1", "HZ2", "HZ3"}
                                            : std::set<std::string>{"H", "HD1", "HD2", "HE1", "HE2", "HZ"};
  if (CarriesEveryHydrogen()) {
    if (code == 'K') names.insert({"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3", "HE2", "HE3"});
    else names.insert({"HA", "HB2", "HB3"});
  }
  return names;
}

// A line of the Find Best Fitting Peptides list clicked, as the list
// window hands it over: the chain's residues 5 to 7 rebuilt as their own
// type on its first rotamer, a Lys and a Phe. Those of another type carry
// their new side chain's hydrogens, and keep their H and HA where they were.
EditEffect ClickFittedPeptideLine() {
  const std::vector<int> chain = ProteinChain(0, 0);
  EditEffect effect;
  const int start = chain.at(4);
  EXPECT_EQ(chain.at(6), start + 2);
  std::string codes(1, gLayer[0].groups[start]->code);
  codes += "KF";
  for (int k = 0; k < 3; ++k) {
    const std::string key = KeyOf(0, start + k);
    if (gLayer[0].groups[start + k]->code == codes[k]) {
      effect.moved.insert(key);
    } else {
      effect.rebuilt.insert(key);
      effect.hydrogensRemoved += TableHydrogensOf(0, start + k);
      effect.hydrogensOf[key] = NewSideChainHydrogens(codes[k]);
    }
  }
  effect.moved.insert(KeyOf(0, start + 3));
  SetFragmentHeader(start, 3);
  EXPECT_TRUE(ApplyFragmentFit(0, codes + "  mismatch: 0 In:    3 Out:    0 Score:    1.00     0     0     0"));
  return effect;
}

// Fit > Best onto a copy of the structure moved away: the whole layer moves
// onto it, each hydrogen with its carrier.
EditEffect BestFitOntoMovedCopy() {
  EditEffect effect;
  EXPECT_EQ(LoadRowFixture(), 1);
  const int reference = gLastLayer;
  LayerRecord& R = gLayer[reference];
  const Point3 shift(6.0, -4.0, 3.0);
  auto move = [&](double* p) {
    if (Placed(p)) StorePoint(p, Point3(p) + shift);
  };
  for (auto& g : R.groups)
    for (size_t a = 0; a + 2 < g->coords.size(); a += 3) move(&g->coords[a]);
  for (PolarHydrogen& h : R.polarHydrogens) move(h.coords);
  for (const auto& g : gLayer[0].groups) effect.moved.insert(ResidueKey(*g));
  gReferenceLayer = gFitReferenceLayer = reference;
  gCurrentLayer = gFitMovingLayer = 0;
  EXPECT_EQ(BestStructuralFit(), 0);
  const Point3 ca(gLayer[0].groups[ProteinChain(0, 0).at(3)]->atom(1)),
      onto(R.groups[ProteinChain(0, 0).at(3)]->atom(1));
  EXPECT_LT(Distance(ca, onto), 0.5) << "the layer was not fitted onto its copy";
  return effect;
}

// Side-chain annealing of four residues of the first chain, two short
// experiments: their side chains end on new rotamers, every hydrogen with
// its carrier.
EditEffect AnnealFourSideChains() {
  const std::vector<int> chain = ProteinChain(0, 0);
  EditEffect effect;
  ChainEndsRebuilt(effect);
  std::vector<int> chosen;
  for (size_t k = 2; k < chain.size() && chosen.size() < 4; ++k) {
    const char code = gLayer[0].groups[chain[k]]->code;
    if (code != 'G' && code != 'A' && code != 'P') chosen.push_back(chain[k]);
  }
  SelectOnly(chosen);
  for (int c : chosen) effect.moved.insert(KeyOf(0, c));
  const auto dialog = gDialogs.RunAnnealDialog;
  gDialogs.RunAnnealDialog = [] { return 0; };
  gAnnealParams = AnnealParams{10, 300, 1000, 10, 1000, 300, 5, 300, 300, 1.5, 2};
  EXPECT_EQ(AnnealSideChains(0), 0);
  gDialogs.RunAnnealDialog = dialog;
  return effect;
}

// The automatic loop choice among the phi/psi search's candidates for
// three residues of the first chain: the loop's backbone and side chains
// move, every hydrogen with its carrier.
EditEffect LigateLoop() {
  const std::vector<int> chain = ProteinChain(0, 0);
  EditEffect effect;
  ChainEndsRebuilt(effect);
  std::vector<LoopCandidate> found;
  int a = -1;
  for (size_t k = 6; k + 4 < chain.size() && a < 0; ++k) {
    found.clear();
    if (BuildLoopsByPhiPsi(0, chain[k], 4, &found) == 0 && found.size() >= 2) a = chain[k];
  }
  EXPECT_GE(a, 0) << "no stretch of the chain gives two loops";
  if (a < 0) return effect;
  // The loop, and the second anchor, whose amide hydrogen follows the C
  // before it.
  for (int g = a; g <= a + 4; ++g) effect.moved.insert(KeyOf(0, g));
  std::vector<LigationCandidate> candidates = LigationCandidatesFromSearch(found);
  testing::internal::CaptureStdout();
  SelectLigatedLoop(0, gLoopStart, gLoopLength, candidates);
  testing::internal::GetCapturedStdout();
  return effect;
}

// The group of layer 0 of that chain and residue number, -1 when none.
int GroupNumbered(char chain, int number) {
  const LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->chain == chain && std::atoi(L.groups[g]->resNumText) == number && IsAminoAcidGroup(*L.groups[g]))
      return g;
  return -1;
}

// Build > Build Loop between residues 54 and 59 of the trypsin, a range
// holding Cys58, which is bonded to Cys42 outside it, then a click on each
// line of the list: each turns Cys42's sulfur to keep the bond, and every
// hydrogen stays on its carrier after each click, those of Cys42 too.
EditEffect ClickLoopsAroundBondedCysteine() {
  EditEffect effect;
  ChainEndsRebuilt(effect);
  const int first = GroupNumbered('E', 54), cysteine = GroupNumbered('E', 58), partner = GroupNumbered('E', 42);
  EXPECT_TRUE(first >= 0 && cysteine == first + 4 && partner >= 0) << "no residues 54-58 or Cys42 in chain E";
  if (first < 0 || cysteine != first + 4 || partner < 0) return effect;
  EXPECT_EQ(gLayer[0].groups[cysteine]->disulfidePartner, partner);
  EXPECT_EQ(BuildLoopsByPhiPsi(0, first, 5), 0);
  EXPECT_GE(gLoopsFound, 2);
  for (int g = first; g <= first + 5; ++g) effect.moved.insert(KeyOf(0, g));
  effect.moved.insert(KeyOf(0, partner));
  const std::string list = gPath;
  const std::string text = FileText(list);
  const GroupRecord* partnerRecord = gLayer[0].groups[partner].get();
  int partnerTurned = 0;
  for (int k = 0; k < std::min(gLoopsFound, 3); ++k) {
    size_t start = 0;
    for (int n = 0; n < LoopHeaderLineCount(3) + k; ++n) start = text.find('\n', start) + 1;
    const std::string line = text.substr(start, text.find('\n', start) - start);
    FileHandle file = OpenFile(list, "rb+");
    EXPECT_TRUE(file);
    if (!file) return effect;
    // The partner's hydrogens as they stand to their carriers and the
    // atoms bonded to those: a hydrogen that goes with its carrier keeps
    // its distances to them. (The energy of a line inserts terminal groups
    // at the chain's break: the partner is known by its record.)
    auto partnerFrame = [&] {
      std::vector<double> d;
      const GroupRecord& P = *partnerRecord;
      const uint32_t index = static_cast<uint32_t>(GroupNumbered('E', 42));
      for (const PolarHydrogen& h : gLayer[0].polarHydrogens) {
        if (h.group != index || h.atom == 0) continue;
        std::vector<int> frame = ResidueBondedAtoms(P, static_cast<int>(h.atom));
        frame.push_back(static_cast<int>(h.atom));
        for (int a : frame) d.push_back(Distance(Point3(h.coords), Point3(P.atom(a))));
      }
      return d;
    };
    const std::vector<double> frame = partnerFrame();
    const Point3 sulfur(partnerRecord->atom(5));
    ApplyLoopListLine(3, file.get(), static_cast<int64_t>(start), line);
    const double turned = Distance(sulfur, Point3(partnerRecord->atom(5)));
    partnerTurned += turned > 0.3;
    const std::vector<double> now = partnerFrame();
    EXPECT_EQ(now.size(), frame.size());
    for (size_t i = 0; i < now.size() && i < frame.size(); ++i)
      EXPECT_NEAR(now[i], frame[i], 0.01) << "loop line " << k << ": a hydrogen of Cys42 left its carrier";
    ExpectSoundHydrogens(ResiduesOf(0), "loop line " + std::to_string(k));
  }
  EXPECT_GT(partnerTurned, 0) << "no click turned the partner's sulfur";
  return effect;
}

// Side chains the file gives in part, and hydrogens of the atoms it lacks
// (cutH, cutCBH) or not (cut, cutCB), beside the whole file: the file's
// hydrogens stand on the atoms built for them, where the file has them, or
// (a few, where the rotamer's angles cannot carry them) are left out with
// the load's note saying how many; each residue carries the hydrogens of
// the whole file under their names and no others (with every hydrogen).
EditEffect KeptHydrogensOfTheFile() {
  const bool every = CarriesEveryHydrogen();
  const bool given = gRowStyle.count("cutH") || gRowStyle.count("cutCBH");
  long leftOut = 0;
  for (const LoggedAlert& a : AlertLog())
    if (a.text.find("were left out") != std::string::npos && a.text.find("hydrogens") != std::string::npos)
      leftOut = std::atol(a.text.substr(a.text.rfind('(') + 1).c_str());
  const FileModel completed = ResiduesOf(0), whole = ResiduesOf(LoadWholeRowFixture());
  EXPECT_EQ(completed.size(), whole.size());
  int built = 0, onBuilt = 0, kept = 0, missing = 0;
  for (size_t r = 0; r < completed.size() && r < whole.size(); ++r) {
    const FileResidue& c = completed[r];
    std::set<std::string> a, b, builtAtoms;
    for (const FileAtom& x : c.atoms) {
      if (x.element == kElementH) a.insert(x.name);
      else if (x.bfactor == kNoBFactor) builtAtoms.insert(x.name), ++built;
    }
    for (const FileAtom& h : whole[r].atoms) {
      if (h.element != kElementH) continue;
      b.insert(h.name);
      const FileAtom* carrier = CarrierOf(whole[r], h);
      if (!given || !carrier || !builtAtoms.count(carrier->name)) continue;
      ++onBuilt;
      for (const FileAtom& x : c.atoms) kept += x.element == kElementH && x.name == h.name && SamePlace(x.xyz, h.xyz);
    }
    std::set<std::string> lacking;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(lacking, lacking.begin()));
    missing += static_cast<int>(lacking.size());
    if (every) {
      EXPECT_TRUE(std::includes(b.begin(), b.end(), a.begin(), a.end())) << c.key << " " << c.name << " gained a name";
    } else {
      std::set<std::string> extra;
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(extra, extra.begin()));
      for (const std::string& n : extra)
        for (const FileAtom& x : c.atoms)
          if (x.name == n) {
            const FileAtom* carrier = CarrierOf(c, x);
            EXPECT_TRUE(carrier && carrier->element == kElementC && HasBuiltValues(x))
                << c.key << " " << c.name << " gained " << n;
          }
    }
  }
  std::printf("%s: %d atoms built, %d of the %d hydrogens given them kept, %ld left out, %d names lacking\n",
              gRowFixture, built, kept, onBuilt, leftOut, missing);
  EXPECT_GT(built, 0) << "no side chain was completed";
  EXPECT_EQ(onBuilt - kept, leftOut) << "hydrogens left out without the note saying so";
  EXPECT_LE(missing, leftOut) << "hydrogens lost";
  EXPECT_GE(kept, onBuilt * 9 / 10) << "the built atoms carry few of the hydrogens the file gives them";
  if (given) {
    EXPECT_GT(onBuilt, 0) << "the file gives no hydrogen of an atom it lacks";
  }
  return EditEffect{};
}

// A disulfide's SG the file lacks: built bonded to its partner's, it gets
// no HG, and the residue no other hydrogen than the whole file gives it.
EditEffect CutSulfurGetsNoThiolHydrogen() {
  const LayerRecord& L = gLayer[0];
  int rebuilt = -1;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.code == 'C' && G.atomCount > 5 && L.atomInfos[g][5].bfactor == kNoBFactor) rebuilt = g;
  }
  EXPECT_GE(rebuilt, 0) << "no SG was built";
  if (rebuilt < 0) return EditEffect{};
  const GroupRecord& C = *L.groups[rebuilt];
  EXPECT_TRUE(C.flags & kGroupDisulfide) << "the SG built is not bonded";
  for (const PolarHydrogen& h : L.polarHydrogens)
    EXPECT_FALSE(h.group == static_cast<uint32_t>(rebuilt) && h.atom == 5) << "the bonded SG carries " << h.name;
  return EditEffect{};
}

// The first cysteine of layer 0 bonded to another, with its partner; -1,
// -1 when there is none.
std::pair<int, int> FirstDisulfide() {
  const LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.code == 'C' && (G.flags & kGroupDisulfide) && G.disulfidePartner > g) return {g, G.disulfidePartner};
  }
  return {-1, -1};
}

// The hydrogens of the table on the SG of a cysteine of layer 0.
int SulfurHydrogensOf(int group) {
  int n = 0;
  for (const PolarHydrogen& h : gLayer[0].polarHydrogens) n += h.group == static_cast<uint32_t>(group) && h.atom == 5;
  return n;
}

bool Bonded(int c, int partner) {
  if (c < 0 || partner < 0) return false;
  const GroupRecord& C = *gLayer[0].groups[c];
  return (C.flags & kGroupDisulfide) && C.disulfidePartner == partner;
}

// A residue of layer 0 by chain and number (commands may insert terminal
// groups and move its index).
struct ResidueId {
  char chain = 0;
  int number = 0;
  int Group() const { return GroupNumbered(chain, number); }
};
ResidueId IdOf(int group) {
  const GroupRecord& G = *gLayer[0].groups[group];
  return {G.chain, std::atoi(G.resNumText)};
}

// Build > Add Hydrogens while the bond of cysteine c to its partner is
// broken by `breakBond` (which edits c): the partner's sulfur gets an HG,
// as a free cysteine's should. `formBond` makes the bond again: neither
// sulfur keeps an HG.
EditEffect AddHydrogensWhileABondIsBroken(std::pair<int, int> bond,
                                          const std::function<void(int c, int partner, EditEffect&)>& breakBond,
                                          const std::function<void(int c)>& formBond) {
  EXPECT_TRUE(bond.first >= 0 && bond.second >= 0 && Bonded(bond.first, bond.second)) << "no disulfide";
  if (bond.first < 0 || bond.second < 0) return EditEffect{};
  const ResidueId c = IdOf(bond.first), partner = IdOf(bond.second);
  EditEffect effect = AddHydrogensEffect();
  breakBond(c.Group(), partner.Group(), effect);
  EXPECT_FALSE(Bonded(c.Group(), partner.Group())) << "the bond was not broken";
  BuildHydrogenTable(0);
  EXPECT_EQ(SulfurHydrogensOf(partner.Group()), 1) << "the free sulfur got no HG";
  formBond(c.Group());
  EXPECT_TRUE(Bonded(c.Group(), partner.Group())) << "the bond was not made again";
  EXPECT_EQ(SulfurHydrogensOf(c.Group()) + SulfurHydrogensOf(partner.Group()), 0) << "a bonded sulfur keeps an HG";
  return effect;
}

// The Build Loop list of the trypsin's residues 53 to 60, around Cys58
// (bonded to Cys42 outside them): its first line that keeps the bond, or
// that breaks it (by its S-S column), after `skip` such lines, clicked.
std::string gCysteine58Loops;
void ClickLoopLineAroundCysteine58(bool keeps, int skip = 0) {
  if (gCysteine58Loops.empty()) {
    ASSERT_EQ(BuildLoopsByPhiPsi(0, GroupNumbered('E', 53), 7), 0);
    gCysteine58Loops = gPath;
  }
  const std::string text = FileText(gCysteine58Loops);
  size_t start = 0;
  for (int n = 0; n < LoopHeaderLineCount(3); ++n) start = text.find('\n', start) + 1;
  while (start < text.size()) {
    const std::string line = text.substr(start, text.find('\n', start) - start);
    const double bridge = ReadLoopBridgeField(line);
    if (bridge >= 0 && (bridge <= kBondedSulfurs) == keeps && skip-- == 0) {
      FileHandle file = OpenFile(gCysteine58Loops, "rb+");
      ASSERT_TRUE(file);
      ApplyLoopListLine(3, file.get(), static_cast<int64_t>(start), line);
      return;
    }
    start += line.size() + 1;
  }
  ADD_FAILURE() << "no line " << (keeps ? "keeps" : "breaks") << " the bond";
}


// Every residue of layer 0 carries, by name, the hydrogens Build > Add
// Hydrogens gives the row's structure loaded afresh; those of the residues
// `moved` does not name stand where it puts them (to the file's three
// decimals).
void ExpectTheHydrogensOfAddHydrogens(const std::set<std::string>& moved, const std::string& what) {
  const FileModel edited = ResiduesOf(0);
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(gRowFixturePath, nullptr), 1);
  const int reference = gLastLayer;
  BuildHydrogenTable(reference);
  const FileModel fresh = ResiduesOf(reference);
  CloseLayer(reference);
  std::map<std::string, const FileResidue*> byKey;
  for (const FileResidue& r : edited) byKey[r.key] = &r;
  int compared = 0;
  for (const FileResidue& r : fresh) {
    const auto found = byKey.find(r.key);
    if (found == byKey.end()) {
      ADD_FAILURE() << what << ": residue " << r.key << " went";
      continue;
    }
    std::map<std::string, const FileAtom*> mine;
    for (const FileAtom& a : found->second->atoms)
      if (a.element == kElementH) mine[a.name] = &a;
    std::set<std::string> names;
    for (const FileAtom& a : r.atoms) {
      if (a.element != kElementH) continue;
      names.insert(a.name);
      const auto h = mine.find(a.name);
      if (h == mine.end()) {
        ADD_FAILURE() << what << ": " << r.key << " " << r.name << " lacks " << a.name;
        continue;
      }
      ++compared;
      if (!moved.count(r.key)) {
        EXPECT_TRUE(SamePlace(h->second->xyz, a.xyz))
            << what << ": " << r.key << " " << r.name << " " << a.name << " stands "
            << Distance(Point3(h->second->xyz), Point3(a.xyz)) << " A from where Add Hydrogens puts it";
      }
    }
    for (const auto& [name, atom] : mine)
      if (!names.count(name)) ADD_FAILURE() << what << ": " << r.key << " " << r.name << " has " << name << " too";
  }
  EXPECT_GT(compared, 0) << what;
}

// Every hydrogen the program built on layer 0 (one without a B-factor of
// its own) carries the name and stands within 0.02 A of the place Build >
// Add Hydrogens gives it on the layer's heavy atoms as they stand (saved,
// every hydrogen taken out of the file, loaded afresh), and every residue
// carries each hydrogen that gives it. The residues `own` names keep the
// places the edit gave their hydrogens (a minimisation's own); they are
// checked by name only.
void ExpectBuiltHydrogensOfAFreshAddHydrogens(const std::set<std::string>& own, const std::string& what) {
  const std::string saved = gTempDir + "/as_edited.pdb", heavy = gTempDir + "/heavy_atoms.pdb";
  ASSERT_EQ(SaveLayerFile(0, saved, true), 0) << what;
  const std::vector<std::string> lines = TextLines(FileText(saved));
  std::vector<bool> drop(lines.size(), false);
  for (size_t l = 0; l < lines.size(); ++l) drop[l] = IsAtomLine(lines[l]) && IsHydrogenLine(lines[l]);
  {
    const std::string text = JoinLines(lines, drop);
    FileHandle file = OpenFile(heavy, "wb");
    ASSERT_TRUE(file);
    std::fwrite(text.data(), 1, text.size(), file.get());
  }
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(heavy, nullptr), 1) << what;
  const int fresh = gLastLayer;
  BuildHydrogenTable(fresh);
  const FileModel edited = ResiduesOf(0), placed = ResiduesOf(fresh);
  CloseLayer(fresh);
  std::map<std::string, const FileResidue*> byKey;
  for (const FileResidue& r : placed) byKey[r.key] = &r;
  int compared = 0;
  for (const FileResidue& r : edited) {
    const auto found = byKey.find(r.key);
    if (found == byKey.end()) {
      ADD_FAILURE() << what << ": residue " << r.key << " is not in the file";
      continue;
    }
    std::map<std::string, const FileAtom*> theirs;
    for (const FileAtom& a : found->second->atoms)
      if (a.element == kElementH) theirs[a.name] = &a;
    std::set<std::string> mine;
    for (const FileAtom& a : r.atoms) {
      if (a.element != kElementH) continue;
      mine.insert(a.name);
      const auto h = theirs.find(a.name);
      if (h == theirs.end()) {
        ADD_FAILURE() << what << ": " << r.key << " " << r.name << " has " << a.name
                      << ", which Add Hydrogens does not give it";
        continue;
      }
      if (a.bfactor != kNoBFactor || own.count(r.key)) continue;
      ++compared;
      const double d = Distance(Point3(a.xyz), Point3(h->second->xyz));
      EXPECT_LE(d, 0.02) << what << ": " << r.key << " " << r.name << " " << a.name << " stands " << d
                         << " A from where Add Hydrogens puts it";
    }
    for (const auto& [name, atom] : theirs)
      if (!mine.count(name)) ADD_FAILURE() << what << ": " << r.key << " " << r.name << " lacks " << name;
  }
  EXPECT_GT(compared, 0) << what;
}

// Every cysteine of the model whose SG has no other cysteine's within
// 2.3 A is a thiol: an H of its residue stands 1.25-1.45 A from its SG.
// The number of such free cysteines is returned.
int ExpectAnHGOnEveryFreeSulfur(const FileModel& m, const std::string& what) {
  std::vector<std::pair<const FileResidue*, const FileAtom*>> sulfurs;
  for (const FileResidue& r : m)
    if (r.name.rfind("CY", 0) == 0)
      for (const FileAtom& a : r.atoms)
        if (a.name == "SG") sulfurs.emplace_back(&r, &a);
  int free = 0;
  for (const auto& [r, sg] : sulfurs) {
    bool bonded = false;
    for (const auto& [other, osg] : sulfurs)
      bonded = bonded || (other != r && Distance(Point3(sg->xyz), Point3(osg->xyz)) <= 2.3);
    if (bonded) continue;
    ++free;
    int carried = 0;
    for (const FileAtom& a : r->atoms) {
      if (a.element != kElementH) continue;
      const double d = Distance(Point3(a.xyz), Point3(sg->xyz));
      carried += d >= 1.25 && d <= 1.45;
    }
    EXPECT_EQ(carried, 1) << what << ": the free sulfur of " << r->name << " " << r->key << " carries " << carried
                          << " hydrogens";
  }
  return free;
}

// Moves the selected residues as Tools > Apply Transformation does, by t.
void ApplyTranslationCommand(const Point3& t) {
  gTransformMatrix = TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t);
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  ApplyTransformationWithUndo();
}

// The first ten residues of the first chain moved 1.5 A along x (Apply
// Transformation) or dragged (Move Selection), Build > Add Hydrogens,
// Edit > Undo: the hydrogens are those Add Hydrogens gives the model
// that never moved, every one where it puts it (the amide H of the residue
// after the ten, built against a C that was elsewhere, among them).
EditEffect MoveAddHydrogensUndo(bool drag) {
  const std::string what = drag ? "Move Selection drag" : "Apply Transformation";
  const std::vector<int> chain = ProteinChain(0, 0);
  EXPECT_GT(chain.size(), 11u);
  SelectOnly(Stretch(chain, 0, 10));
  gLayer[0].flags |= kLayerCanMove;
  gCurrentLayer = 0;
  if (drag) {
    gMoveSelectionOnly = 1;
    TranslateDrag(1, 0, 0, 0, 0, 0);
    for (int step = 0; step < 3; ++step) TranslateDrag(0, 6, -4, 0, 0, 0);
    TranslateDrag(2, 0, 0, 0, 0, 0);
    gMoveSelectionOnly = 0;
  } else {
    ApplyTranslationCommand({1.5, 0, 0});
  }
  const EditEffect effect = AddHydrogensToTheLayer();
  UndoLastOperation();
  EXPECT_NE(gRedoKind, 0) << what << " was not undone";
  ExpectTheHydrogensOfAddHydrogens({}, what + ", Add Hydrogens, Undo");
  return effect;
}

// The first ten residues of the first chain moved (Apply Transformation
// 1.5 A along x, or a Move Selection drag that turns them), Edit > Undo,
// Edit > Redo: every atom of the model, every hydrogen among them, stands
// where the move left it, by residue and name.
EditEffect MoveUndoRedo(bool drag) {
  const std::string what = drag ? "Move Selection turn" : "Apply Transformation";
  const std::vector<int> chain = ProteinChain(0, 0);
  EXPECT_GT(chain.size(), 11u);
  EditEffect effect;
  for (int g : Stretch(chain, 0, 11)) effect.moved.insert(KeyOf(0, g));
  SelectOnly(Stretch(chain, 0, 10));
  gLayer[0].flags |= kLayerCanMove;
  gCurrentLayer = 0;
  if (drag) {
    gMoveSelectionOnly = 1;
    RotateDrag(1, 0, 0, 0, 0, 0);
    RotateDrag(0, 25, -10, 0, 0, 0);
    RotateDrag(2, 0, 0, 0, 0, 0);
    gMoveSelectionOnly = 0;
  } else {
    ApplyTranslationCommand({1.5, 0, 0});
  }
  const FileModel moved = ResiduesOf(0);
  UndoLastOperation();
  EXPECT_NE(gRedoKind, 0) << what << " was not undone";
  RedoLastOperation();
  EXPECT_NE(gUndoKind, 0) << what << " was not redone";
  const FileModel redone = ResiduesOf(0);
  EXPECT_EQ(redone.size(), moved.size()) << what;
  for (size_t k = 0; k < moved.size() && k < redone.size(); ++k) {
    std::map<std::string, const FileAtom*> now;
    for (const FileAtom& a : redone[k].atoms) now[a.name] = &a;
    EXPECT_EQ(redone[k].atoms.size(), moved[k].atoms.size()) << what << ": " << moved[k].key << " " << moved[k].name;
    for (const FileAtom& a : moved[k].atoms) {
      const auto it = now.find(a.name);
      if (it == now.end()) {
        ADD_FAILURE() << what << ", Undo, Redo: " << moved[k].key << " " << moved[k].name << " lost " << a.name;
        continue;
      }
      EXPECT_TRUE(SamePlace(it->second->xyz, a.xyz))
          << what << ", Undo, Redo: " << moved[k].key << " " << moved[k].name << " " << a.name << " stands "
          << Distance(Point3(it->second->xyz), Point3(a.xyz)) << " A from where the move left it";
    }
  }
  return effect;
}

// Build > Add Hydrogens on a layer that has none of its own (an entry
// without hydrogens).
void AddHydrogensWhereThereAreNone() {
  if (!LayerHasOwnHydrogens(0)) BuildHydrogenTable(0);
}

// Cys c of a bond the edit breaks, and its partner: both free cysteines
// afterwards, each sulfur with its HG.
void ExpectBothThiols(const ResidueId& c, const ResidueId& partner, const std::string& what) {
  EXPECT_FALSE(Bonded(c.Group(), partner.Group())) << what << ": the bond was not broken";
  EXPECT_EQ(SulfurHydrogensOf(c.Group()), 1) << what << ": the freed Cys " << c.number << " has no HG";
  EXPECT_EQ(SulfurHydrogensOf(partner.Group()), 1) << what << ": the freed Cys " << partner.number << " has no HG";
  EXPECT_GE(ExpectAnHGOnEveryFreeSulfur(ResiduesOf(0), what), 2);
}

// Breaks the first disulfide of layer 0 by `edit` (given Cys c and its
// partner, both by index, and the effect to fill), the layer carrying
// hydrogens: both cysteines are thiols afterwards, each with its HG.
EditEffect BreakTheFirstDisulfide(const std::string& what,
                                   const std::function<void(int c, int partner, EditEffect&)>& edit) {
  const auto [first, second] = FirstDisulfide();
  EXPECT_TRUE(first >= 0 && Bonded(first, second)) << "no disulfide";
  if (first < 0) return EditEffect{};
  const ResidueId c = IdOf(first), partner = IdOf(second);
  EditEffect effect;
  effect.gainsHydrogens = true;
  edit(first, second, effect);
  if (::testing::Test::HasFatalFailure()) return effect;
  ExpectBothThiols(c, partner, what);
  return effect;
}

const HydrogenEditRow kHydrogenEditRows[] = {
    // Tools > Compute Energy: the force field's hydrogens are its own; the
    // model's stay as they were, names and places (an N-terminus's H1, H2,
    // H3 too, two of which stand in its terminal group).
    {"Compute Energy", UseTheForceField, [] { return ComputeEnergyOfTheLayer(); }},
    // A few steps of steepest descent on five residues (the others locked,
    // and their hydrogens stay bit for bit): every hydrogen of a moved
    // residue follows its carrier, with its name.
    {"Minimisation", [] {
       UseTheForceField();
       AddCTerminalOxygens(0);
       AddNTerminalHydrogens(0);
     },
     [] {
       const std::vector<int> chain = ProteinChain(0, 0);
       EditEffect effect;
       SelectOnly(Stretch(chain, 0, 5));
       for (int g : Stretch(chain, 0, 5)) effect.moved.insert(ResidueKey(*gLayer[0].groups[g]));
       gMinimizeTerms = 0x6F;
       gMinimizeRestraint = 0;
       gStopOnForce = gStopOnDeltaE = 0;
       std::vector<Point3> start;
       for (size_t k = 0; k < 5 && k < chain.size(); ++k) start.emplace_back(gLayer[0].groups[chain[k]]->atom(1));
       EXPECT_TRUE(std::isfinite(MinimizeSteepestDescent(0, 4)));
       double moved = 0;
       for (size_t k = 0; k < start.size(); ++k)
         moved = std::max(moved, Distance(start[k], Point3(gLayer[0].groups[ProteinChain(0, 0)[k]]->atom(1))));
       EXPECT_GT(moved, 0.0) << "nothing moved";
       return effect;
     }},
    // Tools > Compute Electrostatic Potential: the charges come from the
    // force field, which places its own hydrogens; the model keeps its own.
    {"Compute Electrostatic Potential", UseTheForceField,
     [] {
       const FileModel before = ResiduesOf(0);
       gKeepPotentialMap = 1;
       gMapCount = 0;
       EXPECT_EQ(ComputeElectrostaticPotential(0, 0), 0);
       std::vector<float>().swap(gMapSlots[0].data);
       gMapSlots[0].kind = 0;
       gMapCount = 0;
       gCurrentMap = 0;
       return OnlyTerminalGroupsGained(before, 0, "Compute Electrostatic Potential");
     }},
    {"Mutate then Discard", nullptr,
     [] {
       StartMutation(FirstOf("L", 2), 'W');
       SettleMutation(kDiscard);
       return EditEffect{};
     }},
    {"Mutate then Accept", nullptr,
     [] {
       const int g = FirstOf("L", 2);
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, g));
       effect.hydrogensRemoved = TableHydrogensOf(0, g);
       // The polar and aromatic hydrogens Build > Add Hydrogens gives a Tyr.
       effect.hydrogensOf[KeyOf(0, g)] = {"H", "HD1", "HD2", "HE1", "HE2", "HH"};
       StartMutation(g, 'Y');
       SettleMutation(kAccept);
       return effect;
     }},
    {"Torsion edit then Discard", nullptr,
     [] {
       gTorsionLayer = 0;
       gTorsionGroup = FirstOf("K", 2);
       gTorsionHetBond = 0;
       BeginTorsionEdit();
       for (int chi = 1; chi <= 4; ++chi) TurnChosenTorsion(chi, 0.4 * chi);
       QueueQuestionAnswers({kDiscard});
       PickTorsion();
       EXPECT_FALSE(gTorsionActive);
       return EditEffect{};
     }},
    // A ring turned half a turn: Accept gives its atoms the names of their
    // new places, the ring hydrogens going with them.
    {"Torsion edit then Accept", nullptr,
     [] {
       const int g = FirstOf("FY", 2);
       EditEffect effect;
       effect.moved.insert(KeyOf(0, g));
       gTorsionLayer = 0;
       gTorsionGroup = g;
       gTorsionHetBond = 0;
       BeginTorsionEdit();
       TurnChosenTorsion(1, 0.5);
       TurnChosenTorsion(2, 3.0);
       QueueQuestionAnswers({kAccept});
       PickTorsion();
       EXPECT_FALSE(gTorsionActive);
       return effect;
     }},
    {"Add Residue", nullptr, [] { return AddLysineBeforeChainStart(); }},
    // A mutation pending while the terminal groups are inserted around
    // every chain, as a potential or an energy inserts them (the OXT groups
    // after the chains before the mutated residue, the N-terminal groups
    // before every chain): Discard is asked about the mutated residue and
    // gives it back; nothing else changes but the chains' end residues.
    {"Mutation pending while terminal groups are inserted, then Discard", nullptr,
     [] {
       const int g = ProteinChain(0, -1).at(4);
       const GroupRecord& mutated = *gLayer[0].groups[g];
       const std::string key = KeyOf(0, g), named = Trimmed(mutated.resName, 3) + Trimmed(mutated.resNumText, 4);
       EditEffect effect;
       effect.backboneHydrogensKept = false;
       for (int k = 0; !ProteinChain(0, k).empty(); ++k) {
         effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).front()));
         effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).back()));
       }
       EXPECT_EQ(effect.rebuilt.count(key), 0u);
       StartMutation(g, 'W');
       AddCTerminalOxygens(0);
       AddNTerminalHydrogens(0);
       EXPECT_EQ(KeyOf(0, gMutationGroup), key) << "the pending mutation lost its residue";
       ClearAlertLog();
       SettleMutation(kDiscard);
       bool asked = false;
       for (const LoggedAlert& a : AlertLog()) asked = asked || a.text.find(named + " -->") != std::string::npos;
       EXPECT_TRUE(asked) << "Accept/Discard does not name " << named;
       return effect;
     }},
    // A user's break of the first chain, then a merged layer of that chain
    // from one copy and the rest from another: the break is still there
    // after the merge and after the merged layer's save and reload.
    {"Merge of two layers", [] {
       PickBreakBackbone();
       gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(ProteinChain(0, 0).at(9)), 0};
       PickBreakBackbone();
       ASSERT_FALSE(gLayer[0].groups[ProteinChain(0, 0).at(8)]->flags & kGroupLinkedNext);
     },
     [] {
       EditEffect effect;
       const int copy = gLastLayer + 1;
       EXPECT_EQ(LoadRowFixture(), 1);
       const std::vector<int> chain = ProteinChain(0, 0);
       const std::set<int> first(chain.begin(), chain.end());
       for (int g = 0; g < gLayer[0].groupCount(); ++g) {
         const bool mine = first.count(g) || ((gLayer[0].groups[g]->flags & kGroupHHT) && first.count(g + 1)) ||
                           ((gLayer[0].groups[g]->flags & kGroupOXT) && first.count(g - 1));
         for (int l : {0, copy}) {
           GroupRecord& G = *gLayer[l].groups[g];
           if (mine == (l == 0)) G.flags |= kGroupSelected;
           else G.flags &= ~kGroupSelected;
         }
       }
       const std::string merged = gTempDir + "/_merge_.pdb";
       EXPECT_EQ(WriteLayerFile(0, merged, false, true, kWriteLayer, false), 0);
       EXPECT_EQ(LoadStructureFile(merged, nullptr), 1);
       effect.layer = gLastLayer;
       return effect;
     }},
    // Build Loop and a click on a candidate line: the loop's residues move,
    // every hydrogen with its carrier, none left where its side chain was
    // parked while the rotamers were chosen.
    {"Build Loop and line click", nullptr,
     [] { return BuildLoopAndClick(false); }},
    // The same with a mutation pending elsewhere, Discard answered when the
    // click asks: the mutated residue is as it was.
    {"Build Loop line click with a mutation pending, Discard", nullptr,
     [] { return BuildLoopAndClick(true); }},
    // The chain before the loop turned between the search and the click:
    // the residue before the loop stays where the turn put it, and its
    // backbone's hydrogens stay on their carriers.
    {"Build Loop, the chain before it turned after the search, a line clicked", nullptr,
     [] {
       EditEffect effect = BuildLoopAndClick(false, [] { RotatePhiNTermPart(0, gLoopStart, 0.15); });
       for (int g : ProteinChain(0, 0))
         if (g < gLoopStart) effect.moved.insert(KeyOf(0, g));
       return effect;
     }},
    // A chi of a Lys turned and accepted: the hydrogens of CB turn with CG
    // (chi1), those of CG with CD (chi2).
    {"Torsion chi1 of a Lys then Accept", nullptr, [] { return TurnLysineAndAccept(1); }},
    {"Torsion chi2 of a Lys then Accept", nullptr, [] { return TurnLysineAndAccept(2); }, {"2BEG.pdb"}},
    {"Held torsion arrow sweeping a full turn through a clash, then Accept", nullptr,
     [] { return SweepLysineThroughClash(); }, {"2BEG.pdb"}},
    // In files that write the four-character names with the digit first
    // (1HD2 beside HB2), or every counting one (2HB 3HB): every new side
    // chain's hydrogens are named as the file names its own.
    {"Mutate to each of the 20 kinds then Accept", nullptr, [] { return MutateToEveryKind(); },
     {"2BEG.pdb", "2BEG.pdb:mixed", "2BEG.pdb:2HB"}},
    // Side chains whose last two atoms (and the hydrogens on them) the file
    // lacks: built where the hydrogens of the atoms they hang on leave room,
    // and given their own hydrogens, named as the file names its own.
    {"Partial side chains completed in a file with every hydrogen", nullptr,
     [] { return SameHydrogensAsTheWholeFile(); },
     {"2BEG.pdb:cut", "1LCD.pdb:cut", "2BEG.pdb:mixed,cut", "2BEG.pdb:2HB,cut"}},
    // Side chains cut after their second-last atom or after CB, with the
    // hydrogens of the atoms cut kept (H) or not: the hydrogens the file
    // gives pin the atoms built, none of which takes a second hydrogen of a
    // name the file gives.
    {"Side chains completed around the hydrogens the file gives", nullptr, [] { return KeptHydrogensOfTheFile(); },
     {"2BEG.pdb:cutH", "2BEG.pdb:cutCB", "2BEG.pdb:cutCBH", "1LCD.pdb:cutH", "1LCD.pdb:cutCBH"}},
    // A disulfide's sulfur the file lacks.
    {"A bonded SG cut from a file with every hydrogen", nullptr, [] { return CutSulfurGetsNoThiolHydrogen(); },
     {"../examples/1an1_e_hydrogens.pdb:cutSG"}},
    // Loop lines clicked on a range whose cysteine is bonded to one
    // outside it.
    {"Build Loop line clicks around a cysteine bonded outside the range", nullptr,
     [] { return ClickLoopsAroundBondedCysteine(); }, {"../examples/1an1_e_hydrogens.pdb"}},
    // A bonded cysteine mutated to Ala, Build > Add Hydrogens while the
    // mutation is pending (its partner is a free cysteine then), Discard:
    // the bond comes back, and no sulfur of it keeps an HG.
    {"Add Hydrogens while a bonded cysteine's mutation is pending, then Discard", nullptr,
     [] {
       return AddHydrogensWhileABondIsBroken(FirstDisulfide(), [](int c, int, EditEffect&) { PickMutation(c, 'A'); },
                                             [](int) { SettleMutation(kDiscard); });
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // Cys -> Ser, Accept, Add Hydrogens (the Ser and the partner get
    // theirs), Ser -> Cys, Accept: the new cysteine is bonded again. (On
    // an entry without hydrogens: a residue built twice gives the file's
    // hydrogens of the first no values back.)
    {"A bonded cysteine mutated to Ser and back, Add Hydrogens between", nullptr,
     [] {
       return AddHydrogensWhileABondIsBroken(
           FirstDisulfide(),
           [](int c, int, EditEffect& effect) {
             effect.rebuilt.insert(KeyOf(0, c));
             PickMutation(c, 'S');
             SettleMutation(kAccept);
           },
           [](int c) {
             PickMutation(c, 'C');
             SettleMutation(kAccept);
           });
     },
     {"pept.pdb"}},
    // A bonded cysteine's chi1 turned half a turn by the torsion tool, Add
    // Hydrogens while the edit is pending, Discard: the sulfurs are bonded
    // again (the bond is found again on Discard), neither with an HG.
    {"Add Hydrogens while a bonded cysteine's chi1 is turned, then Discard", nullptr,
     [] {
       return AddHydrogensWhileABondIsBroken(
           FirstDisulfide(),
           [](int c, int, EditEffect&) {
             gTorsionLayer = 0;
             gTorsionGroup = c;
             gTorsionHetBond = 0;
             BeginTorsionEdit();
             TurnChosenTorsion(1, M_PI);
           },
           [](int) {
             QueueQuestionAnswers({kDiscard});
             PickTorsion();
             EXPECT_FALSE(gTorsionActive);
           });
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // A bonded cysteine mutated to Ala and accepted, Add Hydrogens (the
    // partner, free now, gets an HG), Ala -> Cys pending (bonded to the
    // partner again, which then carries no HG), Discard: the partner is a
    // free cysteine again and has its HG back.
    {"A cysteine mutated back onto a free partner, then Discard", nullptr,
     [] {
       const auto [c, partner] = FirstDisulfide();
       EXPECT_GE(c, 0) << "no disulfide";
       if (c < 0) return EditEffect{};
       const ResidueId mutated = IdOf(c), free = IdOf(partner);
       PickMutation(c, 'A');
       SettleMutation(kAccept);
       EditEffect effect = AddHydrogensToTheLayer();
       effect.rebuilt.insert(KeyOf(0, mutated.Group()));
       EXPECT_EQ(SulfurHydrogensOf(free.Group()), 1) << "the free sulfur got no HG";
       PickMutation(mutated.Group(), 'C');
       EXPECT_TRUE(Bonded(mutated.Group(), free.Group())) << "the new cysteine is not bonded";
       EXPECT_EQ(SulfurHydrogensOf(free.Group()), 0) << "a bonded sulfur keeps an HG";
       SettleMutation(kDiscard);
       EXPECT_FALSE(Bonded(free.Group(), mutated.Group()));
       EXPECT_FALSE(gLayer[0].groups[mutated.Group()]->flags & kGroupDisulfide)
           << "the alanine given back keeps the mark of a disulfide";
       EXPECT_EQ(SulfurHydrogensOf(free.Group()), 1) << "the free sulfur did not get its HG back";
       return effect;
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // A loop line that breaks the bond of Cys58 to Cys42, Add Hydrogens,
    // the first 60 lines that break it (Cys42, free, keeps its HG, whatever
    // bonds the rotamers tried on the way), a line that keeps it.
    {"Build Loop line that breaks a bond, Add Hydrogens, a line that keeps it", nullptr,
     [] {
       gCysteine58Loops.clear();
       return AddHydrogensWhileABondIsBroken(
           {GroupNumbered('E', 58), GroupNumbered('E', 42)},
           [](int, int partner, EditEffect& effect) {
             ChainEndsRebuilt(effect);
             for (int g = GroupNumbered('E', 53); g <= GroupNumbered('E', 60); ++g) effect.moved.insert(KeyOf(0, g));
             effect.moved.insert(KeyOf(0, partner));
             ClickLoopLineAroundCysteine58(false);
           },
           [](int) {
             // (The 45th of them bonds the sulfurs for a while as its side
             // chains are chosen.)
             for (int n = 0; n < 60 && SulfurHydrogensOf(GroupNumbered('E', 42)) == 1; ++n) {
               ClickLoopLineAroundCysteine58(false, n);
               EXPECT_EQ(SulfurHydrogensOf(GroupNumbered('E', 42)), 1) << "the free sulfur lost its HG at line " << n;
             }
             ClickLoopLineAroundCysteine58(true);
           });
     },
     {"../examples/1an1_e_hydrogens.pdb"}},
    // Build > Add Hydrogens on files of those styles without their polar
    // hydrogens: the new ones are named as the file names its own.
    {"Add Hydrogens after the polar hydrogens were removed", nullptr,
     [] {
       EditEffect effect = AddHydrogensToTheLayer();
       const int lys = FirstOf("K", 0), asn = FirstOf("N", 0);
       EXPECT_TRUE(lys >= 0 && asn >= 0);
       if (lys >= 0) effect.hydrogensOf[KeyOf(0, lys)] = InRowStyle('K', {"HZ1", "HZ2", "HZ3"});
       if (asn >= 0) effect.hydrogensOf[KeyOf(0, asn)] = InRowStyle('N', {"HD21", "HD22"});
       return effect;
     },
     {"2BEG.pdb:mixed,nopolar", "2BEG.pdb:2HB,nopolar"}},
    // A Lys mutated to a Lys on a rotamer of the library, then Accept: its
    // side chain's hydrogens follow their carriers and take the B-factor
    // the new side chain gets from the backbone.
    {"Mutate a Lys to a Lys then Accept", nullptr,
     [] {
       const int g = FirstOf("K", 2);
       EditEffect effect;
       effect.moved.insert(KeyOf(0, g));
       StartMutation(g, 'K');
       SettleMutation(kAccept);
       return effect;
     },
     {"2BEG.pdb"}},
    // After the last residue of a chain with every hydrogen (1LCD's waters
    // carry the numbers after its chain's end).
    {"Add Residue after the chain end", nullptr, [] { return AddLysineAfterChainEnd(); }, {"2BEG.pdb"}},
    // A potential kept as a map in the current slot is no density: the new
    // residue is not fitted to it, and the chain's OXT (1ubq_gmx's own) goes
    // to the new residue and sits on its C.
    {"Add Residue with a potential kept in the current slot",
     [] {
       UseTheForceField();
       gKeepPotentialMap = 1;
       gMapCount = 0;
       gCurrentMap = 0;
       ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
     },
     [] {
       EXPECT_FALSE(gMapSlots[gCurrentMap].data.empty()) << "no potential kept";
       EXPECT_NE(gMapSlots[gCurrentMap].kind, 0);
       const EditEffect effect = AddLysineAfterChainEnd();
       std::vector<float>().swap(gMapSlots[0].data);
       gMapSlots[0].kind = 0;
       gMapCount = 0;
       return effect;
     },
     {"1ubq_gmx.pdb"}},
    // Build > Add Hydrogens keeps every hydrogen the model has, by name and
    // place, and adds only missing polar and aromatic ones; the chain
    // starts get their terminal groups.
    {"Add Hydrogens", nullptr, [] { return AddHydrogensToTheLayer(); }},
    // The file saved after an energy reads back to the same energy, and
    // saved again is the same file: an N-terminus keeps its three hydrogens.
    {"Compute Energy, save, reload, Compute Energy, save", UseTheForceField,
     [] {
       const FileModel before = ResiduesOf(0);
       const double first = WholeLayerEnergy(0);
       EditEffect effect = OnlyTerminalGroupsGained(before, 0, "Compute Energy round trip");
       const std::string one = gTempDir + "/energy1.pdb", two = gTempDir + "/energy2.pdb";
       EXPECT_EQ(SaveLayerFile(0, one, true), 0);
       gModelsToLoad = 1;
       EXPECT_EQ(LoadStructureFile(one, nullptr), 1);
       effect.layer = gLastLayer;
       const double second = WholeLayerEnergy(effect.layer);
       EXPECT_NEAR(second, first, std::max(0.5, 2e-5 * std::fabs(first))) << "the saved file reads back to another energy";
       EXPECT_EQ(SaveLayerFile(effect.layer, two, true), 0);
       EXPECT_EQ(FileText(one), FileText(two)) << "the second save differs from the first";
       return effect;
     },
     {"2BEG.pdb", "1LCD.pdb", "pept.pdb"}},
    // A new side chain gets every hydrogen where the model has hydrogens on
    // carbons, named as the model names its hydrogens.
    {"Mutate to Lys then Accept", nullptr,
     [] {
       const int g = FirstOf("L", 2);
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, g));
       effect.hydrogensRemoved = TableHydrogensOf(0, g);
       effect.hydrogensOf[KeyOf(0, g)] = {"H", "HZ1", "HZ2", "HZ3"};
       if (CarriesEveryHydrogen())
         effect.hydrogensOf[KeyOf(0, g)].insert({"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3", "HE2", "HE3"});
       StartMutation(g, 'K');
       SettleMutation(kAccept);
       return effect;
     }},
    // A Gln's amide hydrogens in a layer that names them HE21 HE22 (not
    // 1HE2 2HE2 beside them).
    {"Mutate to Gln then Accept", nullptr,
     [] {
       const int g = FirstOf("L", 2);
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, g));
       effect.hydrogensRemoved = TableHydrogensOf(0, g);
       effect.hydrogensOf[KeyOf(0, g)] = {"H", "HE21", "HE22"};
       StartMutation(g, 'Q');
       SettleMutation(kAccept);
       return effect;
     },
     {"1LCD.pdb"}},
    // A crystal entry after an energy carries hydrogens only on its
    // N-termini: a residue mutated then gets none either.
    {"Mutate to Lys after an energy on an entry without hydrogens",
     [] {
       UseTheForceField();
       EXPECT_TRUE(std::isfinite(WholeLayerEnergy(0)));
     },
     [] {
       const int g = FirstOf("L", 2);
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, g));
       StartMutation(g, 'K');
       SettleMutation(kAccept);
       EXPECT_EQ(TableHydrogensOf(0, g), 0);
       return effect;
     },
     {"pept.pdb"}},
    // N-termini whose hydrogens older files name 1H 2H 3H, or HT1 HT2 HT3:
    // the same three hydrogens as the file that names them H1 H2 H3, by
    // name and place, and the same energy.
    {"N-terminal hydrogens named 1H 2H 3H", UseTheForceField,
     [] { return SameAsTheOriginalTerminus(); }, {"1ubq_gmx.pdb:1H"}},
    {"N-terminal hydrogens named HT1 HT2 HT3", UseTheForceField,
     [] { return SameAsTheOriginalTerminus(); }, {"1ubq_gmx.pdb:HT"}},
    // A file read and saved: every hydrogen keeps the name it was read
    // with, an N-terminus's 1H 2H 3H or HT1 HT2 HT3 too.
    {"Load and save", nullptr, [] { return EditEffect{}; }, {"1ubq_gmx.pdb:1H", "1ubq_gmx.pdb:HT"}},
    // An N-terminus whose N carries one hydrogen, H (2BEG's) or HN (as
    // CHARMM names the amides'), gets two more: H2 H3 beside H, HT2 HT3
    // beside HN; the one it had keeps its name. So does the first residue
    // after a break of the chain.
    {"Compute Energy on amides named HN", UseTheForceField, [] { return ComputeEnergyOfTheLayer(); },
     {"2BEG.pdb:HN"}},
    {"Compute Energy after a gap in the chain", UseTheForceField, [] { return ComputeEnergyOfTheLayer(); },
     {"2BEG.pdb:gap"}},
    {"Add Hydrogens on N-termini named 1H 2H 3H, HT1 HT2 HT3 or HN", nullptr,
     [] { return AddHydrogensToTheLayer(); }, {"1ubq_gmx.pdb:1H", "1ubq_gmx.pdb:HT", "2BEG.pdb:HN"}},
    // An entry without hydrogens given them by Build > Add Hydrogens.
    {"Add Hydrogens on an entry without hydrogens", nullptr,
     [] {
       const EditEffect effect = AddHydrogensToTheLayer();
       const std::string saved = gTempDir + "/with_hydrogens.pdb";
       EXPECT_EQ(SaveLayerFile(0, saved, true), 0);
       gModelsToLoad = 1;
       EXPECT_EQ(LoadStructureFile(saved, nullptr), 1);
       ExpectTerminiNamedAsSideChains(ResiduesOf(gLastLayer), "Add Hydrogens on an entry without hydrogens");
       return effect;
     },
     {"1orc.pdb"}},
    // A layer that names a methylene's hydrogens HB1 HB2 (as some force
    // fields do): a new side chain's are named so too.
    {"Mutate to Lys in a layer naming methylene hydrogens HB1 HB2", nullptr,
     [] {
       const int g = FirstOf("L", 2);
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, g));
       effect.hydrogensRemoved = TableHydrogensOf(0, g);
       effect.hydrogensOf[KeyOf(0, g)] = {"H",   "HA",  "HB1", "HB2", "HG1", "HG2", "HD1",
                                          "HD2", "HE1", "HE2", "HZ1", "HZ2", "HZ3"};
       StartMutation(g, 'K');
       SettleMutation(kAccept);
       return effect;
     },
     {"2BEG.pdb:HB1"}},
    {"Add Residue after the chain end in a layer naming methylene hydrogens HB1 HB2", nullptr,
     [] { return AddLysineAfterChainEnd(true); }, {"2BEG.pdb:HB1"}},
    // Before an N-terminus whose hydrogens older files name 1H 2H 3H.
    {"Add Residue before N-terminal hydrogens named 1H 2H 3H", nullptr, [] { return AddLysineBeforeChainStart(); },
     {"1ubq_gmx.pdb:1H"}},
    // Build > Find Best Fitting Peptides, a line of its list clicked.
    {"Find Best Fitting Peptides line click", nullptr, [] { return ClickFittedPeptideLine(); }},
    // Tools > Randomize Selected Groups on three residues of the first
    // chain: their hydrogens follow their shaken carriers, and so does the
    // amide hydrogen of the residue after them.
    {"Randomize Selected Groups", nullptr,
     [] {
       const std::vector<int> chain = ProteinChain(0, 0);
       EditEffect effect;
       SelectOnly(Stretch(chain, 3, 6));
       for (size_t k = 3; k < 7; ++k) effect.moved.insert(KeyOf(0, chain.at(k)));
       EXPECT_EQ(RandomizeSelectedGroups(0, 0.1), 0);
       return effect;
     }},
    {"Fit Best onto a moved copy", nullptr, [] { return BestFitOntoMovedCopy(); }},
    {"Side-chain annealing", UseTheForceField, [] { return AnnealFourSideChains(); }, {"2BEG.pdb"}},
    {"Automatic loop choice", UseTheForceField, [] { return LigateLoop(); }, {"1LCD.pdb"}},
    // Moves of the first ten residues undone after Add Hydrogens.
    {"Apply Transformation of ten residues, Add Hydrogens, Undo", nullptr, [] { return MoveAddHydrogensUndo(false); },
     {"1ubq.pdb", "1orc.pdb"}},
    {"Move Selection drag of ten residues, Add Hydrogens, Undo", nullptr, [] { return MoveAddHydrogensUndo(true); },
     {"1ubq.pdb", "1orc.pdb"}},
    // Moves of the first ten residues of a layer with hydrogens (the file's,
    // or those Add Hydrogens gave), undone and done again.
    {"Apply Transformation of ten residues, Undo, Redo", AddHydrogensWhereThereAreNone,
     [] { return MoveUndoRedo(false); }, {"1ubq.pdb", "1orc.pdb", "2BEG.pdb"}},
    {"Move Selection turn of ten residues, Undo, Redo", AddHydrogensWhereThereAreNone,
     [] { return MoveUndoRedo(true); }, {"1ubq.pdb", "1orc.pdb", "2BEG.pdb"}},
    // Build Loop on an entry without hydrogens, Build > Add Hydrogens, then
    // a click on the list's first line: the loop and its anchors carry the
    // hydrogens Add Hydrogens gives them, the other residues theirs where
    // it put them.
    {"Build Loop searched before Add Hydrogens, a line clicked after", nullptr,
     [] {
       EditEffect effect = BuildLoopAndClick(false, [] { BuildHydrogenTable(0); });
       effect.gainsHydrogens = true;
       ExpectTheHydrogensOfAddHydrogens(effect.moved, "Build Loop, Add Hydrogens, a click");
       return effect;
     },
     {"1ubq.pdb"}},
    // Build > Add Hydrogens on an entry without hydrogens, then an edit:
    // every hydrogen the program built is where Add Hydrogens puts it on
    // the edited model, those of the residues beside what changed
    // included. A loop line clicked (the loop's hydroxyls and its
    // neighbours' choose anew).
    {"Build Loop line click after Add Hydrogens", AddHydrogensWhereThereAreNone,
     [] {
       EditEffect effect = BuildLoopAndClick(false);
       effect.gainsHydrogens = true;
       ExpectBuiltHydrogensOfAFreshAddHydrogens({}, "a loop line clicked");
       return effect;
     },
     {"1ubq.pdb", "1orc.pdb"}},
    // A minimisation of the first ten residues of the first chain (the
    // N-terminal group not selected): theirs stay where the run left them,
    // those of the residues around them are placed again.
    {"Minimisation of a selection after Add Hydrogens", AddHydrogensWhereThereAreNone,
     [] {
       const std::vector<int> chain = ProteinChain(0, 0);
       EditEffect effect;
       ChainEndsRebuilt(effect);
       SelectOnly(Stretch(chain, 0, 10));
       std::set<std::string> own;
       for (int g : Stretch(chain, 0, 10)) own.insert(KeyOf(0, g));
       effect.moved = own;
       effect.moved.insert(KeyOf(0, chain.at(10)));
       gMinimizeTerms = 0x6F;
       gMinimizeRestraint = 0;
       gStopOnForce = gStopOnDeltaE = 0;
       EXPECT_TRUE(std::isfinite(MinimizeSteepestDescent(0, 20)));
       ExpectBuiltHydrogensOfAFreshAddHydrogens(own, "a minimisation of ten residues");
       return effect;
     },
     {"1ubq.pdb", "1orc.pdb"}},
    // A residue mutated to Trp and accepted: its neighbours' hydrogens
    // choose for the new side chain (1ubq Thr55: Ser57's HG; 1orc Ala11:
    // Thr19's HG1).
    {"Mutation to Trp after Add Hydrogens", AddHydrogensWhereThereAreNone,
     [] {
       const int g = GroupNumbered('A', std::string(gRowFixture) == "1ubq.pdb" ? 55 : 11);
       EditEffect effect;
       effect.gainsHydrogens = true;
       // The hydrogens of the residues around it may move.
       for (int k : ProteinChain(0, 0)) effect.moved.insert(KeyOf(0, k));
       effect.rebuilt.insert(KeyOf(0, g));
       effect.hydrogensRemoved = TableHydrogensOf(0, g);
       StartMutation(g, 'W');
       SettleMutation(kAccept);
       ExpectBuiltHydrogensOfAFreshAddHydrogens({}, "a mutation");
       return effect;
     },
     {"1ubq.pdb", "1orc.pdb"}},
    // On a layer with hydrogens (those of the file, or those Add Hydrogens
    // gave an entry without): a bonded cysteine mutated to Ser and
    // accepted; its partner is a thiol from then on, with its HG.
    {"A bonded cysteine mutated to Ser, Accept", AddHydrogensWhereThereAreNone,
     [] {
       const auto [c, partner] = FirstDisulfide();
       EXPECT_GE(c, 0) << "no disulfide";
       if (c < 0) return EditEffect{};
       const ResidueId free = IdOf(partner);
       EditEffect effect;
       effect.gainsHydrogens = true;
       effect.rebuilt.insert(KeyOf(0, c));
       PickMutation(c, 'S');
       SettleMutation(kAccept);
       EXPECT_EQ(SulfurHydrogensOf(free.Group()), 1) << "the freed partner has no HG";
       EXPECT_GE(ExpectAnHGOnEveryFreeSulfur(ResiduesOf(0), "Cys -> Ser"), 1);
       return effect;
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // A bonded cysteine's rotamers stepped back (the rotamer arrow) to one
    // that leaves the sulfurs apart, Accept.
    {"A bonded cysteine's rotamer stepped back to one that breaks the bond, Accept", AddHydrogensWhereThereAreNone,
     [] {
       return BreakTheFirstDisulfide("rotamer step", [](int c, int partner, EditEffect& effect) {
         effect.moved.insert(KeyOf(0, c));
         StartMutation(c, 'C');
         for (int n = 0; n < gRotamerCount && Bonded(c, partner); ++n) StepRotamer(-1);
         ASSERT_FALSE(Bonded(c, partner)) << "every rotamer bonds the sulfurs";
         SettleMutation(kAccept);
       });
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // A bonded cysteine moved 0.62 A away from its partner (Apply
    // Transformation: its sulfurs 2.6 A apart or more, its peptide links
    // within the reader's 2 A), Undo (the bond is back, neither sulfur with
    // an HG), Redo.
    {"A move that breaks a disulfide, Undo, Redo", AddHydrogensWhereThereAreNone,
     [] {
       return BreakTheFirstDisulfide("Redo of a move", [](int c, int partner, EditEffect& effect) {
         // The amide H of the residue after it stands on its C.
         for (int g : {c, c + 1}) effect.moved.insert(KeyOf(0, g));
         SelectOnly({c});
         gLayer[0].flags |= kLayerCanMove;
         gCurrentLayer = 0;
         const Point3 away = Point3(gLayer[0].groups[c]->atom(5)) - Point3(gLayer[0].groups[partner]->atom(5));
         ApplyTranslationCommand(away * (0.62 / Length(away)));
         UndoLastOperation();
         EXPECT_TRUE(Bonded(c, partner)) << "the Undo did not bond the sulfurs again";
         EXPECT_EQ(SulfurHydrogensOf(c) + SulfurHydrogensOf(partner), 0) << "a bonded sulfur keeps an HG";
         RedoLastOperation();
       });
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    // The psi of the residue after a bonded cysteine dragged in the
    // Ramachandran plot, the N-terminal part of the chain turning (the
    // cysteine with it, its partner not), by 120 degrees (or more, until
    // the sulfurs part), Undo, Redo.
    {"A Ramachandran drag that breaks a disulfide, Undo, Redo", AddHydrogensWhereThereAreNone,
     [] {
       return BreakTheFirstDisulfide("Redo of a Ramachandran drag", [](int c, int partner, EditEffect& effect) {
         for (int g : ProteinChain(0, 0)) effect.moved.insert(KeyOf(0, g));
         const int r = c + 1;
         ASSERT_LT(r, partner);
         const uint8_t side = gMoveCTerminal;
         gMoveCTerminal = 0;
         double phi = 0, psi = 0;
         GetPhiPsi(0, r, phi, psi);
         BeginRamaDrag(0, r);
         for (double turn : {120.0, 180.0, 240.0}) {
           if (!Bonded(c, partner)) break;
           EXPECT_TRUE(TurnGroupPhiPsi(0, r, kKeepAngle, psi + turn));
         }
         EndRamaDrag(true);
         EXPECT_FALSE(Bonded(c, partner)) << "the drag left the bond";
         UndoLastOperation();
         EXPECT_TRUE(Bonded(c, partner)) << "the Undo did not bond the sulfurs again";
         RedoLastOperation();
         gMoveCTerminal = side;
       });
     },
     {"../examples/1an1_e_hydrogens.pdb", "pept.pdb"}},
    {"Selection drag then Undo", nullptr,
     [] {
       const std::vector<int> chain = ProteinChain(0, 0);
       SelectOnly(Stretch(chain, 2, 7));
       gLayer[0].flags |= kLayerCanMove;
       gCurrentLayer = 0;
       gMoveSelectionOnly = 1;
       RotateDrag(1, 0, 0, 0, 0, 0);
       RotateDrag(0, 25, -10, 0, 0, 0);
       RotateDrag(2, 0, 0, 0, 0, 0);
       gMoveSelectionOnly = 0;
       UndoLastOperation();
       EXPECT_NE(gRedoKind, 0) << "the drag was not undone";
       return EditEffect{};
     }},
};

// gtest names a failing case by its row.
void PrintTo(const HydrogenEditRow& row, std::ostream* out) { *out << row.what; }

using HydrogenEditCase = std::tuple<HydrogenEditRow, const char*>;

class HydrogenEdits : public ::testing::TestWithParam<HydrogenEditCase> {};

TEST_P(HydrogenEdits, SavedFileKeepsEveryHydrogen) {
  const HydrogenEditRow& row = std::get<0>(GetParam());
  const char* fixture = std::get<1>(GetParam());
  const std::string label = std::string(row.what) + " on " + fixture;
  ResetProgramState();
  InstallAnalysisServices();
  InstallBuildServices();
  ClearUndo();
  QueueQuestionAnswers({});
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hydrogen_edits_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  gTempDir = dir.string();
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gLoadIgnoreSolvent = 0;
  gRowFixture = fixture;
  // A copy of the structure whose hydrogens carry occupancies and B-factors
  // of their own; "name:style": its N-terminal hydrogens renamed too.
  const std::string name(fixture);
  const size_t colon = name.find(':');
  gRowStyle.clear();
  for (size_t at = colon; at != std::string::npos && at < name.size();) {
    const size_t next = name.find(',', at + 1);
    gRowStyle.insert(name.substr(at + 1, (next == std::string::npos ? name.size() : next) - at - 1));
    at = next;
  }
  gRowFixturePath = RowFixtureCopy(name.substr(0, colon), colon == std::string::npos ? "" : name.substr(colon + 1));
  ASSERT_EQ(LoadRowFixture(), 1) << fixture << " does not load";
  if (row.prepare) row.prepare();
  ASSERT_FALSE(HasFatalFailure());
  const FileModel before = ResiduesOf(0);
  if (row.fixtures.empty()) {
    ASSERT_GT(HydrogenCount(before), 0) << label;
  }

  const EditEffect effect = row.edit();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(IsLoadedLayer(effect.layer)) << label;
  ExpectNothingLeftBehind(effect.layer, label);
  const FileModel edited = ResiduesOf(effect.layer);
  ExpectNoFarCoordinate(edited, label);

  const std::string path = (dir / "saved.pdb").string();
  ClearAlertLog();
  ASSERT_EQ(SaveLayerFile(effect.layer, path, true), 0) << label;
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1) << label;
  const FileModel reloaded = ResiduesOf(gLastLayer);
  // The file names the hydrogens of the terminal groups its own way.
  EditEffect written;
  written.rebuilt = effect.rebuilt;
  written.backboneHydrogensKept = false;
  CompareResidues(edited, reloaded, written, label + " (reloaded against edited)");
  CompareResidues(before, reloaded, effect, label);
  ExpectNamesKeptInPlace(before, reloaded, label);
  ExpectSoundHydrogens(reloaded, label + " (saved file)");
  EXPECT_GE(HydrogenCount(reloaded), HydrogenCount(before) - effect.hydrogensRemoved) << label << ": hydrogens lost";

  static const bool gemmi = HaveGemmi();
  EXPECT_TRUE(gemmi) << "python3-gemmi is not installed; ./test.sh installs it";
  if (gemmi) {
    const std::string out = RunScript("gemmi_atoms.py", {path});
    int atoms = -1, hydrogens = -1;
    double farthest = 1e30;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d|%d|%lf", &atoms, &hydrogens, &farthest), 3) << out;
    size_t count = 0;
    for (const FileResidue& r : edited) count += r.atoms.size();
    EXPECT_EQ(static_cast<size_t>(atoms), count) << label;
    EXPECT_EQ(hydrogens, HydrogenCount(edited)) << label;
    EXPECT_LT(farthest, 10000.0) << label;
  }
  QueueQuestionAnswers({});
  gMoveSelectionOnly = 0;
  gTempDir.clear();
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

// Each row on each of its structures.
std::vector<HydrogenEditCase> HydrogenEditCases() {
  std::vector<HydrogenEditCase> cases;
  for (const HydrogenEditRow& row : kHydrogenEditRows) {
    const std::vector<const char*> fixtures =
        row.fixtures.empty() ? std::vector<const char*>{"2BEG.pdb", "1LCD.pdb"} : row.fixtures;
    for (const char* f : fixtures) cases.emplace_back(row, f);
  }
  return cases;
}

// A case's name: the row's and the structure's ("1ubq_gmx.pdb:HT" ->
// "1ubq_gmx_HT").
std::string HydrogenEditCaseName(const ::testing::TestParamInfo<HydrogenEditCase>& info) {
  std::string fixture = std::get<1>(info.param);
  fixture = fixture.substr(fixture.rfind('/') + 1);
  const size_t colon = fixture.find(':');
  const std::string style = colon == std::string::npos ? "" : fixture.substr(colon);
  fixture = fixture.substr(0, fixture.find('.')) + style;
  std::string name = std::string(std::get<0>(info.param).what) + "_" + fixture;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Edits, HydrogenEdits, ::testing::ValuesIn(HydrogenEditCases()), HydrogenEditCaseName);

// ---------------------------------------------------------------------------
// Edits after which the model keeps a link between residues that the loader
// does not make by itself: a stretch moved or shaken so that a C and the
// next N lie farther apart than 2.0 A, part of a chain given another chain
// letter. The saved file, loaded fresh, holds the same links (no chain cut
// there, no terminal groups inserted into the peptide), so Compute Energy
// gives the session's energy within the file's rounding, and saved again
// it is the same file.

// Rounds the layer's coordinates to the three decimals its saved file
// holds, counted as an edit: the energy of a model with clashes (a shaken
// one) changes with the last decimal.
void RoundToTheFilesDecimals(int layer) {
  for (auto& G : gLayer[layer].groups)
    for (double& v : G->coords)
      if (std::fabs(v) < 1e6) v = std::round(v * 1000) / 1000;
  for (PolarHydrogen& h : gLayer[layer].polarHydrogens)
    for (double& v : h.coords) v = std::round(v * 1000) / 1000;
  CountModelEdit(layer);
}

// Every link of a layer to the next group, as "residue > residue".
std::vector<std::string> LinksOf(int layer) {
  const LayerRecord& L = gLayer[layer];
  std::vector<std::string> links;
  for (int g = 0; g + 1 < L.groupCount(); ++g)
    if ((L.groups[g]->flags & kGroupLinkedNext) && (L.groups[g + 1]->flags & kGroupLinkedPrev))
      links.push_back(ResidueKey(*L.groups[g]) + " > " + ResidueKey(*L.groups[g + 1]));
  return links;
}

// The links of amino acids the loader would not make: C and N farther apart
// than 2.0 A, or residues of two chains.
int LinksBeyondTheLoader(int layer) {
  const LayerRecord& L = gLayer[layer];
  int n = 0;
  for (int g = 0; g + 1 < L.groupCount(); ++g) {
    const GroupRecord &p = *L.groups[g], &q = *L.groups[g + 1];
    if (!(p.flags & kGroupLinkedNext) || !(q.flags & kGroupLinkedPrev) || p.code > 'Y' || q.code > 'Y') continue;
    n += p.chain != q.chain || Distance(Point3(p.atom(2)), Point3(q.atom(0))) > 2.0;
  }
  return n;
}

// Selects the residues of chain A numbered from..to.
void SelectStretch(int from, int to) {
  SelectWhere(gLayer[0], [&](const GroupRecord& g) {
    const int number = std::atoi(g.resNumText);
    return g.chain == 'A' && number >= from && number <= to && !(g.flags & (kGroupHHT | kGroupOXT));
  });
}

// Edit > Apply Transformation of a translation to the selected groups.
void TranslateSelection(const Point3& by) {
  gCurrentLayer = 0;
  gTransformMatrix = TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, by);
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  ApplyTransformationWithUndo();
}

// The centre of the CA atoms of the selected groups, or of all of them.
Point3 CentreOfAlphaCarbons(bool selectedOnly) {
  Point3 sum(0, 0, 0);
  int n = 0;
  for (const auto& g : gLayer[0].groups)
    if (IsAminoAcidGroup(*g) && (!selectedOnly || (g->flags & kGroupSelected))) {
      sum = sum + Point3(g->atom(1));
      ++n;
    }
  return n ? sum * (1.0 / n) : sum;
}

struct StretchRow {
  const char* what;
  const char* fixture;
  std::function<void()> edit;
  // Read and saved again, the file is the same. Not where the session's
  // terminal groups of a lone modified residue read back as atoms of its
  // HET group: the second file writes them without the TER line and with
  // their CONECT lines, the same model.
  bool savedAgainAlike = true;
};

const StretchRow kStretchRows[] = {
    {"Six residues in the middle moved 1.5 A along x", "1ubq.pdb",
     [] {
       SelectStretch(30, 35);
       TranslateSelection({1.5, 0, 0});
     }},
    // From the N-terminal selenomethionine on: the link after them stretched.
    {"First ten residues pulled 1 A outwards", "1A8O.pdb",
     [] {
       SelectStretch(151, 160);
       const Point3 out = CentreOfAlphaCarbons(true) - CentreOfAlphaCarbons(false);
       TranslateSelection(out * (1.0 / Length(out)));
     }},
    // The only link of the N-terminal selenomethionine: the loader makes
    // a modified residue of a HET group only where it is linked.
    {"Six residues after the N-terminal selenomethionine moved 1.5 A along x", "1A8O.pdb",
     [] {
       SelectStretch(152, 157);
       TranslateSelection({1.5, 0, 0});
     }},
    // The N-terminal selenomethionine left alone when what follows it goes:
    // the file holds it as a HET group with its terminal atoms among its
    // own, and the links recorded further on still name their residues.
    {"A selenomethionine left alone then six residues further moved 1.5 A along x", "1A8O.pdb",
     [] {
       SelectStretch(152, 165);
       ASSERT_EQ(DeleteSelectedGroups(0), 0);
       WholeLayerEnergy(0);
       SelectStretch(170, 175);
       TranslateSelection({1.5, 0, 0});
     },
     false},
    // A chain that ends in two linked selenomethionines: the file holds the
    // last one's OXT among its HETATM lines, so the links recorded after
    // it count it as no group of their own.
    {"The chain cut after two selenomethionines, the residues after the cut moved 1.5 A along x", "1A8O.pdb",
     [] {
       SelectStretch(216, 216);
       ASSERT_EQ(DeleteSelectedGroups(0), 0);
       WholeLayerEnergy(0);
       SelectStretch(218, 220);
       TranslateSelection({1.5, 0, 0});
     }},
    {"Eleven residues in the middle given chain B", "1ubq.pdb",
     [] {
       SelectStretch(30, 40);
       SetChainOfSelection(0, 'B');
       BuildChainTable(0);
     }},
    {"Randomize Selected Groups by 1 A", "1ubq.pdb",
     [] {
       SelectStretch(20, 50);
       ASSERT_EQ(RandomizeSelectedGroups(0, 1.0), 0);
     }},
};

void PrintTo(const StretchRow& row, std::ostream* out) { *out << row.what; }

class StretchedLinks : public ::testing::TestWithParam<StretchRow> {};

TEST_P(StretchedLinks, SavedFileKeepsTheLinksAndTheEnergy) {
  const StretchRow& row = GetParam();
  ResetProgramState();
  UseTheForceField();
  ClearUndo();
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  gLoadIgnoreSolvent = 1;
  ASSERT_EQ(LoadSharedStructure(row.fixture), 1) << row.fixture;
  row.edit();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(LinksBeyondTheLoader(0), 0) << row.what << ": no link left beyond the loader's reach";
  RoundToTheFilesDecimals(0);
  const double session = WholeLayerEnergy(0);
  const std::vector<std::string> links = LinksOf(0);

  std::string label = row.what;
  for (char& c : label)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::string sandbox = MakeSandbox("stretched_" + label);
  const std::string one = sandbox + "/saved.pdb", two = sandbox + "/again.pdb";
  ASSERT_EQ(SaveLayerFile(0, one, true), 0);
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(one, nullptr), 1);
  ASSERT_EQ(gLastLayer, 1);
  EXPECT_EQ(LinksOf(1), links) << row.what;
  const double reloaded = WholeLayerEnergy(1);
  EXPECT_NEAR(reloaded, session, std::max(0.5, 2e-5 * std::fabs(session))) << row.what;
  // Read and saved again: the links are still recorded, the file the same.
  ASSERT_EQ(SaveLayerFile(1, two, true), 0);
  if (row.savedAgainAlike) {
    EXPECT_EQ(FileText(two), FileText(one)) << row.what;
  }
  if (!HasFailure()) RemoveSandbox(sandbox);
}

INSTANTIATE_TEST_SUITE_P(Edits, StretchedLinks, ::testing::ValuesIn(kStretchRows),
                         [](const ::testing::TestParamInfo<StretchRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The debug build's read-back check, given the file of six residues moved
// 1.5 A along x (the link after them stretched to 2.8 A) as a writer that
// dropped its link records would write it: it names the link the file
// reads back without, and passes the file the writer writes.
TEST(StretchedLinks, AFileWithoutItsLinkRecordsIsTheCheckFault) {
  ResetProgramState();
  ClearUndo();
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1);
  kStretchRows[0].edit();
  const std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  std::string dropped;
  for (const std::string& line : TextLines(text))
    if (line.rfind("TALMAj", 0) != 0) dropped += line + "\n";
  ASSERT_NE(dropped.size(), text.size()) << "no link recorded";
  {
    CheckFaultCapture capture;
    CheckSavedFileReadsBack(dropped, 0, 0);
    EXPECT_EQ(capture.Text(), "layer 0: the saved file reads back with no link from A 35 GLY to A 36 ILE\n");
  }
  CheckFaultCapture capture;
  CheckSavedFileReadsBack(text, 0, 0);
  EXPECT_TRUE(capture.lines().empty()) << capture.Text();
}

// A file from elsewhere with a real gap (ubiquitin without residues 40 to
// 42) reads as before: the residues on either side stay unlinked and take
// their terminal groups at the energy. After a stretch elsewhere is moved,
// the saved file records the links the move stretched and none across the
// gap, and reads back with the gap, the stretched links and the same
// energy.
TEST(StretchedLinks, AGapInAFileFromElsewhereStaysAGap) {
  ResetProgramState();
  UseTheForceField();
  ClearUndo();
  const std::string sandbox = MakeSandbox("gap_from_elsewhere");
  std::string text;
  for (const std::string& line : TextLines(FileText(SharedStructureIfPresent("1ubq.pdb")))) {
    const int number = line.size() > 26 && line.rfind("ATOM", 0) == 0 ? std::atoi(line.substr(22, 4).c_str()) : 0;
    if (number < 40 || number > 42) text += line + "\n";
  }
  const std::string gap = sandbox + "/gap.pdb", saved = sandbox + "/saved.pdb";
  {
    FileHandle f = OpenFile(gap, "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f.get()), text.size());
  }
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(gap, nullptr), 1);
  const std::vector<std::string> read = LinksOf(0);
  EXPECT_EQ(std::find(read.begin(), read.end(), "A39: > A43:"), read.end());
  ASSERT_EQ(LinksBeyondTheLoader(0), 0);
  SelectStretch(60, 65);
  TranslateSelection({1.5, 0, 0});
  const int stretched = LinksBeyondTheLoader(0);
  ASSERT_GT(stretched, 0);
  const double session = WholeLayerEnergy(0);
  const int before = GroupOf(0, 'A', "39"), after = GroupOf(0, 'A', "43");
  ASSERT_GT(before, 0);
  EXPECT_TRUE(gLayer[0].groups[before + 1]->flags & kGroupOXT) << "no terminal oxygen before the gap";
  EXPECT_TRUE(gLayer[0].groups[after - 1]->flags & kGroupHHT) << "no terminal hydrogens after the gap";
  ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
  int recorded = 0;
  for (const std::string& line : TextLines(FileText(saved))) recorded += line.rfind("TALMAj", 0) == 0;
  EXPECT_EQ(recorded, stretched);
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  EXPECT_EQ(LinksOf(1), LinksOf(0));
  EXPECT_NEAR(WholeLayerEnergy(1), session, std::max(0.5, 2e-5 * std::fabs(session)));
  if (!HasFailure()) RemoveSandbox(sandbox);
}

// ---------------------------------------------------------------------------
// Randomize Selected Groups, a move like any other: on a model with
// hydrogens of its own (every hydrogen of an NMR model, a crystal entry's
// with its disulfides) the hydrogens go with their carriers, the
// cysteines are paired again where their sulfurs now stand, and the saved
// file reads back as the model: each hydrogen on the atom the session has
// it on, the same disulfide pairs, the same energy. The pair lists of the
// energy still name what they named, however far the shake stretched a
// residue's bonds.

// The disulfide pairs of a layer, as "residue = residue".
std::vector<std::string> DisulfidesOf(int layer) {
  const LayerRecord& L = gLayer[layer];
  std::vector<std::string> pairs;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.code == 'C' && (G.flags & kGroupDisulfide) && G.disulfidePartner > g &&
        G.disulfidePartner < L.groupCount())
      pairs.push_back(ResidueKey(G) + " = " + ResidueKey(*L.groups[G.disulfidePartner]));
  }
  return pairs;
}

struct ShakeRow {
  const char* what;
  const char* fixture;
  char chain;
  int from, to;  // the residues shaken
  double by;     // A
};

const ShakeRow kShakeRows[] = {
    {"twelve residues of an NMR model with every hydrogen by 1 A", "2BEG.pdb", 'A', 17, 28, 1.0},
    // Two of its bridges come apart.
    {"residues 120 to 200 of trypsin with its hydrogens across its disulfides by 1 A",
     "../examples/1an1_e_hydrogens.pdb", 'E', 120, 200, 1.0},
    // Polar hydrogens named with their carrier's branch first (1HH and 2HH
    // of an Arg, 2HD of an Asn, 2HE of a Gln), across two disulfides.
    {"residues 20 to 75 of a trypsin whose hydrogens name their carrier's branch by 1 A",
     "../examples/trypsins/1FAX_A.pdb.gz", 'A', 20, 75, 1.0},
    // A nucleotide's hydrogens (H61 and H62 on N6, HO5' on O5') read back on
    // the atoms their names give, though the shake may leave one nearer N1.
    {"a DNA strand with its polar hydrogens beside a protein by 1 A", "../examples/1lcd_fragment.pdb", 'B', 1, 4,
     1.0},
};

void PrintTo(const ShakeRow& row, std::ostream* out) { *out << row.what; }

class ShakenModels : public ::testing::TestWithParam<ShakeRow> {};

TEST_P(ShakenModels, SavedFileReadsBackAsTheSessionsModel) {
  const ShakeRow& row = GetParam();
  ResetProgramState();
  UseTheForceField();
  ClearUndo();
  gLoadIgnoreSolvent = 1;
  ASSERT_EQ(LoadSharedStructure(row.fixture), 1) << row.fixture;
  ASSERT_FALSE(gLayer[0].polarHydrogens.empty());
  SelectWhere(gLayer[0], [&](const GroupRecord& g) {
    const int number = std::atoi(g.resNumText);
    return g.chain == row.chain && number >= row.from && number <= row.to && !(g.flags & (kGroupHHT | kGroupOXT));
  });
  const uint64_t edits = gLayer[0].edits;
  gLayer[0].unsavedChanges = 0;
  ASSERT_EQ(RandomizeSelectedGroups(0, row.by), 0);
  EXPECT_GT(gLayer[0].edits, edits);
  EXPECT_NE(gLayer[0].unsavedChanges, 0);
  ExpectNothingLeftBehind(0, row.what);
  RoundToTheFilesDecimals(0);
  const std::vector<std::string> pairs = DisulfidesOf(0);

  const std::string sandbox = MakeSandbox("shaken");
  const std::string path = sandbox + "/shaken.pdb";
  {
    CheckFaultCapture capture;  // a debug build's save checks its file itself
    ASSERT_EQ(SaveLayerFile(0, path, true), 0);
    CheckSavedFileReadsBack(FileText(path), 0, 0);
    EXPECT_TRUE(capture.lines().empty()) << capture.Text();
  }
  const double session = WholeLayerEnergy(0);
  EXPECT_EQ(CheckGroupReferences(0), std::vector<std::string>()) << "after the energy";
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  EXPECT_EQ(DisulfidesOf(1), pairs);
  EXPECT_NEAR(WholeLayerEnergy(1), session, std::max(0.5, 2e-5 * std::fabs(session)));
  if (!HasFailure()) RemoveSandbox(sandbox);
}

INSTANTIATE_TEST_SUITE_P(Edits, ShakenModels, ::testing::ValuesIn(kShakeRows),
                         [](const ::testing::TestParamInfo<ShakeRow>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
