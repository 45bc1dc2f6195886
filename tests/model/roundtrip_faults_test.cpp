// Files that once came back changed after a save and a reload (the small
// hand-made fragments of the shared data's faults folder, and a few shared
// structures): each is loaded, saved with the layer writer, loaded again,
// and what the fault touched is checked on both loads. Then the loader's
// own faults (hydrogen names, force-field residue names, caps, DNA, coordinate
// fields that are no numbers, an empty model), saving through a symbolic
// link, a value that cannot fit its columns, and the round-trip driver.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/pdb_reader.h"
#include "model/point.h"
#include "model/read_back_check.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "support/test_output.h"
#include "support_layers.h"
#include "support_loading.h"

namespace fs = std::filesystem;

namespace {

std::string Fault(const std::string& name) { return std::string(TALMA_SHARED_DIR) + "/data/faults/" + name; }

const char* Symbol(int element) { return element > 0 && element < kElementCount ? ElementTable[element].symbol : "?"; }

// The element symbols of a layer's atoms, group by group ("Na K ...").
std::string Elements(int layer) {
  std::string text;
  for (const auto& infos : gLayer[layer].atomInfos)
    for (const AtomInfo& info : infos) text += std::string(Symbol(info.element)) + " ";
  return text;
}

// A structure's text with every hydrogen given a part occupancy and a
// B-factor of its own (those of the checkout's structures are all 1.00
// and 0.00); values gets the occupancy and B-factor (x 100) of each by its
// coordinate columns.
std::string MarkedHydrogens(const std::string& text, std::map<std::string, std::pair<int, int>>& values) {
  std::istringstream in(text);
  std::string out, line;
  int k = 0;
  while (std::getline(in, line)) {
    const bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
    // H first, or second after a blank or a digit (" HA ", "1HD2", "HD21"; not " NH1").
    const bool digit = std::isdigit(static_cast<unsigned char>(line.size() > 12 ? line[12] : ' '));
    const bool hydrogen = line.size() >= 66 && (line[12] == 'H' || ((line[12] == ' ' || digit) && line[13] == 'H'));
    if (atom && hydrogen) {
      ++k;
      const int occupancy = 15 + 5 * (k % 17), bfactor = 100 + 1373 * k % 9000;
      char columns[16];
      std::snprintf(columns, sizeof columns, "%6.2f%6.2f", occupancy / 100.0, bfactor / 100.0);
      line.replace(54, 12, columns);
      values[line.substr(30, 24)] = {occupancy, bfactor};
    }
    out += line + "\n";
  }
  return out;
}

// Every hydrogen of the layer (of the table, and a HET group's among its
// atoms) is one of those values holds, with its occupancy and B-factor;
// with `all`, each of them is there.
void ExpectHydrogenValues(int layer, const std::map<std::string, std::pair<int, int>>& values, bool all) {
  const LayerRecord& L = gLayer[layer];
  std::set<std::string> seen;
  auto check = [&](const double* p, int occupancy, int bfactor, const char* name) {
    char key[32];
    std::snprintf(key, sizeof key, "%8.3f%8.3f%8.3f", p[0], p[1], p[2]);
    const auto found = values.find(key);
    if (found == values.end()) {
      ADD_FAILURE() << "layer " << layer << ": hydrogen " << name << " at " << key << " is none of the file's";
      return;
    }
    seen.insert(key);
    EXPECT_EQ(occupancy, found->second.first) << "layer " << layer << ": occupancy of " << name << " at " << key;
    EXPECT_EQ(bfactor, found->second.second) << "layer " << layer << ": B-factor of " << name << " at " << key;
  };
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < static_cast<uint32_t>(L.groupCount()) && L.groups[h.group]->code != kHetCode)
      check(h.coords, h.occupancy, h.bfactor, h.name);
  for (int g = 0; g < L.groupCount(); ++g) {
    if (L.groups[g]->code != kHetCode) continue;
    for (int a = 0; a < L.groups[g]->atomCount; ++a) {
      const AtomInfo& info = L.atomInfos[g][a];
      if (info.element == kElementH) check(L.groups[g]->atom(a), info.occupancy, info.bfactor, info.name);
    }
  }
  if (all) {
    EXPECT_EQ(seen.size(), values.size()) << "layer " << layer << ": hydrogens lost";
  }
}

std::string AtomNames(int layer, int group) {
  std::string text;
  const GroupRecord& g = *gLayer[layer].groups[group];
  for (int a = 0; a < g.atomCount; ++a) text += std::string(gLayer[layer].atomInfos[group][a].name) + "|";
  return text;
}

class RoundTripFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLoaderTestState(true);
    folder_ = TestOutputDir() + "/roundtrip_faults_" + std::to_string(::getpid());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    ResetLoaderTestState();
  }
  // Loads the file into layer 0 (its first model), saves it and loads the
  // saved file into layer 1. Returns the saved file's text.
  std::string SaveAndReload(const std::string& path) {
    EXPECT_GE(LoadStructureFile(path, nullptr), 1) << path;
    while (gLastLayer > 0) CloseLayer(gLastLayer);
    const std::string saved = folder_ + "/saved.pdb";
    EXPECT_EQ(SaveLayerFile(0, saved, true), 0) << path;
    EXPECT_GE(LoadStructureFile(saved, nullptr), 1) << saved;
    EXPECT_EQ(gLastLayer, 1);
    return ReadWholeFile(saved);
  }
  std::string folder_;
};

// Each fault file: what the fault changed, checked on the load and on the
// reload of the saved file.
TEST_F(RoundTripFaults, WhatIsSavedIsWhatWasLoaded) {
  const struct Case {
    const char* file;
    std::function<void(int layer, const std::string& saved)> check;
  } cases[] = {
      {"ions.pdb",
       [](int l, const std::string& saved) {
         // Typed from columns 77-78 on both loads: Ni is no iodine, Co no oxygen.
         EXPECT_EQ(Elements(l), "Na K Ni Co Br Cd Cs Zn ");
         for (const auto& infos : gLayer[l].atomInfos) EXPECT_EQ(infos[0].hbondBits, 0u);
         EXPECT_NE(saved.find("          NI\n"), std::string::npos);
       }},
      {"mse_h.pdb",
       [](int l, const std::string& saved) {
         const LayerRecord& L = gLayer[l];
         ASSERT_EQ(L.groupCount(), 3);
         EXPECT_STREQ(L.groups[1]->resName, "MSE");
         EXPECT_STREQ(L.groups[2]->resName, "ILE");
         EXPECT_TRUE(L.groups[2]->flags & kGroupLinkedPrev);
         // Every atom line once: the MSE hydrogens only as HETATM.
         std::istringstream in(saved);
         std::string line;
         std::set<std::string> seen;
         while (std::getline(in, line))
           if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) {
             EXPECT_TRUE(seen.insert(line.substr(12, 15)).second) << line;
           }
       }},
      {"bigx.pdb",
       [](int l, const std::string& saved) {
         const GroupRecord& g = *gLayer[l].groups[0];
         EXPECT_NEAR(g.atom(0)[0], -1234.56, 1e-9);
         EXPECT_NEAR(g.atom(0)[1], 0.493, 1e-9);
         EXPECT_NEAR(g.atom(0)[2], 1.5, 1e-9);
         EXPECT_EQ(gLayer[l].atomInfos[0][0].bfactor, 2000);
         // Every field in its columns: the B-factor still at 61-66.
         std::istringstream in(saved);
         std::string line;
         while (std::getline(in, line))
           if (line.rfind("ATOM", 0) == 0) {
             EXPECT_EQ(line[63], '.') << line;
           }
       }},
      {"bhigh.pdb",
       [](int l, const std::string&) {
         ASSERT_GE(gLayer[l].groupCount(), 2);
         EXPECT_EQ(gLayer[l].atomInfos[0][0].bfactor, 45000);
         EXPECT_EQ(gLayer[l].atomInfos[1][0].bfactor, 99999);
       }},
      {"trs.pdb",
       [](int l, const std::string&) { EXPECT_EQ(AtomNames(l, 0).substr(0, 10), " C  | C1 |"); }},
      {"fract.pdb",
       [](int l, const std::string&) { EXPECT_EQ(AtomNames(l, 0), " C  |Cl  | O  | N  |"); }},
      {"insertions.pdb",
       [](int l, const std::string& saved) {
         // 56, 56A to 56E: the insertion codes come back in column 27.
         std::string numbers;
         for (const auto& g : gLayer[l].groups) numbers += ResidueNumberText(*g) + " ";
         EXPECT_EQ(numbers, "55 56 56A 56B 56C 56D 56E 57 ");
         EXPECT_NE(saved.find("LYS A  56E"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ResetLoaderTestState(true);
    gLoadIgnoreSolvent = 0;
    const std::string saved = SaveAndReload(Fault(c.file));
    if (gLastLayer != 1) continue;
    c.check(0, saved);
    c.check(1, saved);
  }
}

// A MOL molecule saved as a layer comes back with its elements and full
// occupancy.
TEST_F(RoundTripFaults, MolMoleculeKeepsElements) {
  SaveAndReload(SharedStructure("small01.mol"));
  ASSERT_EQ(gLastLayer, 1);
  const std::string elements = Elements(0);
  EXPECT_EQ(elements.find('?'), std::string::npos) << elements;
  EXPECT_EQ(Elements(1), elements);
  for (const AtomInfo& info : gLayer[1].atomInfos[0]) EXPECT_EQ(info.occupancy, 100);
  // Names laid out as PDB columns 13-16 on both loads.
  EXPECT_EQ(AtomNames(0, 0).substr(0, 5), " C  |");
  EXPECT_EQ(AtomNames(1, 0), AtomNames(0, 0));
}

// Amber files: left-justified four-character hydrogen names keep their
// fourth character, and CYX/HID/HIE/HIP are the amino acids they are.
TEST_F(RoundTripFaults, AmberNamesAndResidues) {
  SaveAndReload(SharedStructure("helix_amber.pdb"));
  ASSERT_EQ(gLastLayer, 1);
  for (int l : {0, 1}) {
    std::set<std::string> names;
    for (const PolarHydrogen& h : gLayer[l].polarHydrogens) names.insert(h.name);
    EXPECT_TRUE(names.count("HH11") && names.count("HH12") && names.count("HH21")) << l;
    int cyx = 0, his = 0;
    for (const auto& g : gLayer[l].groups) {
      if (!std::strcmp(g->resName, "CYX")) {
        ++cyx;
        EXPECT_EQ(g->code, 'C');
      }
      if (g->resName[0] == 'H' && g->resName[1] == 'I') {
        ++his;
        EXPECT_EQ(g->code, 'H') << g->resName;
      }
    }
    EXPECT_EQ(cyx, 2);
    EXPECT_EQ(his, 3);
  }
}

// Every force-field name reads as its amino acid, linked to the residue
// before it: Amber's cysteines (CYX bridged, CYM charged), histidines by
// protonation, and the neutral ASH, GLH and LYN.
TEST_F(RoundTripFaults, ForceFieldResidueNames) {
  const struct {
    const char* name;
    char code;
  } cases[] = {{"CYX", 'C'}, {"CYM", 'C'}, {"HID", 'H'}, {"HIE", 'H'},
               {"HIP", 'H'}, {"ASH", 'D'}, {"GLH", 'E'}, {"LYN", 'K'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLoaderTestState(true);
    const std::string r(c.name);
    const std::string text =
        "ATOM      1  N   ALA A   1      -0.966   0.493   1.500  1.00 20.00\n"
        "ATOM      2  CA  ALA A   1       0.257   0.418   0.692  1.00 20.00\n"
        "ATOM      3  C   ALA A   1      -0.094   0.017  -0.716  1.00 20.00\n"
        "ATOM      4  O   ALA A   1      -1.056  -0.682  -0.923  1.00 20.00\n"
        "ATOM      5  CB  ALA A   1       1.204  -0.620   1.296  1.00 20.00\n"
        "ATOM      6  N   " + r + " A   2       0.700   0.400  -1.700  1.00 20.00\n"
        "ATOM      7  CA  " + r + " A   2       0.490   0.050  -3.100  1.00 20.00\n"
        "ATOM      8  C   " + r + " A   2       1.860   0.000  -3.760  1.00 20.00\n"
        "ATOM      9  O   " + r + " A   2       2.820   0.520  -3.200  1.00 20.00\n"
        "ATOM     10  CB  " + r + " A   2      -0.360   1.090  -3.820  1.00 20.00\n"
        "END\n";
    ASSERT_EQ(LoadTestText(text, "ff"), 1);
    ASSERT_GE(gLayer[0].groupCount(), 2);
    const GroupRecord& g = *gLayer[0].groups[1];
    EXPECT_EQ(g.code, c.code);
    EXPECT_TRUE(g.flags & kGroupLinkedPrev);
    // Without element columns, CA and CB stay carbons, never calcium and boron.
    EXPECT_EQ(gLayer[0].atomInfos[1][1].element, 6);
    EXPECT_EQ(gLayer[0].atomInfos[1][4].element, 6);
  }
}

// Today's hydrogen names (HD21, HE22, HG11) are read: 2BEG keeps every
// hydrogen of its first model, the amide hydrogens of Asn and Gln too.
TEST_F(RoundTripFaults, TodaysHydrogenNames) {
  const std::string text = ReadWholeFile(SharedStructure("2BEG.pdb"));
  size_t hydrogens = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line.rfind("ENDMDL", 0) != 0)
    if ((line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.size() >= 78 && line.substr(76, 2) == " H")
      ++hydrogens;
  ASSERT_GT(hydrogens, 900u);
  gModelsToLoad = 1;
  ASSERT_GE(LoadStructureFile(SharedStructure("2BEG.pdb"), nullptr), 1);
  EXPECT_EQ(gLayer[0].polarHydrogens.size(), hydrogens);
  int amide = 0;
  for (const PolarHydrogen& h : gLayer[0].polarHydrogens)
    if (!std::strcmp(h.name, "HD21") && !std::strcmp(gLayer[0].groups[h.group]->resName, "ASN")) ++amide;
  EXPECT_GT(amide, 0);
}

// Coordinate fields that are no numbers skip their atom, with a line in
// the loading details and one alert for the file.
TEST_F(RoundTripFaults, UnreadableCoordinatesSkipTheAtom) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(LoadStructureFile(Fault("columns.pdb"), log), 1);
  std::string details(4096, '\0');
  std::rewind(log);
  details.resize(std::fread(details.data(), 1, details.size(), log));
  std::fclose(log);
  size_t skipped = 0;
  for (size_t at = 0; (at = details.find("Unreadable coordinates", at)) != std::string::npos; ++at) ++skipped;
  EXPECT_EQ(skipped, 4u);
  int alerts = 0;
  for (const std::string& a : AlertTexts())
    if (a.find("not numbers") != std::string::npos) {
      ++alerts;
      EXPECT_NE(a.find("(4)"), std::string::npos) << a;
    }
  EXPECT_EQ(alerts, 1);
  // No atom was put at 0 or out of reach for a field it could not read.
  for (const auto& g : gLayer[0].groups)
    for (int a = 0; a < g->atomCount; ++a)
      if (!IsUnplaced(g->atom(a)[0])) {
        EXPECT_LT(std::fabs(g->atom(a)[2]), 10.0);
      }
  const GroupRecord* first = FindGroup(0, 'A', "1");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->atom(4)[1], 0.0);  // CB ("abcdef") rebuilt, not put at y = 0
}

// HET, HETNAM and HETSYN lines name groups; they are no atoms with unreadable
// coordinates.
TEST_F(RoundTripFaults, GroupDescriptionsAreNoUnreadableAtoms) {
  for (const char* file : {"1A8O.pdb", "1LCD.pdb", "4oz7.pdb"}) {
    SCOPED_TRACE(file);
    ClearAlertLog();
    ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1);
    for (const std::string& a : AlertTexts()) EXPECT_EQ(a.find("not numbers"), std::string::npos) << a;
  }
}

// A model holding only a water (left out with the solvent) is left out,
// named in one note, and the models after it are read.
TEST_F(RoundTripFaults, EmptyModelIsSkipped) {
  gLoadIgnoreSolvent = 1;
  gModelsToLoad = 3;
  EXPECT_EQ(LoadStructureFile(Fault("models_odd.pdb"), nullptr), 2);
  EXPECT_EQ(gLastLayer, 1);
  int notes = 0;
  for (const std::string& a : AlertTexts()) {
    EXPECT_EQ(a.find("File Ignored"), std::string::npos) << a;
    if (a == "models_odd : 1 model holds nothing that can be loaded and was left out: model 2"
                 " (only solvent, which the loading settings leave out: Prefs > Loading Protein, Ignore solvent).") ++notes;
  }
  EXPECT_EQ(notes, 1);
}

// A C-terminal NH2 cap is bonded to the C before it.
TEST_F(RoundTripFaults, AmideCapIsBonded) {
  const std::string text =
      "ATOM      1  N   ALA A   1      -0.966   0.493   1.500  1.00 20.00           N\n"
      "ATOM      2  CA  ALA A   1       0.257   0.418   0.692  1.00 20.00           C\n"
      "ATOM      3  C   ALA A   1      -0.094   0.017  -0.716  1.00 20.00           C\n"
      "ATOM      4  O   ALA A   1      -1.056  -0.682  -0.923  1.00 20.00           O\n"
      "ATOM      5  CB  ALA A   1       1.204  -0.620   1.296  1.00 20.00           C\n"
      "HETATM    6  N   NH2 A   2       0.700   0.400  -1.700  1.00 20.00           N\n"
      "HETATM    7  HN1 NH2 A   2       1.600   0.900  -1.600  1.00 20.00           H\n"
      "HETATM    8  HN2 NH2 A   2       0.400   0.100  -2.600  1.00 20.00           H\n"
      "END\n";
  ASSERT_EQ(LoadTestText(text, "capped"), 1);
  ASSERT_EQ(gLayer[0].groupCount(), 2);
  const GroupRecord& cap = *gLayer[0].groups[1];
  bool bonded = false;
  for (const GroupBond& b : cap.bonds)
    if (b.partnerGroup == 0 && b.partnerAtom == 2 && b.atom == static_cast<uint32_t>(FindAtom(0, 1, " N  "))) bonded = true;
  EXPECT_TRUE(bonded);
}

// DNA has no O2*: 1LCD's loading details name no missing O2* (and its
// nucleotides keep their base as the last atom).
TEST_F(RoundTripFaults, DeoxyriboseHasNoO2) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_GE(LoadStructureFile(SharedStructure("1LCD.pdb"), log), 1);
  std::string details;
  std::rewind(log);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) details.append(buffer, n);
  std::fclose(log);
  EXPECT_EQ(details.find("O2*"), std::string::npos);
  int nucleotides = 0;
  for (const auto& g : gLayer[0].groups)
    if (g->code == 'a' || g->code == 'c' || g->code == 'g' || g->code == 't') ++nucleotides;
  EXPECT_GT(nucleotides, 20);
}

// Saving over a symbolic link writes the file it points to and keeps the
// link; a value that cannot fit its columns refuses the save and keeps the
// old file.
TEST_F(RoundTripFaults, SaveThroughLinksAndRefuseUnfitValues) {
  ASSERT_EQ(LoadStructureFile(Fault("bigx.pdb"), nullptr), 1);
  fs::create_directories(folder_ + "/real");
  const std::string target = folder_ + "/real/model.pdb";
  const std::string link = folder_ + "/model.pdb";
  {
    std::FILE* f = std::fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(::symlink("real/model.pdb", link.c_str()), 0);
  ASSERT_EQ(SaveLayerFile(0, link, true), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  const std::string saved = ReadWholeFile(target);
  EXPECT_NE(saved.find("-1234.56"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(link), saved);
  std::set<std::string> left;  // no temporary file stays behind
  for (const auto& e : fs::recursive_directory_iterator(folder_)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"real", "model.pdb"}));

  ClearAlertLog();
  gLayer[0].groups[0]->atom(1)[0] = -123456789.0;
  EXPECT_EQ(SaveLayerFile(0, link, true), 1);
  ASSERT_EQ(AlertTexts().size(), 1u);
  EXPECT_NE(AlertTexts()[0].find("does not fit"), std::string::npos) << AlertTexts()[0];
  EXPECT_EQ(ReadWholeFile(target), saved);
}

// The round-trip driver on every fault file and on the MOL and SD files
// (atom names, molecules without a number): no difference between the load
// and the reload of the saved file.
TEST_F(RoundTripFaults, DriverFindsNoDifference) {
  const std::string driver = std::string(TALMA_BINARY_DIR) + "/bench/roundtrip_driver";
  ASSERT_EQ(::access(driver.c_str(), X_OK), 0) << driver << " is not built";
  std::vector<std::string> files;
  for (const char* file : {"ions.pdb", "mse_h.pdb", "bigx.pdb", "columns.pdb", "fract.pdb", "trs.pdb", "splitrun.pdb",
                           "models_odd.pdb", "bhigh.pdb"})
    files.push_back(Fault(file));
  for (const char* file : {"small01.mol", "ligs3d.sdf"}) files.push_back(SharedStructure(file));
  // Fragments written here: an NH2 cap without CONECT records, with and
  // without its hydrogens (its N keeps its bonds, none more), one whose N
  // lies within 2.1 A of the residue's O, and atom names
  // with lower-case letters on a residue's hydrogen and a HET group.
  const std::string alanine =
      "ATOM      1  N   ALA A   1      -0.966   0.493   1.500  1.00 20.00           N\n"
      "ATOM      2  CA  ALA A   1       0.257   0.418   0.692  1.00 20.00           C\n"
      "ATOM      3  C   ALA A   1      -0.094   0.017  -0.716  1.00 20.00           C\n"
      "ATOM      4  O   ALA A   1      -1.056  -0.682  -0.923  1.00 20.00           O\n"
      "ATOM      5  CB  ALA A   1       1.204  -0.620   1.296  1.00 20.00           C\n";
  const std::string capN = "HETATM    6  N   NH2 A   2       0.700   0.400  -1.700  1.00 20.00           N\n";
  const std::string capH =
      "HETATM    7  HN1 NH2 A   2       1.600   0.900  -1.600  1.00 20.00           H\n"
      "HETATM    8  HN2 NH2 A   2       0.400   0.100  -2.600  1.00 20.00           H\n";
  const std::string lowerCase =
      "ATOM      1  N   ILE A   3      26.849  29.656   6.217  1.00  5.87           N\n"
      "ATOM      2  CA  ILE A   3      26.235  30.058   7.497  1.00  5.07           C\n"
      "ATOM      3  C   ILE A   3      26.882  31.428   7.862  1.00  4.01           C\n"
      "ATOM      4  O   ILE A   3      27.906  31.711   7.264  1.00  4.61           O\n"
      "ATOM      5  CB  ILE A   3      26.344  29.050   8.645  1.00  6.55           C\n"
      "ATOM      6  CG1 ILE A   3      25.696  27.732   8.215  1.00  7.29           C\n"
      "ATOM      7  CG2 ILE A   3      25.621  29.565   9.898  1.00  5.53           C\n"
      "ATOM      8  CD1 ILE A   3      24.227  27.990   7.959  1.00  9.37           C\n"
      "ATOM      9 Hg13 ILE A   3      25.800  27.000   9.000  1.00  9.00           H\n"
      "HETATM   10 Cl1  LIG A   4      30.000  30.000  10.000  1.00  9.00          CL\n"
      "HETATM   11 Hg13 LIG A   4      30.000  30.000  11.100  1.00  9.00           H\n";
  // The end of chain C of 2jo4 (model 1, Debian freesasa's test data): its
  // cap's N lies 1.27 A from the tyrosine's C and 2.09 A from its O, so a
  // CONECT to the C read as "every atom within 2.1 A" bonded the O too.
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
      "ATOM    849  H   TYR C  65       6.007  -6.701   7.381  1.00  0.00           H\n"
      "ATOM    850  HA  TYR C  65       6.852  -8.370   5.230  1.00  0.00           H\n"
      "HETATM  858  N   NH2 C  66       9.235  -7.862   4.853  1.00  0.00           N\n"
      "HETATM  859  HN1 NH2 C  66      10.204  -7.673   4.763  1.00  0.00           H\n"
      "HETATM  860  HN2 NH2 C  66       8.810  -8.589   4.383  1.00  0.00           H\n";
  const std::pair<const char*, std::string> texts[] = {
      {"cap_h.pdb", alanine + capN + capH + "END\n"},
      {"cap_close_o.pdb", tyrosineCap + "END\n"},
      {"cap_n.pdb", alanine + capN + "END\n"},
      {"lower_case.pdb", lowerCase + "END\n"},
  };
  for (const auto& [name, text] : texts) {
    const std::string path = folder_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    files.push_back(path);
  }
  for (const std::string& file : files) {
    const std::string command = driver + " " + file + " " + folder_ + "/driver.pdb 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << file << "\n" << out;
    EXPECT_TRUE(out == "0 differences\n" || out.ends_with("\n0 differences\n")) << file << "\n" << out;
  }
}

}  // namespace

// Two copies of ubiquitin merged into one file, each with a backbone break
// of its own between residues that stay close enough to be linked again:
// each break comes back on its own copy only, through the merge's load and
// the merged layer's save and reload.
TEST_F(RoundTripFaults, MergedCopiesKeepTheirOwnBreaks) {
  for (int copy = 0; copy < 2; ++copy) ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  ASSERT_EQ(gLastLayer, 1);
  // Layer l breaks before residue kAfter[l]; the other copy stays linked there.
  const int kAfter[2] = {30, 60};
  auto residue = [](int layer, int number, int copy) {
    int seen = 0;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g)
      if (gLayer[layer].groups[g]->code <= 'Y' && std::atoi(gLayer[layer].groups[g]->resNumText) == number &&
          seen++ == copy)
        return g;
    return -1;
  };
  for (int l = 0; l < 2; ++l) {
    const int g = residue(l, kAfter[l], 0);
    ASSERT_GT(g, 0);
    gLayer[l].groups[g]->flags &= ~kGroupLinkedPrev;
    gLayer[l].groups[g - 1]->flags &= ~kGroupLinkedNext;
    for (auto& group : gLayer[l].groups) group->flags |= kGroupSelected;
  }
  const std::string merged = folder_ + "/merged.pdb";
  ASSERT_EQ(WriteLayerFile(0, merged, false, true, kWriteLayer, false), 0);
  const std::string text = ReadWholeFile(merged);
  EXPECT_NE(text.find("TALMAk A  30      1\n"), std::string::npos) << text.substr(text.find("TALMA"));
  EXPECT_NE(text.find("TALMAk A  60      2\n"), std::string::npos);
  ASSERT_EQ(LoadStructureFile(merged, nullptr), 1);
  const std::string saved = folder_ + "/saved.pdb";
  ASSERT_EQ(SaveLayerFile(2, saved, true), 0);
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  for (int layer : {2, 3})
    for (int copy = 0; copy < 2; ++copy)
      for (int l = 0; l < 2; ++l) {
        const int g = residue(layer, kAfter[l], copy);
        ASSERT_GT(g, 0) << "layer " << layer << " copy " << copy;
        EXPECT_EQ((gLayer[layer].groups[g]->flags & kGroupLinkedPrev) != 0, copy != l)
            << "layer " << layer << ", copy " << copy << ", residue " << kAfter[l];
      }
}

// A merged file whose second layer starts with the residue the first ended
// with: the two are two residues of the merged layer, each with its own
// atoms once, not one residue holding both.
TEST_F(RoundTripFaults, AMergeKeepsApartTheSameResidueEndingOneLayerAndStartingTheNext) {
  for (int copy = 0; copy < 2; ++copy) ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  ASSERT_EQ(gLastLayer, 1);
  auto aminoAcids = [](int layer, int number) {
    std::vector<int> found;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g) {
      const GroupRecord& G = *gLayer[layer].groups[g];
      if (IsAminoAcidGroup(G) && (number < 0 || std::atoi(G.resNumText) == number)) found.push_back(g);
    }
    return found;
  };
  for (int l = 0; l < 2; ++l)
    for (int g : aminoAcids(l, -1)) {
      const int number = std::atoi(gLayer[l].groups[g]->resNumText);
      if (l == 0 ? number <= 30 : number >= 30) gLayer[l].groups[g]->flags |= kGroupSelected;
    }
  // Layer 1 is moved off layer 0, so that its copy of residue 30 cannot be
  // taken for the same atoms.
  for (auto& g : gLayer[1].groups)
    for (size_t k = 0; k < g->coords.size(); k += 3) g->coords[k] += 20;
  const int atoms = gLayer[0].groups[aminoAcids(0, 30)[0]]->atomCount;
  const std::string merged = folder_ + "/merged.pdb";
  ASSERT_EQ(WriteLayerFile(0, merged, false, true, kWriteLayer, false), 0);
  ASSERT_EQ(LoadStructureFile(merged, nullptr), 1);
  EXPECT_EQ(aminoAcids(2, -1).size(), 30u + 47u);
  const std::vector<int> copies = aminoAcids(2, 30);
  ASSERT_EQ(copies.size(), 2u);
  for (int g : copies) {
    const GroupRecord& G = *gLayer[2].groups[g];
    EXPECT_EQ(G.atomCount, atoms) << "group " << g;
    EXPECT_NEAR(Distance(Point3(G.atom(0)), Point3(G.atom(1))), 1.46, 0.05) << "group " << g;
  }
}

// Links a model keeps that the loader would not make by distance and chain
// come back on the layer that keeps them, in every kind of file: two
// copies of ubiquitin, one with residues 30-35 moved 1.5 A along x, the
// other with residues 60-65 given chain B, saved as a project, merged into
// one layer, and the first saved with only its residues 25-40 selected.
TEST_F(RoundTripFaults, ProjectsMergesAndSelectionsKeepTheirOwnLinks) {
  for (int copy = 0; copy < 2; ++copy) ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  ASSERT_EQ(gLastLayer, 1);
  auto links = [](int layer, int from, int to) {
    std::vector<std::string> found;
    const LayerRecord& L = gLayer[layer];
    for (int g = 0; g + 1 < L.groupCount(); ++g) {
      const GroupRecord &p = *L.groups[g], &q = *L.groups[g + 1];
      const int number = std::atoi(p.resNumText);
      if ((p.flags & kGroupLinkedNext) && (q.flags & kGroupLinkedPrev) && number >= from && number < to)
        found.push_back(std::string(1, p.chain) + p.resNumText + ">" + q.chain + q.resNumText);
    }
    return found;
  };
  auto inRange = [](const GroupRecord& g, int from, int to) {
    const int number = std::atoi(g.resNumText);
    return g.code <= 'Y' && number >= from && number <= to;
  };
  for (auto& g : gLayer[0].groups)
    if (inRange(*g, 30, 35))
      for (int a = 0; a < g->atomCount; ++a) g->atom(a)[0] += 1.5;
  for (auto& g : gLayer[1].groups)
    if (inRange(*g, 60, 65)) g->chain = 'B';
  const std::vector<std::string> first = links(0, 0, 1000), second = links(1, 0, 1000);
  ASSERT_EQ(first.size(), 75u);
  ASSERT_EQ(second.size(), 75u);

  const std::string project = folder_ + "/project.pdb";
  ASSERT_EQ(SaveProjectFile(project), 0);
  ASSERT_EQ(LoadStructureFile(project, nullptr), 2);
  EXPECT_EQ(links(2, 0, 1000), first);
  EXPECT_EQ(links(3, 0, 1000), second);

  for (int l = 0; l < 2; ++l)
    for (auto& g : gLayer[l].groups) g->flags |= kGroupSelected;
  const std::string merged = folder_ + "/merged.pdb";
  ASSERT_EQ(WriteLayerFile(0, merged, false, true, kWriteLayer, false), 0);
  while (gLastLayer > 1) CloseLayer(gLastLayer);
  ASSERT_EQ(LoadStructureFile(merged, nullptr), 1);
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(links(2, 0, 1000), both);

  for (auto& g : gLayer[0].groups)
    if (!inRange(*g, 25, 40)) g->flags &= ~kGroupSelected;
  const std::string part = folder_ + "/part.pdb";
  ASSERT_EQ(SaveLayerFile(0, part, false), 0);
  ASSERT_EQ(LoadStructureFile(part, nullptr), 1);
  EXPECT_EQ(links(3, 0, 1000), links(0, 25, 40));
}

// A raw sequence is linked whole as it is built; saved as a layer file,
// which does not mark it as one, a stretch of it moved 2 A apart comes back
// linked as the model has it.
TEST_F(RoundTripFaults, ARawSequenceKeepsItsLinksInALayerFile) {
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadTestText(">moved\nACDEFGHIKL\n", "raw.fasta"), 1);
  gLoadAsRawSequence = 0;
  LayerRecord& L = gLayer[0];
  ASSERT_TRUE(L.flags & kLayerRawSequence);
  for (int g = 3; g <= 5; ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a) L.groups[g]->atom(a)[1] += 2.0;
  int linked = 0;
  for (int g = 0; g + 1 < L.groupCount(); ++g) linked += (L.groups[g]->flags & kGroupLinkedNext) != 0;
  ASSERT_EQ(linked, 9);
  const std::string saved = folder_ + "/raw.pdb";
  ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  const LayerRecord& R = gLayer[1];
  ASSERT_EQ(R.groupCount(), 10);
  for (int g = 0; g + 1 < R.groupCount(); ++g)
    EXPECT_TRUE((R.groups[g]->flags & kGroupLinkedNext) && (R.groups[g + 1]->flags & kGroupLinkedPrev))
        << "residue " << g + 1 << " comes back unlinked from the next";
}

// The HET groups of a raw sequence that its threading parked (a water
// added to the model, a ligand with its hydrogen) are written at 9999.999
// with it: they read back as the model has them, without a place, not as
// atoms kilometres away nor as hydrogens of the table.
TEST_F(RoundTripFaults, ARawSequencesParkedHetGroupsReadBackWithoutAPlace) {
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadTestText(">model\nACDEFGHIKL\n", "raw.fasta"), 1);
  gLoadAsRawSequence = 0;
  LayerRecord& L = gLayer[0];
  ASSERT_TRUE(L.flags & kLayerRawSequence);
  const std::vector<std::pair<const char*, std::vector<std::pair<const char*, int>>>> groups = {
      {"HOH", {{" O  ", kElementO}}}, {"LIG", {{" C1 ", kElementC}, {" H1 ", kElementH}}}};
  for (const auto& [name, atoms] : groups) {
    auto g = std::make_unique<GroupRecord>();
    std::vector<AtomInfo> infos;
    InitGroupHeader(*g, 0, 0, ' ', name, "", kHetCode, 0);
    ResizeGroupAtoms(*g, infos, static_cast<int>(atoms.size()), 0);
    for (size_t a = 0; a < atoms.size(); ++a) {
      std::memcpy(infos[a].name, atoms[a].first, 5);
      infos[a].element = atoms[a].second;
      infos[a].bfactor = 9999;
      infos[a].occupancy = 100;
    }
    InsertGroup(L, L.groupCount(), std::move(g), std::move(infos));
  }
  // The last residue as threading leaves one it found no place for.
  GroupRecord& last = *L.groups[9];
  for (int a = 0; a < last.atomCount + last.hydrogenCount && 3 * a + 2 < static_cast<int>(last.coords.size()); ++a)
    for (int k = 0; k < 3; ++k) last.atom(a)[k] = kNoPosition;
  const std::string saved = folder_ + "/parked.pdb";
  ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
  gLoadIgnoreSolvent = 0;
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  const LayerRecord& R = gLayer[1];
  EXPECT_EQ(ReadBackDifferences(L, R), std::vector<std::string>{});
  ASSERT_EQ(R.groupCount(), 12);
  for (int g = 10; g < 12; ++g)
    for (int a = 0; a < R.groups[g]->atomCount; ++a)
      EXPECT_TRUE(IsUnplaced(R.groups[g]->atom(a)[0])) << R.groups[g]->resName << " atom " << a << " has a place";
  for (const PolarHydrogen& h : R.polarHydrogens) EXPECT_FALSE(h.coords[0] > 9999.0) << h.name;
  // The box the view is fitted to holds the placed atoms only: neither
  // the parked groups nor the residue threading left without a place.
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(R.boxCorners[0][k], 100.0) << "the box's top corner, axis " << k;
    EXPECT_GT(R.boxCorners[1][k], -100.0) << "the box's bottom corner, axis " << k;
  }
}

// Faults made from whole entries, each loaded, saved and loaded again: what
// the file gave comes back unchanged on both loads, what the loader built is
// marked as built, and the loading details and notes say what happened.
TEST_F(RoundTripFaults, FaultsMadeFromEntries) {
  // The lines of an entry's first model, less those for which drop is true,
  // with the residue names in columns 13-27 renamed as asked.
  auto firstModel = [](const std::string& entry, std::function<bool(const std::string&)> drop,
                       std::vector<std::pair<std::string, std::string>> renames = {}) {
    std::istringstream in(ReadWholeFile(SharedStructure(entry)));
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.rfind("ENDMDL", 0) == 0) break;
      if (drop(line)) continue;
      for (const auto& [from, to] : renames)
        if (line.size() > 27 && line.compare(12, from.size(), from) == 0) line.replace(12, from.size(), to);
      text += line + "\n";
    }
    return text;
  };
  auto atomOf = [](const std::string& line, const char* nameAndResidue) {
    return (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.compare(12, std::strlen(nameAndResidue), nameAndResidue) == 0;
  };
  // The atom of that name in the group, with its record.
  auto atom = [](int l, const GroupRecord* g, const char* name) -> std::pair<const double*, const AtomInfo*> {
    for (int gi = 0; gi < gLayer[l].groupCount(); ++gi) {
      if (gLayer[l].groups[gi].get() != g) continue;
      for (int a = 0; a < g->atomCount; ++a)
        if (std::strncmp(gLayer[l].atomInfos[gi][a].name, name, 4) == 0) return {g->atom(a), &gLayer[l].atomInfos[gi][a]};
    }
    ADD_FAILURE() << "no atom " << name;
    static const double none[3] = {kNoPosition, kNoPosition, kNoPosition};
    static const AtomInfo noInfo{};
    return {none, &noInfo};
  };
  auto distance = [](const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  auto expectAt = [&](int l, const GroupRecord* g, const char* name, double x, double y, double z, int b, int occ) {
    const auto [p, info] = atom(l, g, name);
    const double want[3] = {x, y, z};
    EXPECT_LT(distance(p, want), 1e-6) << name << " moved";
    EXPECT_EQ(info->bfactor, b) << name;
    EXPECT_EQ(info->occupancy, occ) << name;
  };
  std::map<std::string, std::pair<int, int>> hydrogenValues;
  const std::string markedEntry = MarkedHydrogens(ReadWholeFile(SharedStructure("2BEG.pdb")), hydrogenValues);
  const struct Case {
    const char* what;
    std::string text;
    std::function<void(int layer, const std::string& log)> check;
    uint8_t ignoreSolvent = 0;
  } cases[] = {
      {"an NMR entry whose hydrogens carry part occupancies and B-factors of their own keeps them",
       markedEntry, [&](int l, const std::string&) { ExpectHydrogenValues(l, hydrogenValues, true); }},
      {"a lysine without CD, CE and NZ: its CB and CG stay as read, only the missing atoms are built",
       firstModel("1ubq.pdb",
                  [&](const std::string& l) {
                    return atomOf(l, " CD  LYS A   6") || atomOf(l, " CE  LYS A   6") || atomOf(l, " NZ  LYS A   6");
                  }),
       [&](int l, const std::string& log) {
         const GroupRecord* lys = FindGroup(l, 'A', "6");
         ASSERT_NE(lys, nullptr);
         expectAt(l, lys, " CB ", 26.219, 37.684, 14.307, 745, 100);
         expectAt(l, lys, " CG ", 25.884, 39.139, 14.615, 1112, 100);
         const auto cg = atom(l, lys, " CG ").first, cd = atom(l, lys, " CD ").first, ce = atom(l, lys, " CE ").first,
                    nz = atom(l, lys, " NZ ").first;
         for (const char* name : {" CD ", " CE ", " NZ "}) {
           EXPECT_FALSE(IsUnplaced(atom(l, lys, name).first[0])) << name;
           EXPECT_EQ(atom(l, lys, name).second->bfactor, kNoBFactor) << name;
         }
         EXPECT_NEAR(distance(cg, cd), 1.52, 0.05);
         EXPECT_NEAR(distance(cd, ce), 1.52, 0.05);
         EXPECT_NEAR(distance(ce, nz), 1.49, 0.05);
         if (l == 0) {
           EXPECT_NE(log.find("Reconstructing Sidechain of residue K 6 of chain 'A': built CD, CE, NZ (B-factor 99.99), "
                              "kept as read CB, CG"),
                     std::string::npos)
               << log;
         }
       }},
      {"CHARMM's C-terminal OT1 and OT2 are the O and OXT, where the file puts them (waters left out)",
       firstModel("1ubq.pdb", [](const std::string&) { return false; },
                  {{" O   GLY A  76", " OT1 GLY A  76"}, {" OXT GLY A  76", " OT2 GLY A  76"}}),
       [&](int l, const std::string& log) {
         const GroupRecord* gly = FindGroup(l, 'A', "76");
         ASSERT_NE(gly, nullptr);
         expectAt(l, gly, " O  ", 38.933, 40.525, 35.687, 3613, 25);
         int after = 0;
         while (after < gLayer[l].groupCount() && gLayer[l].groups[after].get() != gly) ++after;
         ASSERT_LT(after + 1, gLayer[l].groupCount());
         const GroupRecord& oxt = *gLayer[l].groups[after + 1];
         ASSERT_TRUE(oxt.flags & kGroupOXT);
         expectAt(l, &oxt, " OXT", 40.862, 39.575, 36.251, 3627, 25);
         if (l == 0) {
           EXPECT_EQ(log.find("Missing Atom"), std::string::npos) << log;
           EXPECT_NE(log.find("OT1/OT2 of residue GLY   76 of chain 'A' read as O/OXT"), std::string::npos) << log;
           // The waters the settings leave out are said in the details.
           EXPECT_NE(log.find("58 solvent groups (HOH, WAT, SOL) left out, as the loading settings ask"),
                     std::string::npos)
               << log;
         }
       },
       1},
      {"an inner nucleotide without its phosphate: the rebuilt P bonds the previous O3'",
       firstModel("1LCD.pdb",
                  [&](const std::string& l) {
                    return atomOf(l, " P    DT B   6") || atomOf(l, " OP1  DT B   6") || atomOf(l, " OP2  DT B   6");
                  }),
       [&](int l, const std::string&) {
         const GroupRecord* dg = FindGroup(l, 'B', "5");
         const GroupRecord* dt = FindGroup(l, 'B', "6");
         ASSERT_TRUE(dg && dt);
         const double* o3 = dg->atom(8);
         const double *p = dt->atom(0), *op1 = dt->atom(1), *op2 = dt->atom(2), *o5 = dt->atom(3);
         EXPECT_NEAR(distance(p, o3), 1.6, 0.1);
         EXPECT_NEAR(distance(p, o5), 1.6, 0.1);
         for (const double* o : {op1, op2}) {
           EXPECT_NEAR(distance(p, o), 1.48, 0.02);
           EXPECT_GT(distance(o, o3), 2.3) << "a phosphate oxygen on the bridge";
           EXPECT_GT(distance(o, o5), 2.3) << "a phosphate oxygen on the bridge";
         }
         // Near where the entry has them, each oxygen under its own name.
         const double entryP[3] = {28.440, 22.240, 36.580}, entryOp1[3] = {29.640, 22.540, 37.390},
                      entryOp2[3] = {28.600, 22.170, 35.110};
         EXPECT_LT(distance(p, entryP), 0.3);
         EXPECT_LT(distance(op1, entryOp1), 0.5);
         EXPECT_LT(distance(op2, entryOp2), 0.5);
         for (const char* name : {" P  ", " O1P", " O2P"}) EXPECT_EQ(atom(l, dt, name).second->bfactor, kNoBFactor) << name;
       }},
      {"models of waters alone, with the solvent left out: the note says so and names the setting",
       [&] {
         auto atoms = [&](bool water) {
           return firstModel("1ubq.pdb", [water](const std::string& l) {
             return l.rfind("ATOM", 0) != 0 && l.rfind("HETATM", 0) != 0 ? true : (l.find("HOH") != std::string::npos) != water;
           });
         };
         const std::string protein = atoms(false), waters = atoms(true);
         return "MODEL        1\n" + protein + "ENDMDL\nMODEL        2\n" + waters + "ENDMDL\nMODEL        3\n" + waters +
                "ENDMDL\nEND\n";
       }(),
       [&](int l, const std::string& log) {
         if (l != 0) return;
         EXPECT_EQ(gLastLayer, 0);
         EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                     "fault : 2 models hold nothing that can be loaded and were left out: models 2 to 3 "
                                     "(only solvent, which the loading settings leave out: Prefs > Loading Protein, "
                                     "Ignore solvent)."});
         EXPECT_NE(log.find("Model 3 holds nothing that can be loaded: left out"), std::string::npos) << log;
       },
       1},
      {"models of hydrogens alone: the note says so",
       [&] {
         auto atoms = [&](bool hydrogens) {
           return firstModel("2BEG.pdb", [hydrogens](const std::string& l) {
             return l.rfind("ATOM", 0) != 0 || (hydrogens && l.size() > 77 && l.compare(76, 2, " H") != 0);
           });
         };
         const std::string all = atoms(false), hydrogens = atoms(true);
         return "MODEL        1\n" + all + "ENDMDL\nMODEL        2\n" + hydrogens + "ENDMDL\nMODEL        3\n" +
                hydrogens + "ENDMDL\nEND\n";
       }(),
       [&](int l, const std::string& log) {
         if (l != 0) return;
         EXPECT_EQ(gLastLayer, 0);
         EXPECT_EQ(AlertTexts(), std::vector<std::string>{"fault : 2 models hold nothing that can be loaded and were "
                                                          "left out: models 2 to 3 (only hydrogens)."});
         EXPECT_NE(log.find("Model 3 holds nothing that can be loaded: left out"), std::string::npos) << log;
       }},
      {"alternate conformers after the first: the note counts their atoms and names their residues",
       firstModel("disordered.pdb", [](const std::string&) { return false; }),
       [&](int l, const std::string& log) {
         if (l != 0) return;
         EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                     "fault : 3 atoms of alternate conformers after the first were left out (only the "
                                     "first conformer of each atom is loaded), in 1 residue: ARG 27 A."});
         EXPECT_NE(log.find("Alternate conformers after the first left out in ARG 27 A"), std::string::npos) << log;
       }},
      {"an NMR entry's placeholder cell gives no symmetry, and comes back as it was",
       firstModel("1LCD.pdb", [](const std::string&) { return false; }),
       [&](int l, const std::string& log) {
         EXPECT_TRUE(IsPlaceholderCell(gLayer[l].cryst1));
         EXPECT_NE(LayerCellRefusal(l).find("1 x 1 x 1 A"), std::string::npos);
         if (l == 0) {
           EXPECT_NE(log.find("the cell 1 x 1 x 1 A is the placeholder"), std::string::npos) << log;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLoaderTestState(true);
    gLoadIgnoreSolvent = c.ignoreSolvent;
    gModelsToLoad = 100;
    const std::string path = folder_ + "/fault.pdb", logPath = folder_ + "/fault.log";
    std::ofstream(path) << c.text;
    std::FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    ASSERT_GE(LoadStructureFile(path, log), 1);
    std::fclose(log);
    c.check(0, ReadWholeFile(logPath));
    while (gLastLayer > 0) CloseLayer(gLastLayer);
    const std::string saved = folder_ + "/saved.pdb";
    ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
    ASSERT_GE(LoadStructureFile(saved, nullptr), 1);
    c.check(1, "");
  }
}

// A file's hydrogens keep their part occupancies and B-factors in every
// kind of file the writer makes besides a layer: the selected residues
// only, a project (which, read and saved again, is the same file byte for
// byte) and a merged layer of two layers' selections.
TEST_F(RoundTripFaults, HydrogenValuesInEveryKindOfFile) {
  std::map<std::string, std::pair<int, int>> values;
  const std::string marked = folder_ + "/marked.pdb";
  std::ofstream(marked) << MarkedHydrogens(ReadWholeFile(SharedStructure("2BEG.pdb")), values);
  auto selectHalf = [](int layer, bool firstHalf) {
    LayerRecord& L = gLayer[layer];
    for (int g = 0; g < L.groupCount(); ++g) {
      if ((g < L.groupCount() / 2) == firstHalf) L.groups[g]->flags |= kGroupSelected;
      else L.groups[g]->flags &= ~kGroupSelected;
    }
  };
  const std::string saved = folder_ + "/saved.pdb";
  const struct Case {
    const char* what;
    std::function<int()> write;
    bool all;  // every hydrogen of the file is written
  } cases[] = {
      {"selected residues",
       [&] {
         selectHalf(0, false);
         return SaveLayerFile(0, saved, false);
       },
       false},
      {"project", [&] { return SaveProjectFile(saved); }, true},
      {"merged layer",
       [&] {
         if (LoadStructureFile(marked, nullptr) != 1) return 1;
         selectHalf(0, true);
         selectHalf(1, false);
         return WriteLayerFile(0, saved, false, true, kWriteLayer, false);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLoaderTestState(true);
    fs::remove(saved);
    ASSERT_EQ(LoadStructureFile(marked, nullptr), 1);
    ASSERT_EQ(c.write(), 0);
    ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
    ExpectHydrogenValues(gLastLayer, values, c.all);
  }
  // A project read back and saved again is the same file.
  ResetLoaderTestState(true);
  ASSERT_EQ(LoadStructureFile(marked, nullptr), 1);
  ASSERT_EQ(SaveProjectFile(saved), 0);
  ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
  CloseLayer(0);
  ASSERT_EQ(gLastLayer, 0);
  const std::string again = folder_ + "/again.pdb";
  ASSERT_EQ(SaveProjectFile(again), 0);
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(saved));
}

// A crystal layer moved as a whole (a fit) is saved, as a layer and as a
// project, without the CRYST1 line that no longer describes its
// coordinates: another program (gemmi) finds no cell in it, so it builds no
// copies in the wrong places. The program's own record keeps the cell and
// the frame keeps the move, so its symmetry copies after a reload lie where
// the crystal has them; moved back (UnFit), the layer gets its CRYST1 line
// again, and gemmi's copies are the entry's.
TEST_F(RoundTripFaults, AMovedCrystalLayerIsSavedWithoutItsCell) {
  const std::string entry = SharedStructure("rnase_frag.pdb");
  const char* op = "-X+1/2,-Y,Z+1/2";
  auto gemmiCell = [](const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunGemmiScript("gemmi_cell.py", {path}, out)) << "python3-gemmi is not installed; ./test.sh installs it";
    return out;
  };
  auto atoms = [](int l) {
    std::vector<Point3> points;
    for (const auto& g : gLayer[l].groups)
      for (int a = 0; a < g->atomCount; ++a)
        if (!IsUnplaced(g->atom(a)[0])) points.emplace_back(g->atom(a));
    return points;
  };
  // The copy of the entry by the operator, where the crystal has it.
  ASSERT_EQ(LoadStructureFile(entry, nullptr), 1);
  ASSERT_EQ(LoadStructureFile(entry, nullptr), 1);
  ASSERT_EQ(BuildSymmetryMate(0, 1, op), 0);
  const std::vector<Point3> crystalMate = atoms(1);
  const std::string cryst1 = gLayer[0].cryst1;
  ASSERT_EQ(cryst1.rfind("CRYST1   64.897", 0), 0u);
  CloseLayer(1);

  // A fit: turned and shifted.
  ReferenceFrame fit;
  SetIdentityFrame(fit);
  RotateFrameX(fit, 0.7);
  RotateFrameZ(fit, -1.9);
  fit.m[4][0] = 12.5;
  fit.m[4][1] = -40.0;
  fit.m[4][2] = 7.25;
  LayerRecord& L = gLayer[0];
  L.frame = fit;
  TransformLayer(0, fit, 0);
  L.flags |= kLayerFrameMoved;
  EXPECT_FALSE(LayerInCellFrame(0));
  const std::string layerPath = folder_ + "/moved.pdb", projectPath = folder_ + "/moved_project.pdb";
  ASSERT_EQ(SaveLayerFile(0, layerPath, true), 0);
  ASSERT_EQ(SaveProjectFile(projectPath), 0);
  for (const std::string& path : {layerPath, projectPath}) {
    SCOPED_TRACE(path);
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("CRYST1"), std::string::npos);
    EXPECT_NE(text.find("\nTALMAU" + cryst1.substr(6) + "\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(gemmiCell(path), "CRYSTAL 0\n");
  }

  // Read back: the cell and the move are known again, and the copy built
  // from the moved layer, taken out of its frame, is the crystal's copy.
  ASSERT_EQ(LoadStructureFile(layerPath, nullptr), 1);
  ASSERT_EQ(LoadStructureFile(layerPath, nullptr), 1);
  EXPECT_EQ(gLayer[1].cryst1, cryst1);
  EXPECT_TRUE(gLayer[1].flags & kLayerFrameMoved);
  EXPECT_FALSE(LayerInCellFrame(1));
  // The axis points, from which a drag makes the new frame, start moved by
  // the frame read, so a later drag keeps the whole way from the crystal.
  for (int i = 0; i < 4; ++i) {
    const Point3 start(i == 0, i == 1, i == 2);
    EXPECT_LT(Length(Point3(gLayer[1].axisPoints[i]) - MapPointToFrame(start, gLayer[1].frame)), 1e-6) << i;
  }
  ASSERT_EQ(BuildSymmetryMate(1, 2, op), 0);
  const std::vector<Point3> movedMate = atoms(2);
  ASSERT_EQ(movedMate.size(), crystalMate.size());
  double worst = 0;
  for (size_t i = 0; i < movedMate.size(); ++i)
    worst = std::max(worst, Length(MapPointFromFrame(movedMate[i], gLayer[2].frame) - crystalMate[i]));
  EXPECT_LT(worst, 0.002) << "the copy lies where the crystal has it (the saved file keeps 3 decimals)";
  // Saved again, the reloaded layer is still moved.
  const std::string again = folder_ + "/again.pdb";
  ASSERT_EQ(SaveLayerFile(1, again, true), 0);
  EXPECT_EQ(ReadWholeFile(again).find("CRYST1"), std::string::npos);

  // Moved back to where the entry has it: the CRYST1 line is written, and
  // gemmi's copies of the saved file are those of the entry.
  ASSERT_EQ(UndoLayerFrame(1), 0);
  EXPECT_TRUE(LayerInCellFrame(1));
  const std::string back = folder_ + "/back.pdb";
  ASSERT_EQ(SaveLayerFile(1, back, true), 0);
  EXPECT_NE(ReadWholeFile(back).find(cryst1.substr(0, 66)), std::string::npos);
  const std::string entryCopies = gemmiCell(entry), savedCopies = gemmiCell(back);
  ASSERT_EQ(entryCopies.rfind("CRYSTAL 1\n", 0), 0u) << entryCopies;
  std::istringstream a(entryCopies), b(savedCopies);
  std::string wordA, wordB;
  int images = 0;
  while (a >> wordA && b >> wordB) {
    if (wordA != "IMAGE") continue;
    ASSERT_EQ(wordB, "IMAGE");
    std::string opA, opB;
    double p[3], q[3];
    a >> opA >> p[0] >> p[1] >> p[2];
    b >> opB >> q[0] >> q[1] >> q[2];
    EXPECT_EQ(opA, opB);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 0.002) << opA;
    ++images;
  }
  EXPECT_EQ(images, 4) << savedCopies;

  // A project is one structure to other programs: one moved layer in it
  // keeps the cell out of the whole file; with both layers in the cell it
  // is written.
  while (gLastLayer >= 0) CloseLayer(gLastLayer);
  ASSERT_EQ(LoadStructureFile(entry, nullptr), 1);
  ASSERT_EQ(LoadStructureFile(entry, nullptr), 1);
  gLayer[1].frame = fit;
  TransformLayer(1, fit, 0);
  gLayer[1].flags |= kLayerFrameMoved;
  const std::string mixed = folder_ + "/mixed_project.pdb";
  ASSERT_EQ(SaveProjectFile(mixed), 0);
  EXPECT_EQ(ReadWholeFile(mixed).find("CRYST1"), std::string::npos);
  EXPECT_EQ(gemmiCell(mixed), "CRYSTAL 0\n");
  ASSERT_EQ(UndoLayerFrame(1), 0);
  ASSERT_EQ(SaveProjectFile(mixed), 0);
  EXPECT_NE(ReadWholeFile(mixed).find(cryst1.substr(0, 66)), std::string::npos);
}
