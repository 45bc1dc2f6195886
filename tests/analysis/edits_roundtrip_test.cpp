// Edits followed by a save and a reload: every edit keeps the model whole
// (no hydrogen lost, no atom left behind) and the file the layer writer
// makes reads back through the program's own loader as the model the user
// saw, atom by atom. The saved files are read with python3-gemmi too.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "analysis/group_edits.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "build/add_residue.h"
#include "build/force_field.h"
#include "build/build_hooks.h"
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
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "maps/electrostatics.h"
#include "shell/maps_link.h"
#include "shell/undo.h"
#include "view/mouse_drags.h"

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

// Every hydrogen of the table sits on its carrier (0.9-1.2 A), every OXT on
// its carbonyl carbon.
void ExpectNothingLeftBehind(int layer, const std::string& row) {
  const LayerRecord& L = gLayer[layer];
  for (const PolarHydrogen& h : L.polarHydrogens) {
    ASSERT_LT(h.group, static_cast<uint32_t>(L.groupCount())) << row;
    const GroupRecord& g = *L.groups[h.group];
    ASSERT_LT(h.atom, static_cast<uint32_t>(g.atomCount)) << row;
    const double d = Distance(Point3(h.coords), Point3(g.atom(h.atom)));
    EXPECT_TRUE(d > 0.9 && d < 1.2) << row << ": hydrogen " << h.name << " of " << ResidueKey(g) << " is " << d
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
       return 0;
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
// hydrogen) and 1LCD (an NMR entry with polar hydrogens only). Each row edits
// the model; the layer it names is saved, reloaded and compared atom by atom
// with the model before the edit: residues the edit did not touch keep every
// atom, hydrogens included, by name and place; residues it moved keep every
// atom by name, their hydrogens on their carriers; residues it built anew
// carry hydrogens only on their carriers. No coordinate anywhere reaches
// 10,000 A, and gemmi reads the saved file with the same atoms.

struct FileAtom {
  std::string name;  // blanks trimmed
  int element = 0;
  double xyz[3] = {0, 0, 0};
};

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

// `after` against `before` as the effect allows; strict (every residue kept
// atom for atom) with an empty effect.
void CompareResidues(const FileModel& before, const FileModel& after, const EditEffect& effect,
                     const std::string& row) {
  std::map<std::string, const FileResidue*> now;
  for (const FileResidue& r : after) {
    EXPECT_TRUE(now.emplace(r.key, &r).second) << row << ": two residues " << r.key;
    if (effect.rebuilt.count(r.key) == 0) continue;
    ExpectHydrogensOnCarriers(r, row);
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
      continue;
    }
    std::vector<bool> used(a.atoms.size(), false);
    for (const FileAtom& x : b.atoms) {
      bool found = false;
      for (size_t k = 0; k < a.atoms.size() && !found; ++k)
        if (!used[k] && a.atoms[k].name == x.name && a.atoms[k].element == x.element &&
            SamePlace(a.atoms[k].xyz, x.xyz))
          used[k] = found = true;
      EXPECT_TRUE(found) << row << ": " << b.key << " " << x.name << " moved from " << x.xyz[0] << " " << x.xyz[1]
                         << " " << x.xyz[2];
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

// The force field as the program installs it: the terminal groups of the
// analysis library, the charges of a potential from the shell, the
// parameter files of the installation.
void UseTheForceField() {
  InstallAnalysisServices();
  InstallMapsLinks();
  FreeForceField();
  gChargeSet = 0;
}

// After an energy or a potential: every atom of the model before is there
// by name and place; the only atoms gained are the terminal groups a chain
// end lacked (OXT, and the N-terminal 2H and 3H where the file gave fewer
// than three hydrogens on the N). Those residues are the effect's rebuilt.
EditEffect OnlyTerminalGroupsGained(const FileModel& before, int layer, const std::string& row) {
  EditEffect effect;
  effect.layer = layer;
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
        if (!used[k] && a.atoms[k].name == x.name && SamePlace(a.atoms[k].xyz, x.xyz)) used[k] = kept = true;
      EXPECT_TRUE(kept) << row << ": " << b.key << " " << x.name << " lost, renamed or moved";
    }
    for (size_t k = 0; k < a.atoms.size(); ++k) {
      if (used[k]) continue;
      EXPECT_TRUE(a.atoms[k].name == "OXT" || a.atoms[k].name == "2H" || a.atoms[k].name == "3H")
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
// takes it.
// With a mutation pending on the chain's residue 3, the click asks Accept
// or Discard, answered Discard. The line's energy adds the terminal groups
// a chain end lacks.
EditEffect BuildLoopAndClick(bool mutationPending) {
  const std::vector<int> chain = ProteinChain(0, 0);
  EditEffect effect;
  effect.backboneHydrogensKept = false;
  int a = -1;
  for (size_t k = 6; k + 4 < chain.size() && a < 0; ++k)
    if (BuildLoopsByPhiPsi(0, chain[k], 4) == 0 && gLoopsFound >= 2) a = chain[k];
  EXPECT_GE(a, 0) << "no stretch of the chain gives two loops";
  if (a < 0) return effect;
  for (int g = a; g < a + 4; ++g) effect.moved.insert(KeyOf(0, g));
  for (int k = 0; !ProteinChain(0, k).empty(); ++k) {
    effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).front()));
    effect.rebuilt.insert(KeyOf(0, ProteinChain(0, k).back()));
  }
  const std::string list = gPath;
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

// The structure the row's case loaded into layer 0.
const char* gRowFixture = nullptr;

// A command that must leave the model as it was (an energy, a potential,
// Discard, Undo) returns an empty effect; one that moves or builds atoms
// names the residues it may change.
struct HydrogenEditRow {
  const char* what;
  // Runs before the model is taken as the one to compare with (may be empty).
  std::function<void()> prepare;
  std::function<EditEffect()> edit;
};

const HydrogenEditRow kHydrogenEditRows[] = {
    // Tools > Compute Energy: the force field's hydrogens are its own; the
    // model's stay as they were, names and places (an N-terminus's H1, H2,
    // H3 too, two of which stand in its terminal group).
    {"Compute Energy", UseTheForceField,
     [] {
       const FileModel before = ResiduesOf(0);
       const double e = ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | 0x100 | 0x200);
       EXPECT_TRUE(std::isfinite(e));
       return OnlyTerminalGroupsGained(before, 0, "Compute Energy");
     }},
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
       SelectWhere(gLayer[0], [&](const GroupRecord& g) {
         for (size_t k = 0; k < 5 && k < chain.size(); ++k)
           if (&g == gLayer[0].groups[chain[k]].get()) return true;
         return false;
       });
       for (size_t k = 0; k < 5 && k < chain.size(); ++k) effect.moved.insert(ResidueKey(*gLayer[0].groups[chain[k]]));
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
    // A residue before the chain's first one, made a Lys at the pop-up: it
    // carries its amide and NH3 hydrogens.
    {"Add Residue", nullptr,
     [] {
       const int first = ProteinChain(0, 0).front();
       EditEffect effect;
       effect.rebuilt.insert(KeyOf(0, first));
       PickAddResidue();
       gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(first), 0};
       PickAddResidue();
       const GroupRecord& added = *gLayer[0].groups[first];
       EXPECT_EQ(added.code, 'A');
       const std::string key = ResidueKey(added);
       effect.rebuilt.insert(key);
       effect.hydrogensOf[key] = {"H", "HZ1", "HZ2", "HZ3"};
       gMutationActive = 0;
       gMutationLayer = 0;
       gMutationGroup = first;
       gMutationOldCode = 'A';
       MutateGroup('K', -1);
       SettleMutation(kAccept);
       return effect;
     }},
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
       EXPECT_EQ(LoadSharedStructure(gRowFixture), 1);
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
    {"Selection drag then Undo", nullptr,
     [] {
       const std::vector<int> chain = ProteinChain(0, 0);
       SelectWhere(gLayer[0], [&](const GroupRecord& g) {
         for (size_t k = 2; k < 7 && k < chain.size(); ++k)
           if (&g == gLayer[0].groups[chain[k]].get()) return true;
         return false;
       });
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
  ASSERT_EQ(LoadSharedStructure(fixture), 1) << fixture << " does not load";
  if (row.prepare) row.prepare();
  ASSERT_FALSE(HasFatalFailure());
  const FileModel before = ResiduesOf(0);
  ASSERT_GT(HydrogenCount(before), 0) << label;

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

INSTANTIATE_TEST_SUITE_P(Edits, HydrogenEdits,
                         ::testing::Combine(::testing::ValuesIn(kHydrogenEditRows),
                                            ::testing::Values("2BEG.pdb", "1LCD.pdb")),
                         [](const ::testing::TestParamInfo<HydrogenEditCase>& info) {
                           std::string name = std::string(std::get<0>(info.param).what) + "_" +
                                              std::string(std::get<1>(info.param)).substr(0, 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
