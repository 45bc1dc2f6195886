// Commands that insert or remove groups, on small entries that give them
// chain ends to fill: after each one every index naming a group still names
// the group it named (CheckGroupReferences), the energy equals the energy
// of the same model saved and loaded afresh, and the rows of the energy
// report add up to its total.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/analysis_services.h"
#include "analysis/group_edits.h"
#include "analysis/measure_tools.h"
#include "analysis/layer_alignment.h"
#include "analysis/pick_state.h"
#include "analysis/superposition.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "build/add_residue.h"
#include "build/build_services.h"
#include "build/command_checks.h"
#include "build/force_field.h"
#include "build/group_reference_check.h"
#include "build/hydrogens.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/point.h"
#include "model/rotamer_library.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "shell/command_menus.h"
#include "shell/rama_window.h"
#include "shell/undo.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"
#include "view/torsion_controls.h"

namespace {

std::vector<std::string>& ShownReports() {
  static std::vector<std::string> paths;
  return paths;
}

// Tools > Compute Energy with the terms of the energy dialog as the program
// starts, the report among them.
double Energy(int layer) {
  return ComputeEnergy(layer, 0, gLayer[layer].groupCount(), gEnergyTerms | kTermReport | kTermPrepare | 0x200);
}

bool IsResidue(const GroupRecord& g) { return IsAminoAcidGroup(g) && !(g.flags & (kGroupHHT | kGroupOXT)); }

// The first residue of the layer that begins a run of `length` residues
// linked one to the next; -1 when none.
int ChainStartWithRun(const LayerRecord& L, int length) {
  for (int g = 0; g < L.groupCount(); ++g) {
    if (!IsResidue(*L.groups[g]) || (L.groups[g]->flags & kGroupLinkedPrev)) continue;
    int run = 1;
    while (run < length && g + run < L.groupCount() && (L.groups[g + run - 1]->flags & kGroupLinkedNext) &&
           IsResidue(*L.groups[g + run]))
      ++run;
    if (run == length) return g;
  }
  return -1;
}

// The residue numbered `number` of chain `chain`, -1 when the layer has none.
int ResidueGroup(const LayerRecord& L, char chain, int number) {
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->chain == chain && std::atoi(L.groups[g]->resNumText) == number && IsResidue(*L.groups[g])) return g;
  return -1;
}

// The last residue of the chain piece that starts at first.
int PieceEnd(const LayerRecord& L, int first) {
  int g = first;
  while (g + 1 < L.groupCount() && (L.groups[g]->flags & kGroupLinkedNext) && IsResidue(*L.groups[g + 1])) ++g;
  return g;
}

void AddResidueAt(int group, int atom) {
  PickAddResidue();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(group), static_cast<uint32_t>(atom)};
  PickAddResidue();
  if (gMutationActive) AcceptMutation();
}

void ExpectReferencesHold(const std::string& when) {
  for (const std::string& fault : CheckGroupReferences(0)) ADD_FAILURE() << when << ": " << fault;
}

// Clicks line k of the phi/psi list at path, as its list window does, and
// returns the line ("" when the list has no such line).
std::string ClickLoopLine(const std::string& path, int k) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  for (int n = 0; n < LoopHeaderLineCount(3) + k; ++n) {
    at = text.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  const size_t end = text.find('\n', at);
  if (at >= text.size() || end == std::string::npos) return "";
  const std::string line = text.substr(at, end - at);
  FileHandle f = OpenFile(path, "rb+");
  if (!f) return "";
  ApplyLoopListLine(3, f.get(), static_cast<int64_t>(at), line);
  return line;
}

// How far from a peptide bond the loop of each line of the phi/psi list at
// path closes (its first column, A).
std::vector<double> LoopClosures(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<double> closures;
  for (int k = 0; k < gLoopsFound; ++k) {
    const size_t at = static_cast<size_t>(LoopHeaderLineCount(3) + k);
    if (at < lines.size()) closures.push_back(std::fabs(std::atof(lines[at].c_str())));
  }
  return closures;
}

// The first line of the list whose loop closes within 0.05 A of a peptide
// bond, -1 when none does.
int FirstLineClosingNearAPeptideBond(const std::string& path) {
  const std::vector<double> closures = LoopClosures(path);
  for (size_t k = 0; k < closures.size(); ++k)
    if (closures[k] <= 0.05) return static_cast<int>(k);
  return -1;
}

// Rounds the layer's coordinates to the three decimals its saved file
// holds, behind the program's back (no edit is counted): a model with
// clashes (a clicked loop, a turned side chain) has an energy that changes
// with the last decimal.
void RoundAsTheFileHoldsIt(int layer) {
  for (auto& G : gLayer[layer].groups)
    for (double& v : G->coords)
      if (std::fabs(v) < 1e6) v = std::round(v * 1000) / 1000;
  for (PolarHydrogen& h : gLayer[layer].polarHydrogens)
    for (double& v : h.coords) v = std::round(v * 1000) / 1000;
}

// Build Loop by phi/psi from the first residue of a chain to the sixth
// after it: the tool adds the terminal groups as it starts (the HHT group
// before that residue among them), then the picks run the search. Two lines
// of its list are clicked one after the other, as a user does: the first,
// then the first that closes within 0.05 A of a peptide bond (the top lines
// of such a list may close 0.5 A off, their carbonyl O within 1.6 A of the
// anchor's CA, where the energy of the model differs from the saved one's by
// the rounding of the file's coordinates). Each click closes its loop with
// the C-N its line shows. An entry whose chain pieces are all shorter
// (1tii_gaps: six residues at most) spans four residues from the first piece
// start, as far as its pieces reach: the short-loop library closes no loop
// there with the first residue's phi left as it is, and only what the tool
// inserts is checked.
void BuildLoopFromChainStart() {
  PickLoopAnchors(false);
  const bool longChain = ChainStartWithRun(gLayer[0], 7) >= 0;
  const int span = longChain ? 6 : 4;
  const int first = ChainStartWithRun(gLayer[0], span + 1);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(gLayer[0].groups[first - 1]->flags & kGroupHHT);
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(first), 1};
  PickLoopAnchors(false);
  gPicks[1] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(first + span), 1};
  PickLoopAnchors(false);
  EXPECT_EQ(gLoopStart, first);
  if (!longChain) return;
  ASSERT_GT(gLoopsFound, 0) << "the search lists no line";
  const std::string list = gPath;
  // The first line, then the first one that closes near a peptide bond.
  const int sound = FirstLineClosingNearAPeptideBond(list);
  ASSERT_GE(sound, 0) << "no line closes near a peptide bond";
  for (int k : {0, sound}) {
    const std::string line = ClickLoopLine(list, k);
    ASSERT_NE(line, "") << "the list lacks line " << k;
    SCOPED_TRACE(line);
    ExpectReferencesHold("after a click");
    const LayerRecord& L = gLayer[0];
    const int b = gLoopStart + gLoopLength;
    const double* c = L.groups[b - 1]->atom(2);
    const double* n = L.groups[b]->atom(0);
    const double cn = std::sqrt((c[0] - n[0]) * (c[0] - n[0]) + (c[1] - n[1]) * (c[1] - n[1]) +
                                (c[2] - n[2]) * (c[2] - n[2]));
    EXPECT_NEAR(cn, 1.335 + std::atof(line.c_str()), 0.006) << "the click leaves the loop open";
  }
}

struct Command {
  const char* what;
  void (*run)();
};

const Command kCommands[] = {
    {"energy preparation", [] { Energy(0); }},
    {"Add Hydrogens then energy",
     [] {
       BuildHydrogenTable(0);
       Energy(0);
     }},
    // After the first chain's last residue, then before its first one (the
    // first residue found again: the new one moved it), the terminal groups
    // of an energy in place: the new residues take them over.
    {"Add Residue at both ends",
     [] {
       Energy(0);
       const int first = ChainStartWithRun(gLayer[0], 1);
       AddResidueAt(PieceEnd(gLayer[0], first), 2);
       AddResidueAt(ChainStartWithRun(gLayer[0], 1), 0);
     }},
    {"Build Loop from a chain's first residue", BuildLoopFromChainStart},
    {"water placement",
     [] {
       const int g = ChainStartWithRun(gLayer[0], 1);
       PickAddWater();
       gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(g), 1};
       for (int k = 0; k < 3; ++k) gPicks[0].point[k] = gLayer[0].groups[g]->atom(1)[k];
       PickAddWater();
     }},
    // The second residue of the first run of three, with the topologies and
    // terminal groups of an energy already in place.
    {"Delete",
     [] {
       Energy(0);
       const int g = ChainStartWithRun(gLayer[0], 3) + 1;
       for (auto& group : gLayer[0].groups) group->flags &= ~kGroupSelected;
       gLayer[0].groups[g]->flags |= kGroupSelected;
       DeleteSelectedGroups(0);
     }},
};

struct Entry {
  const char* file;
  const char* why;
};

const Entry kEntries[] = {
    {"../examples/1tii_gaps.pdb", "crystal, two chains with gaps, no OXT record, a disulfide across the chains"},
    {"../examples/2beg_chain_a.pdb", "NMR model with every hydrogen"},
    {"../examples/1lcd_fragment.pdb", "DNA duplex ends before a protein chain"},
};

// The rows of the report and its total.
void ReadReport(const std::string& path, double& rows, double& total) {
  std::ifstream in(path);
  std::string line;
  rows = 0;
  total = NAN;
  while (std::getline(in, line)) {
    const size_t e = line.find("// E=");
    if (e == std::string::npos) continue;
    const double value = std::atof(line.c_str() + e + 5);
    if (line.rfind("KJ/mol", 0) == 0) total = value;
    else if (line.rfind("// ", 0) != 0) rows += value;
  }
}

// The program as the tests start it for each entry, in a sandbox
// folder of the test: the services of every library, no undo, the force
// field freed, the files the program shows (energy reports, error lists)
// collected in ShownReports().
class FreshPrograms {
 public:
  explicit FreshPrograms(const std::string& name)
      : sandbox_(MakeSandbox(name + "_" + std::to_string(::getpid()))), open_(gServices.OpenTextWindow) {
    gServices.OpenTextWindow = [](const std::string& path) {
      ShownReports().push_back(path);
      return 0;
    };
    if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  }
  ~FreshPrograms() {
    FreeForceField();
    gServices.OpenTextWindow = open_;
    gTempDir.clear();
    if (!::testing::Test::HasFailure()) RemoveSandbox(sandbox_);
  }
  FreshPrograms(const FreshPrograms&) = delete;
  FreshPrograms& operator=(const FreshPrograms&) = delete;

  // The program started afresh with the shared structure `file` in layer 0,
  // no index kept aside.
  void Load(const char* file) {
    ResetProgramState();
    InstallAnalysisServices();
    InstallBuildServices();
    ClearUndo();
    FreeForceField();
    gChargeSet = 0;
    gTempDir = sandbox_;
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    ShownReports().clear();
    ASSERT_EQ(LoadSharedStructure(file), 1);
    gCenterLayer = -1;
    gPanelAnchorRow = -1;
    ExpectReferencesHold("as loaded");
  }
  const std::string& sandbox() const { return sandbox_; }

 private:
  std::string sandbox_;
  decltype(gServices.OpenTextWindow) open_;
};

// Loads the file at path into layer 1 and expects its energy to be
// `energy` (that of layer 0 with its coordinates as the file holds them);
// layer 1 is closed again. Loading forgets the undo.
void ExpectTheFilesEnergy(const std::string& path, double energy) {
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  const double fresh = Energy(1);
  EXPECT_NEAR(energy, fresh, 1e-3 * std::fabs(fresh) + 1.0) << "the saved model loaded afresh has another energy";
  CloseLayer(1);
}

// Saves layer 0 to `name` in the sandbox and expects the energy of the file.
void ExpectTheSavedModelsEnergy(const FreshPrograms& programs, const std::string& name, double energy) {
  const std::string path = programs.sandbox() + "/" + name;
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  ExpectTheFilesEnergy(path, energy);
}

// The next energy of layer 0, its coordinates as its file will hold them,
// after which the references hold, and which is that of the model saved to
// `name` and loaded afresh.
void ExpectTheNextEnergyIsTheSavedModels(const FreshPrograms& programs, const std::string& name) {
  RoundAsTheFileHoldsIt(0);
  const double energy = Energy(0);
  ExpectReferencesHold("after the energy");
  ExpectTheSavedModelsEnergy(programs, name, energy);
}

class GroupReferences : public ::testing::TestWithParam<std::tuple<Command, Entry>> {};

TEST_P(GroupReferences, HoldAfterTheCommandAndTheEnergyIsTheSavedModels) {
  const Command& command = std::get<0>(GetParam());
  const Entry& entry = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(command.what) + " on " + entry.file + " (" + entry.why + ")");
  FreshPrograms programs("references");
  ASSERT_NO_FATAL_FAILURE(programs.Load(entry.file));
  gCurrentLayer = 0;
  LayerRecord& L = gLayer[0];

  // What the command must carry along: the view centred on the last group
  // (the Control Panel's bold row) and that row the panel's anchor, a label
  // between the last residue's N and the first residue's CA.
  const int last = L.groupCount() - 1, first = ChainStartWithRun(L, 1);
  gCenterLayer = 0;
  gCenterGroup = gPanelAnchorRow = last;
  gCenterAtom = 0;
  int lastResidue = last;
  while (lastResidue > 0 && !IsResidue(*L.groups[lastResidue])) --lastResidue;
  DistanceLabel label;
  label.group1 = static_cast<uint32_t>(lastResidue);
  label.group2 = static_cast<uint32_t>(first);
  label.atom1 = 0;
  label.atom2 = 1;
  const double* p = L.groups[lastResidue]->atom(0);
  const double* q = L.groups[first]->atom(1);
  label.distance = static_cast<float>(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                                (p[2] - q[2]) * (p[2] - q[2])));
  L.labels.push_back(label);
  ExpectReferencesHold("as loaded");

  command.run();
  ASSERT_FALSE(HasFatalFailure());
  ExpectReferencesHold("after the command");
  // A terminal group is shown and written under its residue's number.
  for (int g = 0; g < L.groupCount(); ++g) {
    const uint32_t f = L.groups[g]->flags;
    const int residue = (f & kGroupOXT) ? g - 1 : (f & kGroupHHT) ? g + 1 : g;
    if (residue < 0 || residue >= L.groupCount()) continue;
    EXPECT_STREQ(L.groups[g]->resNumText, L.groups[residue]->resNumText) << "group " << g;
  }
  EXPECT_EQ(L.labels.size(), 1u) << "the label went";

  ShownReports().clear();
  const double energy = Energy(0);
  ExpectReferencesHold("after its energy");
  // The report, after the error list of the groups without topology.
  ASSERT_FALSE(ShownReports().empty());
  double rows = 0, total = 0;
  ReadReport(ShownReports().back(), rows, total);
  EXPECT_NEAR(total, energy, 0.01);
  EXPECT_NEAR(rows, total, 1e-4 * std::fabs(total) + 0.05) << "the report's rows do not add up to its total";

  ExpectTheSavedModelsEnergy(programs, "saved.pdb", energy);
}

// The middle of each entry's longest run of residues (up to eight) moved
// 2.5 A along x by Apply Transformation: the links at the ends of the
// moved residues, which the model keeps, stretch the force field's bond
// terms and pairs across them, which still name what they named. The
// references hold after the energy, and the saved model, whose file
// records the links, has its energy.
TEST(GroupReferences, LinksStretchedByAMoveNameWhatTheyNamed) {
  FreshPrograms programs("references_stretched");
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(std::string(entry.file) + " (" + entry.why + ")");
    ASSERT_NO_FATAL_FAILURE(programs.Load(entry.file));
    gCurrentLayer = 0;
    int length = 8, first = -1;
    while (length > 3 && (first = ChainStartWithRun(gLayer[0], length)) < 0) --length;
    ASSERT_GE(first, 0);
    SelectWhere(gLayer[0], [&](const GroupRecord& g) {
      for (int k = first + 1; k < first + length - 1; ++k)
        if (&g == gLayer[0].groups[k].get()) return true;
      return false;
    });
    gTransformMatrix = TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2.5, 0, 0});
    gTransformReverse = 0;
    gTransformAllLayers = 0;
    ApplyTransformationWithUndo();
    double farthest = 0;
    for (int k = first; k + 1 < first + length; ++k)
      farthest = std::max(farthest,
                          Distance(Point3(gLayer[0].groups[k]->atom(2)), Point3(gLayer[0].groups[k + 1]->atom(0))));
    ASSERT_GT(farthest, 2.6) << "no link stretched beyond a bond term's reach";
    ExpectTheNextEnergyIsTheSavedModels(programs, "stretched.pdb");
  }
}

// A click after an energy preparation gives the loop the same line gives on
// the entry loaded afresh. The search runs on the entry as loaded; the first
// click's energy, or the preparation after it, inserts the terminal groups
// (the HHT and OXT groups of the chains before the range, its own chain's
// HHT): the list still names its range by the search's indices, and the
// range kept as it stood before the search follows the inserted groups, so
// the click starts from that range and not from what the click before left
// there (its secondary structure, assigned again as the Ramachandran plot
// does, by which the rotamers are chosen).
TEST(GroupReferences, ALoopLineClickedAfterAnEnergyPreparationGivesItsLoop) {
  struct Row {
    const char* file;
    char chain;
    int first, last;  // the anchors' residue numbers
    int line;         // the line clicked after the first line and the preparation
  } rows[] = {
      {"../examples/1lcd_fragment.pdb", 'A', 3, 7, 1},  // after the DNA chains and its own chain's HHT
      {"../examples/2beg_chain_a.pdb", 'A', 18, 22, 1},  // after its own chain's HHT
      {"../examples/1a0q.pdb", 'H', 137, 143, 1},        // the second chain, Cys H140 bonded to H195
  };
  const std::string sandbox = MakeSandbox(std::string("references_loop_") + std::to_string(::getpid()));
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + r.chain + std::to_string(r.first) + "-" + std::to_string(r.last));
    // The heavy atoms of the range and its anchors after a click on line k,
    // after the search on the entry loaded afresh and, with prepare, a click
    // on line 0 and the energy preparation.
    auto loopAfter = [&](int k, bool prepare, std::vector<double>& atoms) {
      ResetProgramState();
      InstallAnalysisServices();
      InstallBuildServices();
      ClearUndo();
      FreeForceField();
      if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
      gTempDir = sandbox;
      gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
      ASSERT_EQ(LoadSharedStructure(r.file), 1);
      const LayerRecord& L = gLayer[0];
      const int a = ResidueGroup(L, r.chain, r.first), b = ResidueGroup(L, r.chain, r.last);
      ASSERT_TRUE(a >= 0 && b > a);
      ASSERT_EQ(BuildLoopsByPhiPsi(0, a, b - a), 0);
      ASSERT_GE(gLoopsFound, 2) << "the list is too short to show it";
      const std::string list = gPath;
      if (prepare) {
        const int before = L.groupCount();
        ASSERT_NE(ClickLoopLine(list, 0), "");
        // The Ramachandran plot assigns the secondary structure again after
        // the change, by which the rotamers of the next click are chosen.
        AssignSecondaryStructure(0);
        ASSERT_EQ(PrepareEnergy(0), 0);
        ASSERT_GT(L.groupCount(), before) << "no terminal group was inserted";
        ASSERT_GT(gLoopStart, a) << "no group came before the range";
        ExpectReferencesHold("after the preparation");
      }
      const int groupsBefore = L.groupCount();
      ASSERT_NE(ClickLoopLine(list, k), "");
      if (!prepare) {
        // The click's own energy prepared the layer, inserting its terminal
        // groups before the range: the junction angles it wrote into the
        // line are those of the range where it stands now.
        ASSERT_GT(L.groupCount(), groupsBefore) << "the click inserted no terminal group";
        std::ifstream in(list, std::ios::binary);
        std::string line;
        for (int n = 0; n <= LoopHeaderLineCount(3) + k && std::getline(in, line);) ++n;
        const size_t bang = line.find('!');
        ASSERT_TRUE(bang != std::string::npos && bang >= 17) << line;
        const double written1 = std::atof(line.substr(bang - 17, 8).c_str());
        const double written2 = std::atof(line.substr(bang - 8, 8).c_str());
        const GroupRecord& lastG = *L.groups[gLoopStart + gLoopLength - 1];
        const GroupRecord& anchor = *L.groups[gLoopStart + gLoopLength];
        auto angle = [](const double* a, const double* b, const double* c) {
          double u[3], v[3], uv = 0, uu = 0, vv = 0;
          for (int i = 0; i < 3; ++i) u[i] = a[i] - b[i], v[i] = c[i] - b[i];
          for (int i = 0; i < 3; ++i) uv += u[i] * v[i], uu += u[i] * u[i], vv += v[i] * v[i];
          return std::acos(uv / std::sqrt(uu * vv)) * 180 / M_PI;
        };
        constexpr int kN = 0, kCA = 1, kC = 2;
        EXPECT_NEAR(written1, angle(lastG.atom(kCA), lastG.atom(kC), anchor.atom(kN)) - 116.6, 0.01) << line;
        EXPECT_NEAR(written2, angle(lastG.atom(kC), anchor.atom(kN), anchor.atom(kCA)) - 121.9, 0.01) << line;
      }
      atoms.clear();
      for (int g = gLoopStart; g <= gLoopStart + gLoopLength; ++g)
        for (int u = 0; u < L.groups[g]->atomCount; ++u)
          if (L.atomInfos[g][u].element != kElementH) atoms.insert(atoms.end(), L.groups[g]->atom(u), L.groups[g]->atom(u) + 3);
      FreeForceField();
    };
    std::vector<double> fresh, prepared;
    loopAfter(r.line, false, fresh);
    ASSERT_FALSE(HasFatalFailure());
    loopAfter(r.line, true, prepared);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(prepared.size(), fresh.size());
    double worst = 0;
    for (size_t v = 0; v < fresh.size(); ++v) worst = std::max(worst, std::fabs(prepared[v] - fresh[v]));
    EXPECT_LT(worst, 1e-6) << "the click after the preparation gives another loop";
  }
  gTempDir.clear();
  if (!HasFailure()) RemoveSandbox(sandbox);
}

// A sort of a loop list scores the lines it has no scores for by building
// each (their clicks), then gives the model back as the user left it
// (LoopModelState, as the list's sort does). Whatever the candidates built
// meanwhile (the topologies and pair lists of a disulfide one of them made
// or broke, a zinc-bound cysteine moved off its zinc), the tables of the
// model given back hold for it: the reference check stays silent after
// every step, and the next energy is that of the model saved and loaded
// afresh. On a fresh list, and after two lines were clicked (the first,
// then the one closing nearest a peptide bond, whose model the sort gives
// back), on ranges around a cysteine bonded to one outside the range and
// around a zinc-bound cysteine; the entry's energy computed before the
// search, as a modeller starts.
TEST(GroupReferences, ALoopListSortLeavesTheTablesOfTheModelItGivesBack) {
  struct Row {
    const char* file;
    char chain;
    int first, last;  // the anchors' residue numbers
    const char* why;
  } rows[] = {
      {"../examples/1a0q.pdb", 'H', 137, 143, "Cys H140 bonded to H195"},
      {"pept.pdb", 'E', 1, 7, "from the chain's first residue, Cys E2 bonded to E12"},
      {"../faults/zinc_knuckle.pdb", 'A', 59, 63, "Cys A60 bound to a zinc with Cys A64"},
  };
  FreshPrograms programs("references_sort");
  for (const Row& r : rows)
    for (const bool clicked : {false, true}) {
      SCOPED_TRACE(std::string(clicked ? "two lines clicked, then a sort" : "a sort of a fresh list") + " on " +
                   r.file + " " + r.chain + std::to_string(r.first) + "-" + std::to_string(r.last) + " (" + r.why +
                   ")");
      ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
      const LayerRecord& L = gLayer[0];
      Energy(0);
      ExpectReferencesHold("after the first energy");
      const int a = ResidueGroup(L, r.chain, r.first), b = ResidueGroup(L, r.chain, r.last);
      ASSERT_TRUE(a >= 0 && b > a);
      ASSERT_EQ(BuildLoopsByPhiPsi(0, a, b - a), 0);
      ExpectReferencesHold("after the search");
      const std::string list = gPath;
      if (clicked) {
        const std::vector<double> closures = LoopClosures(list);
        ASSERT_GE(closures.size(), 2u);
        const int nearest = static_cast<int>(std::min_element(closures.begin() + 1, closures.end()) - closures.begin());
        for (int k : {0, nearest}) {
          ASSERT_NE(ClickLoopLine(list, k), "");
          ExpectReferencesHold("after a click on line " + std::to_string(k));
        }
      }
      LoopModelState before;
      ASSERT_TRUE(before.Take(0));
      for (int k = 0; k < gLoopsFound; ++k) ASSERT_NE(ClickLoopLine(list, k), "");
      ASSERT_TRUE(before.Restore()) << "the sort could not give the model back";
      ExpectReferencesHold("after the sort");
      ExpectTheNextEnergyIsTheSavedModels(programs, "sorted.pdb");
    }
}

// Starts the Torsion tool on group g and turns its angle chi to `to`
// (degrees) in steps of at most 10 degrees, as a held button gives them.
void TurnSideChain(int g, int chi, double to) {
  PickTorsion();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(g), 4};
  PickTorsion();
  ASSERT_TRUE(gTorsionActive);
  for (int step = 0; step < 36; ++step) {
    const double left = std::remainder(CurrentTorsionValue(chi) - to, 360.0);
    if (std::fabs(left) < 1e-6) break;
    ASSERT_TRUE(StepTorsion(chi, -std::clamp(left, -10.0, 10.0)));
  }
  ASSERT_NEAR(std::remainder(CurrentTorsionValue(chi) - to, 360.0), 0, 1e-6);
}

// A side-chain torsion turned with the toolbar's steps, then accepted or
// discarded, on a zinc knuckle whose energy and H-bonds (from its
// hydrogens) were computed first: the turns move atoms the force field's
// pair lists and hydrogen slots were made for, and Accept exchanges the
// names of ring atoms turned past the convention (the H-bond and clash
// records the last step found name them). The reference check stays
// silent after every step, the H-bond table searched again as the idle
// service does before it is shown holds for the model, and the next energy
// is that of the model saved and loaded afresh.
TEST(GroupReferences, ATurnedSideChainAcceptedOrDiscardedLeavesTheTablesOfTheModel) {
  struct Row {
    int number, chi;
    double to;  // the angle the steps turn it to (degrees)
    const char* why;
  } rows[] = {
      {54, 2, 150, "Phe A54: its ring atoms exchange names at Accept"},
      {61, 1, 60, "Lys A61: the NZ hydrogens of the force field stay behind"},
      {60, 1, 60, "Cys A60 turned off its zinc"},
  };
  FreshPrograms programs("references_torsion");
  for (const Row& r : rows)
    for (const bool accept : {true, false}) {
      SCOPED_TRACE(std::string(r.why) + (accept ? ", accepted" : ", discarded"));
      ASSERT_NO_FATAL_FAILURE(programs.Load("../faults/zinc_knuckle.pdb"));
      LayerRecord& L = gLayer[0];
      Energy(0);
      ASSERT_GT(ComputeLayerHBonds(0), 0);
      ExpectReferencesHold("after the energy and the H-bonds");
      int g = -1;
      for (int k = 0; k < L.groupCount(); ++k)
        if (std::atoi(L.groups[k]->resNumText) == r.number && IsResidue(*L.groups[k])) g = k;
      ASSERT_GE(g, 0);
      ASSERT_NO_FATAL_FAILURE(TurnSideChain(g, r.chi, r.to));
      ExpectReferencesHold("after the steps");
      if (accept) AcceptTorsionEdit();
      else DiscardTorsionEdit();
      ASSERT_FALSE(gTorsionActive);
      ExpectReferencesHold(accept ? "after Accept" : "after Discard");
      RenewHBondTable(0);
      EXPECT_TRUE(HBondsCurrent(L));
      ExpectReferencesHold("after the H-bonds were searched again");
      ExpectTheNextEnergyIsTheSavedModels(programs, "turned.pdb");
    }
}

// One end of an H-bond record as the user picks it: an atom of residue
// `number` of chain A by its name, or that residue's hydrogen of the
// layer's hydrogen table by its name.
struct HBondEnd {
  int number;
  const char* name;
  bool hydrogen;
};

// The group of the end's residue and the index of its atom (or of its
// hydrogen's entry); -1 when gone.
std::pair<int, long> EndNow(const LayerRecord& L, const HBondEnd& e) {
  const int g = ResidueGroup(L, 'A', e.number);
  if (g < 0) return {-1, -1};
  const std::string_view name = TrimmedAtomName(e.name);
  if (e.hydrogen) {
    for (size_t k = 0; k < L.polarHydrogens.size(); ++k)
      if (L.polarHydrogens[k].group == static_cast<uint32_t>(g) && TrimmedAtomName(L.polarHydrogens[k].name) == name)
        return {g, static_cast<long>(k)};
    return {g, -1};
  }
  for (size_t a = 0; a < L.atomInfos[g].size(); ++a)
    if (TrimmedAtomName(L.atomInfos[g][a].name) == name) return {g, static_cast<long>(a)};
  return {g, -1};
}

const double* EndPoint(const LayerRecord& L, const HBondEnd& e) {
  const auto [g, i] = EndNow(L, e);
  if (g < 0 || i < 0) return nullptr;
  return e.hydrogen ? L.polarHydrogens[static_cast<size_t>(i)].coords : L.groups[g]->atom(static_cast<int>(i));
}

HBondPick PickOf(const LayerRecord& L, const HBondEnd& e) {
  const auto [g, i] = EndNow(L, e);
  HBondPick pick{0, static_cast<uint32_t>(g), e.hydrogen ? kPolarHydrogenAtom : static_cast<uint32_t>(i), {0, 0, 0}};
  std::copy(EndPoint(L, e), EndPoint(L, e) + 3, pick.point);
  return pick;
}

// The H-bond record of the table joining the two ends as they stand now
// (a hydrogen first), nullptr when the table has none.
const HBondRecord* RecordJoining(const LayerRecord& L, const HBondEnd& a, const HBondEnd& b) {
  const auto [ga, ia] = EndNow(L, a);
  const auto [gb, ib] = EndNow(L, b);
  if (ia < 0 || ib < 0) return nullptr;
  auto is = [](uint32_t group, uint32_t atom, int g, long i) {
    return group == static_cast<uint32_t>(g) && atom == static_cast<uint32_t>(i);
  };
  for (const HBondRecord& r : L.hbonds) {
    if (r.color == gColorIndices[kColorClash] || (r.viaHydrogen != 0) != a.hydrogen) continue;
    if ((is(r.group1, r.atom1, ga, ia) && is(r.group2, r.atom2, gb, ib)) ||
        (!a.hydrogen && is(r.group1, r.atom1, gb, ib) && is(r.group2, r.atom2, ga, ia)))
      return &r;
  }
  return nullptr;
}

double EndDistance(const LayerRecord& L, const HBondEnd& a, const HBondEnd& b) {
  const double *p = EndPoint(L, a), *q = EndPoint(L, b);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// A contact the search does not find, added by hand (Gly35 N, or its H, to
// Ile30 O, beyond the search's distance), and a record the search finds,
// removed by hand (Arg42 N, or its H, to Val70 O), then an edit and the
// table's renewal; what becomes of the added record, and its colour.
enum class HandOutcome { kKept, kGone, kForgotten };
struct HandHBondEdits {
  const char* what;
  const char* file;
  HBondEnd added[2], removed[2];
  void (*edit)();
  int color;
  HandOutcome outcome = HandOutcome::kKept;
};

void ExpectHandHBondEditsThrough(FreshPrograms& programs, const HandHBondEdits& r) {
  ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
  LayerRecord& L = gLayer[0];
  ASSERT_GT(ComputeLayerHBonds(0), 0);
  ASSERT_EQ(RecordJoining(L, r.added[0], r.added[1]), nullptr) << "the search finds the contact added by hand";
  ASSERT_NE(RecordJoining(L, r.removed[0], r.removed[1]), nullptr) << "the search misses the record removed";
  ASSERT_EQ(AddHBondBetweenPicks(PickOf(L, r.added[0]), PickOf(L, r.added[1])), 0);
  ASSERT_EQ(RemoveHBondBetweenPicks(PickOf(L, r.removed[0]), PickOf(L, r.removed[1])), 0);
  const int before = L.hbondCount();

  ASSERT_NO_FATAL_FAILURE(r.edit());
  ExpectReferencesHold("after the edit");
  // As the idle service does before the table is shown.
  RenewHBondTable(0);
  ASSERT_TRUE(HBondsCurrent(L));
  ExpectReferencesHold("after the renewal");
  EXPECT_GT(L.hbondCount(), before / 2) << "the renewal lost the records found";
  const HBondRecord* added = RecordJoining(L, r.added[0], r.added[1]);
  const HBondRecord* removed = RecordJoining(L, r.removed[0], r.removed[1]);
  if (r.outcome == HandOutcome::kForgotten) {
    EXPECT_EQ(added, nullptr) << "the record added by hand outlived the search";
    EXPECT_NE(removed, nullptr) << "the record removed by hand is not found again";
    return;
  }
  EXPECT_EQ(removed, nullptr) << "the record removed by hand came back";
  if (r.outcome == HandOutcome::kGone) {
    for (const HBondRecord& k : L.hbonds) EXPECT_FALSE(k.byHand) << "a record added by hand outlived its atom";
    return;
  }
  ASSERT_NE(added, nullptr) << "the record added by hand went";
  EXPECT_NEAR(added->distance, EndDistance(L, r.added[0], r.added[1]), 1e-9);
  EXPECT_EQ(added->color, gColorIndices[r.color]);
}

// The user's own edits of a layer's H-bond table last through the table's
// renewal after an edit, as the idle service makes it before the table is
// shown: the record added stays, measured and coloured as its atoms stand,
// until an atom it names is gone, and the one removed stays out, whatever
// the edit renumbered: the groups (a terminal group inserted before them)
// or the hydrogen table (Add Hydrogens: the N-terminal group takes Met1's
// H2 and H3 out of it). The reference check stays silent. The user's own
// search forgets both edits.
TEST(GroupReferences, HBondsAddedOrRemovedByHandLastThroughTheTablesRenewal) {
  static constexpr HBondEnd kGly35N{35, "N", false}, kGly35H{35, "H", true}, kIle30O{30, "O", false};
  static constexpr HBondEnd kArg42N{42, "N", false}, kArg42H{42, "H", true}, kVal70O{70, "O", false};
  static constexpr HBondEnd kGlu34CA{34, "CA", false}, kMet1H2{1, "H2", true}, kVal17O{17, "O", false};
  // Build > Add Hydrogens, as its menu row does it.
  constexpr auto AddHydrogens = [] {
    BuildHydrogenTable(0);
    MarkLayerChanged(0);
  };
  const HandHBondEdits rows[] = {
      {"a residue mutated elsewhere (Glu16 to Ala)", "1ubq.pdb", {kGly35N, kIle30O}, {kArg42N, kVal70O},
       [] { MutateAndAccept(0, ResidueGroup(gLayer[0], 'A', 16), 'A'); }, kColorWeakHBond},
      {"a side chain turned elsewhere and accepted (Lys63 chi1)", "1ubq.pdb", {kGly35N, kIle30O},
       {kArg42N, kVal70O},
       [] {
         TurnSideChain(ResidueGroup(gLayer[0], 'A', 63), 1, 60);
         AcceptTorsionEdit();
       },
       kColorWeakHBond},
      // A C-H...O contact, which the search never finds, from 3.67 A.
      {"the added record's O moved to 3.0 A from its CA, as a command moves atoms", "1ubq.pdb",
       {kGlu34CA, kIle30O}, {kArg42N, kVal70O},
       [] {
         LayerRecord& L = gLayer[0];
         const auto [g, i] = EndNow(L, kIle30O);
         double* o = L.groups[g]->atom(static_cast<int>(i));
         const double* ca = EndPoint(L, kGlu34CA);
         const double scale = 3.0 / EndDistance(L, kGlu34CA, kIle30O);
         for (int k = 0; k < 3; ++k) o[k] = ca[k] + (o[k] - ca[k]) * scale;
         CountModelEdit(0);
       },
       kColorStrongHBond},
      {"Add Hydrogens, the N-terminal group taking two entries of the hydrogen table before them",
       "1ubq_gmx.pdb", {kGly35H, kIle30O}, {kArg42H, kVal70O},
       AddHydrogens, kColorWeakHBond},
      {"Add Hydrogens, the N-terminal group taking the hydrogen the added record starts at", "1ubq_gmx.pdb",
       {kMet1H2, kVal17O}, {kArg42H, kVal70O}, AddHydrogens, kColorWeakHBond, HandOutcome::kGone},
      {"the energy preparation inserting the terminal groups before them", "1ubq.pdb", {kGly35N, kIle30O},
       {kArg42N, kVal70O}, [] { Energy(0); }, kColorWeakHBond},
      {"the energy preparation on polar hydrogens, its N-terminal group taking two of them", "1ubq_gmx.pdb",
       {kGly35H, kIle30O}, {kArg42H, kVal70O}, [] { Energy(0); }, kColorWeakHBond},
      {"the user's own search (Tools > Compute H-bonds)", "1ubq.pdb", {kGly35N, kIle30O}, {kArg42N, kVal70O},
       [] { ComputeLayerHBonds(0); }, kColorWeakHBond, HandOutcome::kForgotten},
  };
  FreshPrograms programs("references_hand_hbonds");
  for (const HandHBondEdits& r : rows) {
    SCOPED_TRACE(std::string(r.what) + " on " + r.file);
    ExpectHandHBondEditsThrough(programs, r);
  }
}

// Select All, Energy Minimisation, then Compute Energy: the minimisation
// moves the force field's hydrogens with the rest, and keeps them, in the
// layer's hydrogen table on a layer that had none, so that the energy it
// reports, the next energy and the energy of the saved model loaded afresh
// are one (the last up to the rounding of the file's coordinates). Each
// run of the minimiser prepares the layer again: the second of two runs
// starts from the hydrogens the first one left.
TEST(GroupReferences, AMinimisationsEnergyIsThatOfTheModelItLeaves) {
  const Entry rows[] = {
      {"1ubq.pdb", "crystal without hydrogens"},
      {"../examples/1tii_gaps.pdb", "crystal without hydrogens, chains with gaps, a disulfide across them"},
      {"../faults/zinc_knuckle.pdb", "NMR model with every hydrogen, zinc-bound cysteines"},
  };
  FreshPrograms programs("references_minimisation");
  for (const Entry& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " (" + r.why + ")");
    ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
    LayerRecord& L = gLayer[0];
    for (auto& g : L.groups) g->flags |= kGroupSelected;
    gMinimizeTerms = gEnergyTerms & ~kTermReport;
    gMinimizeRestraint = 0;
    gStopOnForce = gStopOnDeltaE = 0;
    double minimised = 0;
    for (int run = 0; run < 2; ++run) minimised = MinimizeSteepestDescent(0, 5);
    ExpectReferencesHold("after the minimisation");
    const double next = Energy(0);
    EXPECT_NEAR(next, minimised, 1e-4 * std::fabs(minimised) + 0.05) << "the next energy is not the minimisation's";
    ExpectReferencesHold("after the energy");
    ExpectTheSavedModelsEnergy(programs, "minimised.pdb", next);
  }
}

// The terms of the report row of the N-terminal group before residue
// `number` of chain `chain` (bonds, angles, torsions, impropers, Lennard-Jones,
// electrostatics, restraint), empty when the report has
// no such row.
std::vector<double> TerminalGroupRow(const std::string& report, char chain, int number) {
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 12 || line.compare(1, 3, "HHT") != 0 || line[6] != chain || std::atoi(line.c_str() + 7) != number)
      continue;
    std::vector<double> terms;
    const char* p = line.c_str() + 11;
    for (char* end = nullptr;; p = end) {
      const double v = std::strtod(p, &end);
      if (end == p) break;
      terms.push_back(v);
    }
    return terms;
  }
  return {};
}

// The first energy report the program showed (a file named after its
// layer, ".E" and a number; error lists come before reports), "" when none.
std::string FirstShownReport() {
  for (const std::string& path : ShownReports()) {
    const size_t dot = path.rfind(".E");
    if (dot != std::string::npos && dot + 2 < path.size() &&
        path.find_first_not_of("0123456789", dot + 2) == std::string::npos)
      return path;
  }
  return "";
}

// Whether a file the program showed holds a line with every one of the
// words.
bool ShownLineWith(std::initializer_list<std::string> words) {
  for (const std::string& path : ShownReports()) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      bool all = true;
      for (const std::string& w : words) all = all && line.find(w) != std::string::npos;
      if (all) return true;
    }
  }
  return false;
}

// A chain that starts with a modified residue: a selenomethionine gets the
// N-terminal group of a methionine (its report row like any chain start's,
// a few kJ/mol of angles), the residue's own third hydrogen and the
// group's two written inside the residue, on its N, never twice; a
// pyroglutamate, whose N closes its ring, gets none and a note in the
// error list. A chain that ends with one has its OXT written inside it,
// once. With and without hydrogens in the file, after Compute Energy
// and after Add Hydrogens; the saved model, read by gemmi, has every
// hydrogen inside its residue and on a heavy atom of it, and loaded afresh
// and prepared again it has the same hydrogens and energy.
TEST(GroupReferences, AChainStartingWithAModifiedResidueHasItsTerminalHydrogensInsideIt) {
  ASSERT_TRUE(HaveGemmi());
  struct Row {
    const char* file;
    const char* start;  // the first residue, name:hydrogens on its N once prepared
    bool terminalGroup;
    const char* why;
  } rows[] = {
      {"1A8O.pdb", "MSE:3", true, "selenomethionine, no hydrogens"},
      {"../faults/mse_start_h.pdb", "MSE:3", true, "selenomethionine with its H1 H2 H3"},
      {"../faults/pca_start.pdb", "PCA:0", false, "pyroglutamate, no hydrogens"},
      {"../faults/pca_start_h.pdb", "PCA:1", false, "pyroglutamate with the H of its lactam N"},
      {"../faults/mse_end.pdb", "GLU:3", true, "a glutamate, and a selenomethionine at the chain's end: its OXT"},
  };
  FreshPrograms programs("references_starts");
  for (const Row& r : rows)
    for (const bool addHydrogens : {false, true}) {
      SCOPED_TRACE(std::string(r.file) + " (" + r.why + ")" + (addHydrogens ? ", Add Hydrogens first" : ""));
      ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
      const GroupRecord& first = *gLayer[0].groups[0];
      const char chain = first.chain;
      const int number = std::atoi(first.resNumText);
      const std::string name(first.resName, 3);
      if (addHydrogens) BuildHydrogenTable(0);
      Energy(0);
      ExpectReferencesHold("after the energy");
      ASSERT_FALSE(ShownReports().empty());
      const std::vector<double> row = TerminalGroupRow(ShownReports().back(), chain, number);
      const std::string residue = name + " " + chain + " " + std::to_string(number);
      if (r.terminalGroup) {
        // A chain start's group: a few kJ/mol of bonds and angles (a
        // methionine's 9.2 on 1ubq), its charges' electrostatics.
        ASSERT_EQ(row.size(), 7u) << "no N-terminal group";
        EXPECT_LT(std::fabs(row[0]), 10.0) << "its bonds";
        EXPECT_LT(std::fabs(row[1]), 30.0) << "its angles";
        EXPECT_NE(row[5], 0.0) << "a group without topology";
        EXPECT_FALSE(ShownLineWith({residue, "N-terminal"}));
      } else {
        EXPECT_TRUE(row.empty()) << "an N-terminal group on a ring's N";
        EXPECT_TRUE(ShownLineWith({residue, "N-terminal"})) << "no note";
      }

      std::string saved[2];
      double energies[2] = {0, 0};
      for (int pass = 0; pass < 2; ++pass) {
        saved[pass] = programs.sandbox() + "/start" + std::to_string(pass) + ".pdb";
        ASSERT_EQ(SaveLayerFile(pass, saved[pass], true), 0);
        const std::string out = RunScript("gemmi_hydrogen_carriers.py", {saved[pass]});
        EXPECT_EQ(out.substr(0, out.find('|', out.find('|', out.find('|') + 1) + 1)), "0|0|0")
            << "pass " << pass << " (residues read twice|stray hydrogens|atoms on atoms): " << out;
        EXPECT_EQ(out.substr(out.rfind('|') + 1, std::strlen(r.start)), r.start) << "pass " << pass << ": " << out;
        if (pass == 1) break;
        RoundAsTheFileHoldsIt(0);
        energies[0] = Energy(0);
        gModelsToLoad = 1;
        ASSERT_EQ(LoadStructureFile(saved[0], nullptr), 1);
        energies[1] = Energy(1);
        ExpectReferencesHold("after the energy of the saved model");
      }
      EXPECT_NEAR(energies[0], energies[1], 1e-3 * std::fabs(energies[1]) + 1.0)
          << "the saved model loaded afresh has another energy";
      CloseLayer(1);
    }
}

// The hydrogens on the N of residue g, wherever the layer keeps them: the
// atoms of an N-terminal group before it, the table's entries on its N, and
// its own hydrogen atoms (a modified residue's) within a bond of the N. A
// modified residue's hydrogen, kept both among its atoms and in the table,
// counts once.
std::vector<Point3> HydrogensOnN(const LayerRecord& L, int g) {
  std::vector<Point3> out;
  const GroupRecord& G = *L.groups[g];
  const Point3 n(G.atom(0));
  auto take = [&](const double* p) {
    const Point3 h(p);
    if (IsUnplaced(h.x) || Distance(h, n) < 0.5 || Distance(h, n) > 1.3) return;
    for (const Point3& o : out)
      if (Distance(o, h) < 0.01) return;
    out.push_back(h);
  };
  if (g > 0 && (L.groups[g - 1]->flags & kGroupHHT))
    for (int a = 0; a < L.groups[g - 1]->atomCount; ++a) take(L.groups[g - 1]->atom(a));
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group == static_cast<uint32_t>(g) && h.atom == 0) take(h.coords);
  for (int a = 1; a < G.atomCount; ++a)
    if (L.atomInfos[g][a].element == kElementH) take(G.atom(a));
  return out;
}

// Add Residue before a chain's first residue, as it was loaded, after
// Compute Energy (its N-terminal group in place) and after Add Hydrogens:
// the new residue's N gets the three hydrogens of an N-terminus, staggered
// (the terminal group's two and its own), the N that joins it keeps one, on
// its side of the new peptide bond; the report's row of the terminal group
// is a chain start's, and the energy is that of the saved model loaded
// afresh. On entries with and without hydrogens, starting with an amino
// acid and with a selenomethionine.
TEST(GroupReferences, AResidueAddedBeforeAChainStartTakesItsTerminalHydrogens) {
  const Entry rows[] = {
      {"../faults/zinc_knuckle.pdb", "NMR model with every hydrogen, Phe A54 first"},
      {"1ubq.pdb", "crystal without hydrogens, Met A1 first"},
      {"1A8O.pdb", "crystal without hydrogens, selenomethionine A151 first"},
      {"../faults/mse_start_h.pdb", "selenomethionine with its H1 H2 H3 first"},
  };
  enum Before { kAsLoaded, kEnergy, kAddHydrogens };
  FreshPrograms programs("references_prepend");
  for (const Entry& r : rows)
    for (const Before before : {kAsLoaded, kEnergy, kAddHydrogens}) {
      SCOPED_TRACE(std::string(r.file) + " (" + r.why + "), " +
                   (before == kAsLoaded ? "as loaded" : before == kEnergy ? "after an energy" : "after Add Hydrogens"));
      ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
      const LayerRecord& L = gLayer[0];
      if (before == kEnergy) Energy(0);
      if (before == kAddHydrogens) BuildHydrogenTable(0);
      int first = ChainStartWithRun(L, 1);
      ASSERT_GE(first, 0);
      const size_t hydrogensBefore = HydrogensOnN(L, first).size();
      AddResidueAt(first, 0);
      ExpectReferencesHold("after Add Residue");
      const int added = first, joined = first + 1;
      ASSERT_TRUE(IsResidue(*L.groups[added]) && IsResidue(*L.groups[joined]));
      ASSERT_TRUE(L.groups[joined]->flags & kGroupLinkedPrev);
      const std::vector<Point3> terminus = HydrogensOnN(L, added), amide = HydrogensOnN(L, joined);
      if (hydrogensBefore == 3) {
        ASSERT_EQ(terminus.size(), 3u) << "the new N-terminus";
        for (size_t a = 0; a < 3; ++a)
          for (size_t b = a + 1; b < 3; ++b)
            EXPECT_GT(Distance(terminus[a], terminus[b]), 1.5) << "two hydrogens of the new N-terminus on each other";
      }
      ASSERT_EQ(amide.size(), hydrogensBefore > 0 ? 1u : 0u) << "the N that joins the new residue";
      for (const Point3& h : amide)
        EXPECT_GT(Distance(h, Point3(L.groups[added]->atom(2))), 1.8) << "the amide hydrogen on the new residue's C";

      ShownReports().clear();
      ExpectTheNextEnergyIsTheSavedModels(programs, "prepended.pdb");
      const int start = ChainStartWithRun(L, 1);
      const std::vector<double> row =
          TerminalGroupRow(FirstShownReport(), L.groups[start]->chain, std::atoi(L.groups[start]->resNumText));
      ASSERT_EQ(row.size(), 7u) << "no N-terminal group";
      EXPECT_LT(std::fabs(row[1]), 30.0) << "the angles of the new N-terminal group";
    }
}

// The check itself: a group put in front of the others without the one
// path leaves the disulfide partners and the centring atom naming the
// group before the one they named, which the check reports; the same
// insertion through the path leaves nothing to report.
// The heavy atoms of every group of layer 0 as they stand, by the group's
// record (a group inserted later has none).
std::map<const GroupRecord*, std::vector<double>> HeavyAtomsNow() {
  std::map<const GroupRecord*, std::vector<double>> atoms;
  for (const auto& g : gLayer[0].groups)
    atoms[g.get()].assign(g->coords.begin(), g->coords.begin() + 3 * static_cast<std::ptrdiff_t>(g->atomCount));
  return atoms;
}

// The hydrogens of layer 0's table by group and name.
std::map<std::pair<const GroupRecord*, std::string>, Point3> HydrogensNow() {
  std::map<std::pair<const GroupRecord*, std::string>, Point3> hydrogens;
  const LayerRecord& L = gLayer[0];
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < static_cast<uint32_t>(L.groupCount()))
      hydrogens[{L.groups[h.group].get(), std::string(h.name, strnlen(h.name, 4))}] = Point3(h.coords);
  return hydrogens;
}

// Layer 0's table holds the hydrogens of `then`, by group and name, each
// within `tolerance` of where it stood then, and no other.
void ExpectHydrogensAt(const std::map<std::pair<const GroupRecord*, std::string>, Point3>& then, double tolerance,
                       const std::string& when) {
  const auto now = HydrogensNow();
  double worst = 0;
  std::string where;
  for (const auto& [key, p] : then) {
    const std::string name = std::string(key.first->resName, 3) + " " + key.first->chain + key.first->resNumText + " " +
                             key.second;
    const auto it = now.find(key);
    if (it == now.end()) {
      ADD_FAILURE() << when << ": " << name << " went";
      continue;
    }
    if (Distance(it->second, p) > worst) worst = Distance(it->second, p), where = name;
  }
  for (const auto& [key, p] : now)
    if (!then.count(key))
      ADD_FAILURE() << when << ": " << std::string(key.first->resName, 3) << " " << key.first->chain
                    << key.first->resNumText << " gained " << key.second;
  EXPECT_LE(worst, tolerance) << when << ": " << where << " is off by " << worst << " A";
}

// Every group that was there when `then` was taken holds its heavy atoms
// within `tolerance` of where they stood then.
void ExpectHeavyAtomsAt(const std::map<const GroupRecord*, std::vector<double>>& then, double tolerance,
                        const std::string& when) {
  double worst = 0;
  std::string where;
  for (int g = 0; g < gLayer[0].groupCount(); ++g) {
    const GroupRecord& G = *gLayer[0].groups[g];
    const auto it = then.find(&G);
    if (it == then.end()) continue;
    ASSERT_EQ(it->second.size(), 3 * static_cast<size_t>(G.atomCount)) << when;
    for (size_t i = 0; i < it->second.size(); ++i)
      if (!IsUnplaced(it->second[i]) && std::fabs(G.coords[i] - it->second[i]) > worst) {
        worst = std::fabs(G.coords[i] - it->second[i]);
        where = std::string(G.resName, 3) + " " + G.chain + G.resNumText;
      }
  }
  EXPECT_LE(worst, tolerance) << when << ": " << where << " is off by " << worst << " A";
}

// Each terminal group's atoms on their residue: an HHT group's hydrogens
// a bond from its residue's N, an OXT a bond from its residue's C.
void ExpectTerminalGroupsOnTheirResidues(const std::string& when) {
  const LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g) {
    const int residue = TerminalGroupResidue(L, g);
    if (residue < 0) continue;
    const GroupRecord& T = *L.groups[g];
    const bool hht = T.flags & kGroupHHT;
    const double* carrier = L.groups[residue]->atom(hht ? 0 : 2);
    for (int a = 0; a < T.atomCount; ++a) {
      const double* p = T.atom(a);
      if (IsUnplaced(p[0])) continue;
      const double d = std::sqrt((p[0] - carrier[0]) * (p[0] - carrier[0]) + (p[1] - carrier[1]) * (p[1] - carrier[1]) +
                                 (p[2] - carrier[2]) * (p[2] - carrier[2]));
      EXPECT_LT(d, hht ? 1.2 : 1.4) << when << ": atom " << a << " of the " << (hht ? "HHT" : "OXT")
                                    << " group of residue " << L.groups[residue]->chain
                                    << L.groups[residue]->resNumText << " stands " << d << " A from it";
    }
  }
}

// The first line of the file that starts with tag, without its blanks at
// the end; "" when none.
std::string RecordOf(const std::string& path, const char* tag) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tag, 0) == 0) return line.substr(0, line.find_last_not_of(' ') + 1);
  return "";
}

// A saved file whose hydrogens all stand on a heavy atom of their residue,
// read by gemmi.
void ExpectHydrogensOnCarriers(const std::string& path, const std::string& when) {
  const std::string out = RunScript("gemmi_hydrogen_carriers.py", {path});
  EXPECT_EQ(out.substr(0, out.find('|', out.find('|', out.find('|') + 1) + 1)), "0|0|0")
      << when << " (residues read twice|stray hydrogens|atoms on atoms): " << out;
}

void SelectChainOrAll(char chain) {
  SelectWhere(gLayer[0], [chain](const GroupRecord& g) { return chain == 0 || g.chain == chain; });
}

void ApplyMatrixCommand(const ReferenceFrame& m) {
  gTransformMatrix = m;
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  ApplyTransformationWithUndo();
}

void SelectionDrag(int (*drag)(int, int, int, int, int, int)) {
  gMoveSelectionOnly = 1;
  drag(1, 0, 0, 0, 0, 0);
  for (int step = 0; step < 3; ++step) drag(0, 9, -4, 0, 0, 0);
  drag(2, 0, 0, 0, 0, 0);
  gMoveSelectionOnly = 0;
}

// Selected residues moved on 1tii_gaps, a crystal entry: its chain C, whose
// first residue starts a chain and whose Cys C197 is bonded to Cys A185,
// pulled 1.5 A away from chain A or turned with a drag; or every group (the
// layer then leaves its cell), turned a quarter turn, or turned with a
// coefficient typed 0.77 for 0.707, or dragged. Each move, with the
// terminal groups of an energy in place before it, or with Add Hydrogens
// or an energy inserting them after it, before its Undo and Redo: the move
// is an edit (the layer counts as changed, the disulfide it breaks goes);
// the terminal groups stay on their residues; the next energy is that of
// the model saved and loaded afresh; Undo puts every atom back, and a layer
// whose atoms are all back is in its cell again (its file keeps CRYST1);
// Redo moves them again; the reference check stays silent after every step.
TEST(GroupReferences, AMoveOfSelectedResiduesIsAnEditAndItsUndoGivesAtomsAndCellBack) {
  struct Move {
    const char* what;
    char chain;  // the chain moved; 0: every group
    void (*run)();
    int undoKind;
  };
  const Move moves[] = {
      {"Apply Transformation: chain C 1.5 A along -x", 'C',
       [] { ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1.5, 0, 0})); }, kUndoTransformation},
      {"Move Selection drag: chain C turned", 'C', [] { SelectionDrag(RotateDrag); }, kUndoSelectionRotate},
      {"Apply Transformation: a quarter turn of every group", 0,
       [] { ApplyMatrixCommand(TypedMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, -2, 1})); }, kUndoTransformation},
      {"Apply Transformation: 0.77 typed for 0.707, every group", 0,
       [] { ApplyMatrixCommand(TypedMatrix({0.707, 0.707, 0}, {-0.77, 0.707, 0}, {0, 0, 1}, {12.5, -40, 7.25})); },
       kUndoTransformation},
      {"Move Selection drag: every group turned", 0, [] { SelectionDrag(RotateDrag); }, kUndoSelectionRotate},
  };
  enum Between { kNothing, kEnergyBefore, kAddHydrogensAfter, kEnergyAfter };
  const std::pair<Between, const char*> sequences[] = {
      {kNothing, "nothing between the move and its Undo"},
      {kEnergyBefore, "Compute Energy before the move and after it"},
      {kAddHydrogensAfter, "Add Hydrogens after the move"},
      {kEnergyAfter, "Compute Energy after the move"},
  };
  FreshPrograms programs("references_moves");
  for (const Move& move : moves)
    for (const auto& [between, sequence] : sequences) {
      SCOPED_TRACE(std::string(move.what) + ", " + sequence);
      ASSERT_NO_FATAL_FAILURE(programs.Load("../examples/1tii_gaps.pdb"));
      LayerRecord& L = gLayer[0];
      L.flags |= kLayerCanMove;
      gCurrentLayer = 0;
      SetIdentityFrame(gViewFrame);
      const std::string cell = RecordOf(SharedStructureIfPresent("../examples/1tii_gaps.pdb"), "CRYST1");
      ASSERT_NE(cell, "");
      const auto loaded = HeavyAtomsNow();
      // Cys C197, bonded to Cys A185, found again after each insertion.
      const auto bonded = [&] {
        const GroupRecord& c197 = *L.groups[ResidueGroup(L, 'C', 197)];
        return (c197.flags & kGroupDisulfide) && c197.disulfidePartner == ResidueGroup(L, 'A', 185);
      };
      ASSERT_TRUE(bonded());
      // Where an energy follows the move, the atoms are rounded as the
      // saved file holds them before it.
      const double tolerance = between == kEnergyBefore ? 2e-3 : 1e-9;
      if (between == kEnergyBefore) Energy(0);
      L.unsavedChanges = 0;  // as saved
      const uint64_t edits = L.edits;

      SelectChainOrAll(move.chain);
      move.run();
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_TRUE(L.unsavedChanges) << "closing would not ask before the move is lost";
      EXPECT_GT(L.edits, edits) << "the move counts as no edit";
      EXPECT_NE(bonded(), move.chain == 'C') << "the disulfide marks do not follow the move";
      ExpectTerminalGroupsOnTheirResidues("after the move");
      ExpectReferencesHold("after the move");
      // The next energy, and the moved model saved; the saved file is read
      // back at the end (a load forgets the undo).
      const std::string movedFile = programs.sandbox() + "/moved.pdb";
      double movedEnergy = NAN;
      if (between == kEnergyBefore) {
        RoundAsTheFileHoldsIt(0);
        movedEnergy = Energy(0);
        ASSERT_EQ(SaveLayerFile(0, movedFile, true), 0);
      }
      if (between == kEnergyAfter) Energy(0);
      if (between == kAddHydrogensAfter) {
        BuildHydrogenTable(0);
        MarkLayerChanged(0);
      }
      ExpectReferencesHold("after the command between");
      const auto moved = HeavyAtomsNow();

      UndoLastOperation();
      EXPECT_EQ(gRedoKind, move.undoKind);
      ExpectHeavyAtomsAt(loaded, tolerance, "after Undo");
      ExpectTerminalGroupsOnTheirResidues("after Undo");
      ExpectReferencesHold("after Undo");
      EXPECT_TRUE(bonded()) << "the disulfide is not back";
      const std::string undone = programs.sandbox() + "/undone.pdb";
      ASSERT_EQ(SaveLayerFile(0, undone, true), 0);
      EXPECT_EQ(RecordOf(undone, "CRYST1"), cell) << "the layer is not back in its cell";
      EXPECT_EQ(RecordOf(undone, "TALMAW"), "");
      EXPECT_EQ(RecordOf(undone, "TALMAU"), "");
      ExpectHydrogensOnCarriers(undone, "after Undo");

      RedoLastOperation();
      ExpectHeavyAtomsAt(moved, tolerance, "after Redo");
      ExpectTerminalGroupsOnTheirResidues("after Redo");
      ExpectReferencesHold("after Redo");
      EXPECT_TRUE(L.unsavedChanges);
      ExpectTheNextEnergyIsTheSavedModels(programs, "redone.pdb");
      ExpectHydrogensOnCarriers(programs.sandbox() + "/redone.pdb", "after Redo");
      if (between == kEnergyBefore) {
        ExpectTheFilesEnergy(movedFile, movedEnergy);
        ExpectHydrogensOnCarriers(movedFile, "after the move");
      }
    }
}

// The heavy atoms of a saved PDB file (and its hydrogens, withHydrogens),
// by atom name, alternate location, residue name, chain and residue number
// with insertion code.
std::map<std::string, Point3> SavedHeavyAtoms(const std::string& path, bool withHydrogens = false) {
  std::map<std::string, Point3> atoms;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 54 || (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0)) continue;
    std::string element = line.size() >= 78 ? line.substr(76, 2) : "";
    element.erase(std::remove(element.begin(), element.end(), ' '), element.end());
    if (element.empty()) {
      const std::string name = line.substr(12, 4);
      const size_t first = name.find_first_not_of(" 0123456789");
      element = first == std::string::npos ? "" : name.substr(first, 1);
    }
    if ((element == "H" || element == "D") && !withHydrogens) continue;
    atoms[line.substr(12, 15)] = Point3(std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                                        std::atof(line.substr(46, 8).c_str()));
  }
  return atoms;
}

// Two saved models hold the same heavy atoms (and hydrogens,
// withHydrogens), each within tolerance.
void ExpectSameSavedHeavyAtoms(const std::string& path, const std::string& expected, double tolerance,
                               const std::string& when, bool withHydrogens = false) {
  const auto a = SavedHeavyAtoms(path, withHydrogens), b = SavedHeavyAtoms(expected, withHydrogens);
  ASSERT_FALSE(b.empty()) << when;
  double worst = 0;
  std::string where;
  for (const auto& [key, p] : b) {
    const auto it = a.find(key);
    if (it == a.end()) {
      ADD_FAILURE() << when << ": no atom \"" << key << "\"";
      return;
    }
    if (Length(it->second - p) > worst) {
      worst = Length(it->second - p);
      where = key;
    }
  }
  EXPECT_EQ(a.size(), b.size()) << when << ": atoms of another model";
  EXPECT_LE(worst, tolerance) << when << ": \"" << where << "\" is off by " << worst << " A";
}

// One user action as the program runs it, the debug build's checks around
// it; the references hold after it.
template <typename Action>
void AsUserAction(const std::string& what, Action action) {
  SCOPED_TRACE(what);
  NoteBeforeUserAction();
  action();
  CheckAfterUserAction(what);
  ExpectReferencesHold("after " + what);
}

void SelectResidues(char chain, int from, int to) {
  SelectWhere(gLayer[0], [=](const GroupRecord& g) {
    const int number = std::atoi(g.resNumText);
    return IsResidue(g) && g.chain == chain && number >= from && number <= to;
  });
}

// Per group, what a colour or display record changes: the colours of the
// Color menu's default target and the shown bit.
std::map<const GroupRecord*, std::array<int32_t, 3>> ColoursAndShownNow() {
  std::map<const GroupRecord*, std::array<int32_t, 3>> state;
  for (const auto& g : gLayer[0].groups)
    state[g.get()] = {g->backboneColor, g->sideChainColor, static_cast<int32_t>(g->flags & kGroupShown)};
  return state;
}

// The residue k places after the first of layer (from 0), the terminal
// groups left aside; -1 when the layer has fewer.
int NthResidue(int layer, int k) {
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g)
    if (IsResidue(*L.groups[g]) && k-- == 0) return g;
  return -1;
}

// Residues first..last of layer (counted as NthResidue) selected, the others
// not.
void SelectNthResidues(int layer, int first, int last) {
  std::vector<uint8_t> keep(gLayer[layer].groups.size(), 0);
  for (int k = first; k <= last; ++k)
    if (const int g = NthResidue(layer, k); g >= 0) keep[static_cast<size_t>(g)] = 1;
  for (size_t g = 0; g < keep.size(); ++g) {
    GroupRecord& G = *gLayer[layer].groups[g];
    if (keep[g]) G.flags |= kGroupSelected;
    else G.flags &= ~kGroupSelected;
  }
}

// A pick tool started from its menu, then its one atom picked in layer 0.
void PickWith(int (*tool)(), int group, int atom) {
  tool();
  gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(group), static_cast<uint32_t>(atom)};
  tool();
}

// A drag of residue k's phi and psi in the Ramachandran plot.
void RamaDragOfResidue(int k) {
  const int g = NthResidue(0, k);
  ASSERT_GE(g, 0);
  BeginRamaDrag(0, g);
  TurnGroupPhiPsi(0, g, -100, 120);
  TurnGroupPhiPsi(0, g, -150, 160);
  EndRamaDrag(true);
}

// Set Omega/Phi/Psi > Helix on residue k.
void HelixOnResidue(int k) {
  SelectNthResidues(0, k, k);
  DoSetPhiPsiCommand(1);
}

// Apply Transformation: residues first..last of layer shifted by `by`.
void MoveNthResidues(int layer, int first, int last, const Point3& by) {
  gCurrentLayer = layer;
  SelectNthResidues(layer, first, last);
  ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {by.x, by.y, by.z}));
}

// The ring proton of a histidine moved from its ND1 to its NE2, the
// residue otherwise as it was.
void MoveRingProtonToNE2(int his) {
  LayerRecord& L = gLayer[0];
  ASSERT_EQ(std::string(L.groups[his]->resName, 3), "HIS");
  std::map<std::string, uint32_t> atom;
  for (uint32_t a = 0; a < L.atomInfos[his].size(); ++a) atom[std::string(L.atomInfos[his][a].name, 4)] = a;
  const GroupRecord& H = *L.groups[his];
  const Point3 n(H.atom(atom[" NE2"]));
  const Point3 away = n - (Point3(H.atom(atom[" CD2"])) + Point3(H.atom(atom[" CE1"]))) * 0.5;
  const auto hd1 = std::find_if(L.polarHydrogens.begin(), L.polarHydrogens.end(), [&](const PolarHydrogen& h) {
    return h.group == static_cast<uint32_t>(his) && h.atom == atom[" ND1"];
  });
  ASSERT_NE(hd1, L.polarHydrogens.end()) << "no proton on ND1";
  hd1->atom = atom[" NE2"];
  std::memcpy(hd1->name, " HE2", 5);
  const Point3 h = n + away * (1.01 / Length(away));
  hd1->coords[0] = h.x;
  hd1->coords[1] = h.y;
  hd1->coords[2] = h.z;
  MarkLayerChanged(0);
}

// Every layer as it stands: per group its links, disulfide mark and
// partner and every coordinate, then the layer's hydrogen table and frame;
// equal only where nothing changed.
std::vector<double> ModelNow() {
  std::vector<double> model;
  for (int l = 0; l <= gLastLayer; ++l) {
    if (!IsLoadedLayer(l)) continue;
    const LayerRecord& L = gLayer[l];
    model.push_back(L.groupCount());
    for (const auto& g : L.groups) {
      model.push_back(g->flags & (kGroupLinkedPrev | kGroupLinkedNext | kGroupDisulfide));
      model.push_back(g->disulfidePartner);
      model.insert(model.end(), g->coords.begin(), g->coords.end());
    }
    for (const PolarHydrogen& h : L.polarHydrogens) {
      model.insert(model.end(), {static_cast<double>(h.group), static_cast<double>(h.atom)});
      model.insert(model.end(), h.coords, h.coords + 3);
    }
    model.push_back(L.flags & kLayerFrameMoved);
    model.insert(model.end(), &L.frame.m[0][0], &L.frame.m[0][0] + 15);
  }
  return model;
}

// The disulfides of layer 0 by their residues' numbers.
std::vector<std::string> DisulfidesNow() {
  std::vector<std::string> pairs;
  const LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if ((G.flags & kGroupDisulfide) && G.disulfidePartner > g && G.disulfidePartner < L.groupCount())
      pairs.push_back(std::string(G.resNumText, 4) + "-" + std::string(L.groups[G.disulfidePartner]->resNumText, 4));
  }
  return pairs;
}

// Layer 1: the sequence of layer 0 as a raw sequence, threaded onto layer
// 0 by Fit > Raw Sequence, current and free to move.
void ThreadedCopyOfTheEntry(const std::string& folder) {
  ResetLayerAlignment(0);  // as the front end leaves a layer it loads
  std::string letters;
  for (const auto& g : gLayer[0].groups)
    if (IsAlignable(*g)) letters += g->code;
  const std::string fasta = folder + "/model.fasta";
  std::ofstream(fasta) << ">model\n" << letters << "\n";
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadStructureFile(fasta, nullptr), 1);
  gLoadAsRawSequence = 0;
  ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
  gModellingSettings->autoUpdateThreading = 1;
  gReferenceLayer = 0;
  gCurrentLayer = 1;
  gLayer[1].flags |= kLayerCanMove;
  DoFitMenu(1);
  ASSERT_LT(Length(Point3(gLayer[1].groups[NthResidue(1, 5)]->atom(1)) - Point3(gLayer[0].groups[NthResidue(0, 5)]->atom(1))),
            0.01)
      << "the model is not on its template";
}

// Folder of the sequences' files.
std::string& SequenceFolder() {
  static std::string folder;
  return folder;
}

// Every undoable record of the atoms, colours or display of ubiquitin
// (1ubq), each followed by a command before its Undo. After Undo either
// the saved heavy atoms are those the command alone gives the entry as
// loaded (within 0.01 A), and the colours and shown marks of the groups the
// record changed are back (a group added since keeps its own), or, where
// the command changed what the record moved otherwise than by building a
// residue or terminal groups onto it (a turn, a mutation), nothing is
// changed, the alert says why and Undo and Redo grey out. Redo
// after an Undo gives back the model Undo found; the reference check stays
// silent throughout. With nothing in between every record comes back
// exactly.
TEST(GroupReferences, AnUndoAfterAnotherCommandGivesBackWhatWasThereOrChangesNothing) {
  enum Column { kNothing, kHelixBefore, kHelixAfter, kSideSwitch, kResidueAtC, kResidueAtN, kHydrogens, kMutation,
                kEnergy, kColumns };
  struct Between {
    const char* what;
    void (*run)();
  };
  const Between betweens[kColumns] = {
      {"nothing", [] {}},
      {"Set Omega/Phi/Psi > Helix on A30, before the record's residues",
       [] {
         SelectResidues('A', 30, 30);
         DoSetPhiPsiCommand(1);
       }},
      {"Set Omega/Phi/Psi > Helix on A70, after them",
       [] {
         SelectResidues('A', 70, 70);
         DoSetPhiPsiCommand(1);
       }},
      {"Tools > Move C-term part during Phi/Psi Changes", [] { DoToolsMenu(25); }},
      {"Add Residue after A76", [] { AddResidueAt(ResidueGroup(gLayer[0], 'A', 76), 2); }},
      {"Add Residue before A1", [] { AddResidueAt(ResidueGroup(gLayer[0], 'A', 1), 0); }},
      {"Build > Add Hydrogens", [] { DoBuildMenu(13); }},
      {"a mutation elsewhere: G10A", [] { MutateAndAccept(0, ResidueGroup(gLayer[0], 'A', 10), 'A'); }},
      {"Compute Energy", [] { Energy(0); }},
  };
  struct Record {
    const char* what;
    int kind;
    void (*run)();
    unsigned refused;  // a bit per command after which it cannot be undone exactly
  };
  const Record records[] = {
      {"a Ramachandran drag of A40 (its C-terminal part turns)", kUndoPhiPsi,
       [] {
         const int g = ResidueGroup(gLayer[0], 'A', 40);
         BeginRamaDrag(0, g);
         TurnGroupPhiPsi(0, g, -100, 120);
         TurnGroupPhiPsi(0, g, -150, 160);
         EndRamaDrag(true);
       },
       1u << kHelixBefore | 1u << kHelixAfter},
      // The drags shift: a turn would take the carbonyl O that the
      // commands between place again to its other side (the placement
      // picks between two by the height in space).
      {"a Move Selection drag of A67-A76", kUndoSelectionTranslate,
       [] {
         SelectResidues('A', 67, 76);
         gMoveSelectionOnly = 1;
         TranslateDrag(1, 0, 0, 0, 0, 0);
         TranslateDrag(0, 6, -3, 0, 0, 0);
         TranslateDrag(2, 0, 0, 0, 0, 0);
         gMoveSelectionOnly = 0;
       },
       1u << kHelixBefore | 1u << kHelixAfter},
      {"Apply Transformation: a quarter turn of every group", kUndoTransformation,
       [] {
         SelectChainOrAll(0);
         ApplyMatrixCommand(TypedMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, -2, 1}));
       },
       1u << kHelixBefore | 1u << kHelixAfter | 1u << kMutation},
      {"Apply Transformation: A40 1.5 A along -x", kUndoTransformation,
       [] {
         SelectResidues('A', 40, 40);
         ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1.5, 0, 0}));
       },
       1u << kHelixBefore},
      {"a drag of the layer, another one held", kUndoLayerMove,
       [] {
         ASSERT_EQ(LoadSharedStructure("1A8O.pdb"), 1);
         gLayer[1].flags &= ~kLayerCanMove;
         gCurrentLayer = 0;
         TranslateDrag(1, 0, 0, 0, 0, 0);
         for (int step = 0; step < 3; ++step) TranslateDrag(0, 9, -4, 0, 0, 0);
         TranslateDrag(2, 0, 0, 0, 0, 0);
       },
       1u << kHelixBefore | 1u << kHelixAfter | 1u << kMutation},
      {"Color > By B-factor", kUndoColors, [] { DoColorMenu(6); }, 0u},
      {"A35-A45 hidden", kUndoGroupFlag,
       [] {
         SelectResidues('A', 35, 45);
         RecordGroupFlagUndo(0, kGroupShown);
         for (auto& g : gLayer[0].groups)
           if (g->flags & kGroupSelected) g->flags &= ~kGroupShown;
       },
       0u},
  };

  FreshPrograms programs("references_undo_after");
  const auto load = [&] {
    programs.Load("1ubq.pdb");
    gLayer[0].flags |= kLayerCanMove;
    gCurrentLayer = 0;
    gMoveCTerminal = 1;
    gMoveSelectionOnly = 0;
    SetIdentityFrame(gViewFrame);
    for (auto& g : gLayer[0].groups) g->flags |= kGroupShown;
  };
  const auto save = [&](const std::string& name) {
    const std::string path = programs.sandbox() + "/" + name;
    EXPECT_EQ(SaveLayerFile(0, path, true), 0);
    return path;
  };
  // Each command alone on the entry as loaded.
  std::string alone[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    SCOPED_TRACE(betweens[c].what);
    ASSERT_NO_FATAL_FAILURE(load());
    AsUserAction(betweens[c].what, betweens[c].run);
    alone[c] = save("alone" + std::to_string(c) + ".pdb");
  }
  // One record, one command between; a fatal failure ends that case only.
  const auto undoAfter = [&](const Record& record, int c) {
    const Between& between = betweens[c];
    const bool refused = (record.refused >> c) & 1u;
    ASSERT_NO_FATAL_FAILURE(load());
    const auto loaded = HeavyAtomsNow();
    const auto shownLoaded = ColoursAndShownNow();
    const bool shownRecord = record.kind == kUndoColors || record.kind == kUndoGroupFlag;
    ASSERT_NO_FATAL_FAILURE(AsUserAction(record.what, record.run));
    ASSERT_EQ(gUndoKind, record.kind);
    if (shownRecord) ASSERT_NE(ColoursAndShownNow(), shownLoaded) << "the record changed nothing";
    else ASSERT_NE(HeavyAtomsNow(), loaded) << "the record moved nothing";
    AsUserAction(between.what, between.run);
    ASSERT_EQ(gUndoKind, record.kind) << "the command between forgot the record";
    const auto found = HeavyAtomsNow();
    const auto hydrogensFound = HydrogensNow();
    const auto shownFound = ColoursAndShownNow();
    const size_t groups = gLayer[0].groups.size();
    ClearAlertLog();
    AsUserAction("Edit > Undo", [] { UndoLastOperation(); });

    if (refused) {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, kUndoNotExactAlert);
      EXPECT_EQ(gUndoKind, 0) << "Undo stays on offer";
      EXPECT_EQ(gRedoKind, 0);
      EXPECT_EQ(gLayer[0].groups.size(), groups);
      ExpectHeavyAtomsAt(found, 0, "after the refused Undo");
      EXPECT_EQ(ColoursAndShownNow(), shownFound);
      return;
    }
    for (const LoggedAlert& a : AlertLog()) ADD_FAILURE() << "Undo said: " << a.text;
    EXPECT_EQ(gUndoKind, 0);
    EXPECT_EQ(gRedoKind, record.kind);
    ExpectSameSavedHeavyAtoms(save("undone.pdb"), alone[c], 0.01, "after Undo", true);
    if (c == kNothing) ExpectHeavyAtomsAt(loaded, 1e-9, "after Undo with nothing between");
    ExpectTerminalGroupsOnTheirResidues("after Undo");
    // A colour or display record gives the groups it changed their
    // colours and shown marks back; a group added since keeps its own,
    // and the other records leave them all as they are.
    for (const auto& [group, state] : ColoursAndShownNow()) {
      const auto then = shownLoaded.find(group);
      const bool kept = shownRecord && then != shownLoaded.end();
      EXPECT_EQ(state, kept ? then->second : shownFound.at(group))
          << (kept ? "a group's colours or shown mark" : "a group the Undo had to leave as it was");
    }

    AsUserAction("Edit > Redo", [] { RedoLastOperation(); });
    for (const LoggedAlert& a : AlertLog()) ADD_FAILURE() << "Redo said: " << a.text;
    EXPECT_EQ(gUndoKind, record.kind);
    ExpectHeavyAtomsAt(found, 1e-9, "after Redo");
    ExpectHydrogensAt(hydrogensFound, 1e-9, "after Redo");
    EXPECT_EQ(ColoursAndShownNow(), shownFound) << "after Redo";
  };
  for (const Record& record : records)
    for (int c = 0; c < kColumns; ++c) {
      SCOPED_TRACE(std::string(record.what) + ", then " + betweens[c].what);
      undoAfter(record, c);
    }

  // Sequences on entries with disulfides (trypsin 1AN1 chain E, 222
  // residues in two pieces, 0-95 and 96-221 counted from its first; with
  // every hydrogen for the protonation), residues named by that count: a
  // record, commands after it, then its Undo (or, after an Undo, its Redo).
  // Where those commands changed what the record moved in a way it cannot
  // follow, the replay changes nothing, says why, and Undo and Redo grey
  // out; what it can follow (a residue added at a moved end) it carries,
  // as the commands alone give it.
  struct Sequence {
    const char* what;
    const char* entry;
    void (*record)();
    void (*between)();
    bool redo;     // the replay tried is the Redo of the record, undone first
    bool refused;  // else: carried, as `alone` on the entry as loaded
    void (*alone)();
  };
  const char* const trypsin = "../examples/trypsins/1AN1_E.pdb.gz";
  const Sequence sequences[] = {
      {"a drag of 120 turning its C side, Break Backbone at the C of 160, Helix on 180", trypsin,
       [] { RamaDragOfResidue(120); }, [] {
         PickWith(PickBreakBackbone, NthResidue(0, 160), 2);
         HelixOnResidue(180);
       },
       false, true, nullptr},
      {"a drag of 120 turning its C side, Break Backbone at the C of 160, Add Residue after the last", trypsin,
       [] { RamaDragOfResidue(120); }, [] {
         PickWith(PickBreakBackbone, NthResidue(0, 160), 2);
         AddResidueAt(NthResidue(0, 221), 2);
       },
       false, true, nullptr},
      {"a drag of 170 turning its N side, Break Backbone at the C of 129, Helix on 110", trypsin,
       [] {
         gMoveCTerminal = 0;
         RamaDragOfResidue(170);
       },
       [] {
         PickWith(PickBreakBackbone, NthResidue(0, 129), 2);
         HelixOnResidue(110);
       },
       false, true, nullptr},
      {"a drag of 120 turning its C side and its Undo, Break Backbone at the C of 160, Helix on 180", trypsin,
       // Two user actions, each checked as one: taken as one, the pair
       // gives the layer back as it was but marked changed.
       [] {
         AsUserAction("a drag of 120", [] { RamaDragOfResidue(120); });
         AsUserAction("Edit > Undo", [] { UndoLastOperation(); });
       },
       [] {
         PickWith(PickBreakBackbone, NthResidue(0, 160), 2);
         HelixOnResidue(180);
       },
       true, true, nullptr},
      {"50-59 moved 1.5 A, Break Backbone at the C of 59 and Ligate Backbone on 60", trypsin,
       [] { MoveNthResidues(0, 50, 59, Point3(-1.5, 0, 0)); }, [] {
         PickWith(PickBreakBackbone, NthResidue(0, 59), 2);
         PickWith(PickLigateBackbone, NthResidue(0, 60), 0);
       },
       false, true, nullptr},
      {"every group moved 5 A along x, Fit Selected Residues onto a second copy", trypsin,
       [] {
         ASSERT_EQ(LoadSharedStructure("../examples/trypsins/1AN1_E.pdb.gz"), 1);
         gCurrentLayer = 0;
         SelectChainOrAll(0);
         ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}));
       },
       [] {
         SelectAll(0, 1);
         gRmsAtomSet = 1;
         ASSERT_EQ(FitSelectedGroups(1, 0), 0);
       },
       false, true, nullptr},
      {"every group moved 5 A along x, a second copy fitted onto it by Fit Selected Residues", trypsin,
       [] {
         ASSERT_EQ(LoadSharedStructure("../examples/trypsins/1AN1_E.pdb.gz"), 1);
         gCurrentLayer = 0;
         SelectChainOrAll(0);
         ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}));
       },
       [] {
         SelectAll(0, 1);
         gRmsAtomSet = 1;
         ASSERT_EQ(FitSelectedGroups(0, 1), 0);
       },
       false, true, nullptr},
      {"every group turned a quarter turn, Fit Selected Residues onto a second copy", trypsin,
       [] {
         ASSERT_EQ(LoadSharedStructure("../examples/trypsins/1AN1_E.pdb.gz"), 1);
         gCurrentLayer = 0;
         SelectChainOrAll(0);
         ApplyMatrixCommand(TypedMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, -2, 1}));
       },
       [] {
         SelectAll(0, 1);
         gRmsAtomSet = 1;
         ASSERT_EQ(FitSelectedGroups(1, 0), 0);
       },
       false, true, nullptr},
      {"a threaded model's first ten residues moved 4 A, Fit > Raw Sequence again", trypsin,
       [] {
         ThreadedCopyOfTheEntry(SequenceFolder());
         MoveNthResidues(1, 0, 9, Point3(4, 0, 0));
       },
       [] { DoFitMenu(1); }, false, true, nullptr},
      {"a drag of the threaded model, the template held, Fit > Raw Sequence again", trypsin,
       [] {
         ThreadedCopyOfTheEntry(SequenceFolder());
         gLayer[0].flags &= ~kLayerCanMove;
         TranslateDrag(1, 0, 0, 0, 0, 0);
         for (int step = 0; step < 3; ++step) TranslateDrag(0, 9, -4, 0, 0, 0);
         TranslateDrag(2, 0, 0, 0, 0, 0);
       },
       [] { DoFitMenu(1); }, false, true, nullptr},
      // No command of the program moves a proton between two atoms while
      // their residue stays: the change is made here as one would.
      {"with hydrogens: 34-43 moved 1.5 A, the ring proton of His 57 (39) moved from ND1 to NE2",
       "../examples/1an1_e_hydrogens.pdb", [] { MoveNthResidues(0, 34, 43, Point3(-1.5, 0, 0)); },
       [] { MoveRingProtonToNE2(NthResidue(0, 39)); }, false, true, nullptr},
      // Cys 232 (208) is bonded to Cys 128 (107): the move breaks the bond, its
      // Undo makes it again.
      {"205-221 moved 1.5 A, Add Residue after the last", trypsin,
       [] {
         MoveNthResidues(0, 205, 221, Point3(1.5, 0, 0));
         EXPECT_FALSE(gLayer[0].groups[NthResidue(0, 208)]->flags & kGroupDisulfide) << "the move kept Cys 232 bonded";
       },
       [] { AddResidueAt(NthResidue(0, 221), 2); }, false, false, [] { AddResidueAt(NthResidue(0, 221), 2); }},
  };
  // One sequence; a fatal failure ends that case only.
  const auto replayAfter = [&](const Sequence& q) {
    const auto loadEntry = [&] {
      programs.Load(q.entry);
      gLayer[0].flags |= kLayerCanMove;
      gCurrentLayer = 0;
      gMoveCTerminal = 1;
      gMoveSelectionOnly = 0;
      SetIdentityFrame(gViewFrame);
    };
    std::string aloneFile;
    std::vector<std::string> aloneBonds;
    if (q.alone) {
      ASSERT_NO_FATAL_FAILURE(loadEntry());
      AsUserAction("the commands alone", q.alone);
      aloneFile = save("sequence_alone.pdb");
      aloneBonds = DisulfidesNow();
    }
    ASSERT_NO_FATAL_FAILURE(loadEntry());
    ASSERT_FALSE(DisulfidesNow().empty());
    const std::vector<double> loaded = ModelNow();
    ASSERT_NO_FATAL_FAILURE(AsUserAction("the record", q.record));
    const int kind = q.redo ? gRedoKind : gUndoKind;
    ASSERT_NE(kind, 0) << "nothing recorded";
    ASSERT_NE(ModelNow() != loaded, q.redo) << "the record moved nothing, or its Undo did not give the entry back";
    const std::vector<double> recorded = ModelNow();
    ASSERT_NO_FATAL_FAILURE(AsUserAction("the commands between", q.between));
    ASSERT_EQ(q.redo ? gRedoKind : gUndoKind, kind) << "the commands between forgot the record";
    const std::vector<double> found = ModelNow();
    const auto foundAtoms = HeavyAtomsNow();
    ASSERT_NE(found, recorded) << "the commands between changed nothing";
    ClearAlertLog();
    if (q.redo) AsUserAction("Edit > Redo", [] { RedoLastOperation(); });
    else AsUserAction("Edit > Undo", [] { UndoLastOperation(); });
    if (q.refused) {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, kUndoNotExactAlert);
      EXPECT_EQ(gUndoKind, 0) << "Undo stays on offer";
      EXPECT_EQ(gRedoKind, 0) << "Redo stays on offer";
      EXPECT_TRUE(ModelNow() == found) << "the refused replay changed the model";
      return;
    }
    for (const LoggedAlert& a : AlertLog()) ADD_FAILURE() << "Undo said: " << a.text;
    EXPECT_EQ(gRedoKind, kind);
    ExpectSameSavedHeavyAtoms(save("sequence_undone.pdb"), aloneFile, 0.01, "after Undo");
    EXPECT_EQ(DisulfidesNow(), aloneBonds) << "after Undo";
    ExpectTerminalGroupsOnTheirResidues("after Undo");
    AsUserAction("Edit > Redo", [] { RedoLastOperation(); });
    for (const LoggedAlert& a : AlertLog()) ADD_FAILURE() << "Redo said: " << a.text;
    EXPECT_EQ(gUndoKind, kind);
    ExpectHeavyAtomsAt(foundAtoms, 1e-9, "after Redo");
  };
  SequenceFolder() = programs.sandbox();
  for (const Sequence& q : sequences) {
    SCOPED_TRACE(q.what);
    replayAfter(q);
  }
}

// Build > Add Hydrogens and a few steps of minimisation of every residue
// (the hydrogens stand where the run left them, not where Add Hydrogens
// puts them), Select > All and Apply Transformation (a turn, or a shift),
// Build > Remove Hydrogens (Non Polar), Edit > Undo: nothing changed around
// any residue, so every hydrogen left goes back with its carrier to where
// it stood before the move; none is placed anew. Redo moves them again.
TEST(GroupReferences, AnUndoOfAWholeLayerMoveTakesTheHydrogensWithTheirCarriers) {
  const ReferenceFrame moves[] = {TypedMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, -2, 1}),
                                  TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0})};
  FreshPrograms programs("references_undo_whole_layer");
  for (const ReferenceFrame& move : moves) {
    ASSERT_NO_FATAL_FAILURE(programs.Load("1ubq.pdb"));
    LayerRecord& L = gLayer[0];
    L.flags |= kLayerCanMove;
    gCurrentLayer = 0;
    AsUserAction("Build > Add Hydrogens", [] { DoBuildMenu(13); });
    for (auto& g : L.groups) g->flags |= kGroupSelected;
    gMinimizeTerms = 0x6F;
    gMinimizeRestraint = 0;
    gStopOnForce = gStopOnDeltaE = 0;
    MinimizeSteepestDescent(0, 5);
    const auto before = HydrogensNow();
    ASSERT_FALSE(before.empty());
    AsUserAction("Tools > Apply Transformation", [&] {
      SelectChainOrAll(0);
      ApplyMatrixCommand(move);
    });
    ASSERT_EQ(gUndoKind, kUndoTransformation);
    const auto moved = HydrogensNow();
    AsUserAction("Build > Remove Hydrogens (Non Polar)", [] { DoBuildMenu(19); });
    ASSERT_LT(HydrogensNow().size(), before.size()) << "no hydrogen was removed";
    std::map<std::pair<const GroupRecord*, std::string>, Point3> polar;
    for (const auto& [key, p] : HydrogensNow()) polar[key] = before.at(key);
    ClearAlertLog();
    AsUserAction("Edit > Undo", [] { UndoLastOperation(); });
    for (const LoggedAlert& a : AlertLog()) ADD_FAILURE() << "Undo said: " << a.text;
    ExpectHydrogensAt(polar, 1e-6, "after Undo");
    AsUserAction("Edit > Redo", [] { RedoLastOperation(); });
    for (auto& [key, p] : polar) p = moved.at(key);
    ExpectHydrogensAt(polar, 1e-6, "after Redo");
  }
}

// Undo of a centring gives the view back as it was, zoom included, and
// Redo the centred one: the view centred on a group (a Control Panel row,
// the residue keys, a text window's or the Ramachandran plot's click), and
// on the selected groups.
TEST(GroupReferences, ACentringAndItsUndoKeepTheZoom) {
  FreshPrograms programs("references_centring");
  ASSERT_NO_FATAL_FAILURE(programs.Load("../examples/1tii_gaps.pdb"));
  const std::pair<const char*, void (*)()> centrings[] = {
      {"on a group", [] { CenterViewOnGroup(3, 0, 1, false, false); }},
      {"on the selected groups",
       [] {
         SelectChainOrAll('C');
         CenterViewOnGroups(0, kGroupSelected);
       }},
  };
  for (const auto& [what, centre] : centrings) {
    SCOPED_TRACE(what);
    SetIdentityFrame(gViewFrame);
    gZoom = 7.5;
    gUndoZoom = 1.0;  // a stale zoom an earlier centring left
    const ReferenceFrame before = gViewFrame;
    centre();
    const ReferenceFrame centred = gViewFrame;
    ASSERT_NE(centred.m[3][0], before.m[3][0]);
    UndoLastOperation();
    EXPECT_EQ(gZoom, 7.5);
    EXPECT_EQ(gViewFrame.m[3][0], before.m[3][0]);
    RedoLastOperation();
    EXPECT_EQ(gZoom, 7.5);
    EXPECT_EQ(gViewFrame.m[3][0], centred.m[3][0]);
  }
  gCenterLayer = -1;
}

// 1tii_gaps in layer 0 of the program started afresh, the view centred on
// group `centre` (-1: on none), no anchor row.
void LoadGapsCentredOn(int centre) {
  ResetProgramState();
  InstallAnalysisServices();
  InstallBuildServices();
  ASSERT_EQ(LoadSharedStructure("../examples/1tii_gaps.pdb"), 1);
  gPanelAnchorRow = -1;
  gCenterLayer = centre >= 0 ? 0 : -1;
  gCenterGroup = std::max(centre, 0);
  gCenterAtom = 0;
}

// A copy of layer 0's last group, without bonds, inserted before its first
// one: through the one path that renumbers every table, or behind its back.
void InsertCopyFirst(bool throughThePath) {
  LayerRecord& L = gLayer[0];
  auto copy = std::make_unique<GroupRecord>(*L.groups.back());
  std::vector<AtomInfo> infos = L.atomInfos.back();
  copy->flags &= ~kGroupDisulfide;
  copy->bonds.clear();
  if (throughThePath) InsertLayerGroup(0, 0, std::move(copy), std::move(infos));
  else InsertGroup(L, 0, std::move(copy), std::move(infos));
}

// What the check finds in layer 0, a line a fault.
std::string FaultsFound() {
  std::string faults;
  for (const std::string& f : CheckGroupReferences(0)) faults += f + "\n";
  return faults;
}

// Labels measured with the pick tools, each checked by what it reads: a
// distance, an angle (whose line joins its arms, not its atoms) and an
// atom's name leave the check silent; an angle changed behind the label's
// back is reported as an angle; a label on a hydrogen of the table is none
// of the faults.
TEST(GroupReferenceCheck, ChecksEachLabelByWhatItReads) {
  ASSERT_NO_FATAL_FAILURE(LoadGapsCentredOn(-1));
  LayerRecord& L = gLayer[0];
  const int g = ResidueGroup(L, 'A', 185);
  auto pick = [&](int atom) {
    PickRecord p{0, {0, 0, 0}, static_cast<uint32_t>(g), static_cast<uint32_t>(atom)};
    for (int k = 0; k < 3; ++k) p.point[k] = L.groups[g]->atom(atom)[k];
    return p;
  };
  // CA, then N, then C: a distance, the angle at CA, CA's name.
  for (int (*tool)() : {PickDistance, PickAngle, PickLabelAtom}) {
    tool();
    const int picks = tool == PickAngle ? 3 : tool == PickDistance ? 2 : 1;
    for (int k = 0; k < picks; ++k) {
      gPicks[gPickStep] = pick(k == 0 ? 1 : k == 1 ? 0 : 2);
      tool();
    }
    EndPickTool();
  }
  ASSERT_EQ(L.labelCount(), 3);
  EXPECT_TRUE(L.labels[1].kind == LabelKind::kAngle);
  EXPECT_EQ(FaultsFound(), "");
  // The C turned about CA behind the labels' back: the angle's label is stale.
  double* c = L.groups[g]->atom(2);
  const double* ca = L.groups[g]->atom(1);
  const double dx = c[0] - ca[0], dy = c[1] - ca[1];
  c[0] = ca[0] - dy;
  c[1] = ca[1] + dx;
  const std::string faults = FaultsFound();
  EXPECT_NE(faults.find("the angle label at CYS A185"), std::string::npos) << faults;
  EXPECT_EQ(faults.find(" A apart"), std::string::npos) << "an angle read as a distance: " << faults;

  // A hydrogen of the table (Build > Add Hydrogens) labelled: the pick
  // names its group alone, which holds it; the label reads no fault.
  L.labels.clear();
  BuildHydrogenTable(0);
  MarkLayerChanged(0);
  ASSERT_FALSE(L.polarHydrogens.empty());
  const PolarHydrogen h = L.polarHydrogens.front();
  PickLabelAtom();
  gPicks[gPickStep] = PickRecord{0, {h.coords[0], h.coords[1], h.coords[2]}, h.group, kPolarHydrogenAtom};
  PickLabelAtom();
  EndPickTool();
  ASSERT_EQ(L.labelCount(), 1);
  EXPECT_EQ(FaultsFound(), "");
}

TEST(GroupReferenceCheck, ReportsWhatAnInsertionBesideThePathLeavesBehind) {
  for (const bool throughThePath : {false, true}) {
    SCOPED_TRACE(throughThePath ? "through the path" : "beside it");
    ASSERT_NO_FATAL_FAILURE(LoadGapsCentredOn(0));
    gCenterGroup = gLayer[0].groupCount() - 1;
    ASSERT_TRUE(CheckGroupReferences(0).empty());
    InsertCopyFirst(throughThePath);
    const std::string faults = FaultsFound();
    if (throughThePath) {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find("the disulfide partner of CYS A185"), std::string::npos) << faults;
      EXPECT_NE(faults.find("the centring atom names"), std::string::npos) << faults;
    }
  }
}

// The centring atom set anew by a click between two commands (the Control
// Panel's row, option-clicked), then a command that inserts a group before
// it: noted as the command begins, the index that followed its group is
// no fault.
TEST(GroupReferenceCheck, AnIndexAClickSetIsNotedAsTheNextCommandBegins) {
  ASSERT_NO_FATAL_FAILURE(LoadGapsCentredOn(5));
  ASSERT_TRUE(CheckGroupReferences(0).empty());
  CenterViewOnGroup(4, 0, 1, false, false);
  NoteGroupReferences(0);
  InsertCopyFirst(true);
  EXPECT_EQ(gCenterGroup, 5);
  EXPECT_EQ(FaultsFound(), "");
  gCenterLayer = -1;
}

INSTANTIATE_TEST_SUITE_P(Commands, GroupReferences,
                         ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::ValuesIn(kEntries)),
                         [](const ::testing::TestParamInfo<std::tuple<Command, Entry>>& info) {
                           const std::string file = std::get<1>(info.param).file;
                           std::string name = std::string(std::get<0>(info.param).what) + "_" +
                                              file.substr(file.rfind('/') + 1);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The first ten residues of the first chain moved 1.5 A along x (Apply
// Transformation), then Energy Minimisation with the report, the other
// residues locked: the report's total and the energy the run returns are
// the next energy's. On a lysozyme with its polar and aromatic hydrogens
// the move frees Cys 6 from Cys 127 (its thiol hydrogen is the model's);
// an NMR model with polar hydrogens only lacks the force field's of the
// aromatic rings, which each energy places anew where the run had moved
// them; a crystal entry takes the force field's hydrogens.
TEST(GroupReferences, AMinimisationAfterAMoveReportsTheEnergyOfTheModelItLeaves) {
  const Entry rows[] = {
      {"../examples/lys/lys1_charges.pqr", "lysozyme with polar hydrogens, a disulfide the move breaks"},
      {"1ubq.pdb", "crystal without hydrogens"},
      {"1LCD.pdb", "NMR model with polar hydrogens only"},
      {"1ubq_gmx.pdb", "crystal with the polar hydrogens of GROMOS"},
  };
  FreshPrograms programs("references_minimisation_moved");
  for (const Entry& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " (" + r.why + ")");
    ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
    LayerRecord& L = gLayer[0];
    L.flags |= kLayerCanMove;
    gCurrentLayer = 0;
    const int first = ChainStartWithRun(L, 11);
    ASSERT_GE(first, 0);
    SelectWhere(L, [&](const GroupRecord& g) {
      for (int k = first; k < first + 10; ++k)
        if (L.groups[k].get() == &g) return true;
      return false;
    });
    ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5, 0, 0}));
    gMinimizeTerms = gEnergyTerms | kTermReport;
    gMinimizeRestraint = 0;
    gStopOnForce = gStopOnDeltaE = 0;
    ShownReports().clear();
    const double minimised = MinimizeSteepestDescent(0, 20);
    ASSERT_FALSE(ShownReports().empty()) << "no report";
    double rows = 0, reported = NAN;
    ReadReport(ShownReports().back(), rows, reported);
    ExpectReferencesHold("after the minimisation");
    const double next = Energy(0);
    EXPECT_NEAR(reported, next, 0.002) << "the report is not the next energy";
    EXPECT_NEAR(minimised, next, 1e-6 * std::fabs(next)) << "the run returns another energy than the next";
  }
}

// Build > Add Hydrogens or Compute Energy (either puts the N-terminal
// groups in place), then Tools > Energy Minimisation of the first ten
// residues of the first chain, its N-terminal group not selected, with the
// report: the report gives the next energy, which is what the run returns.
// On an NMR model with every hydrogen the ten residues are moved 1.5 A
// first.
TEST(GroupReferences, AMinimisationOfAChainsFirstResiduesReportsTheNextEnergy) {
  enum Before { kHydrogens, kEnergy, kMove };
  struct Row {
    const char* file;
    const char* why;
    Before before;
  };
  const Row rows[] = {
      {"1ubq.pdb", "crystal without hydrogens, Add Hydrogens first", kHydrogens},
      {"1ubq.pdb", "crystal without hydrogens, Compute Energy first", kEnergy},
      {"1orc.pdb", "crystal without hydrogens, Add Hydrogens first", kHydrogens},
      {"../faults/zinc_knuckle.pdb", "NMR model with every hydrogen, the ten residues moved first", kMove},
  };
  FreshPrograms programs("references_minimisation_start");
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " (" + r.why + ")");
    ASSERT_NO_FATAL_FAILURE(programs.Load(r.file));
    LayerRecord& L = gLayer[0];
    if (r.before == kHydrogens) AsUserAction("Build > Add Hydrogens", [] { DoBuildMenu(13); });
    else Energy(0);
    const int first = ChainStartWithRun(L, 10);
    ASSERT_GE(first, 0);
    const GroupRecord* start = L.groups[first].get();
    SelectWhere(L, [&](const GroupRecord& g) {
      for (int k = first; k < first + 10; ++k)
        if (L.groups[k].get() == &g) return true;
      return false;
    });
    if (r.before == kMove) {
      L.flags |= kLayerCanMove;
      gCurrentLayer = 0;
      ApplyMatrixCommand(TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5, 0, 0}));
    }
    const int now = ResidueGroup(L, start->chain, std::atoi(start->resNumText));
    ASSERT_GT(now, 0);
    ASSERT_TRUE(L.groups[now - 1]->flags & kGroupHHT) << "no N-terminal group before the first residue";
    ASSERT_FALSE(L.groups[now - 1]->flags & kGroupSelected);
    ASSERT_TRUE(L.groups[now]->flags & kGroupSelected);
    gMinimizeTerms = gEnergyTerms | kTermReport;
    gMinimizeRestraint = 0;
    gStopOnForce = gStopOnDeltaE = 0;
    ShownReports().clear();
    const double minimised = MinimizeSteepestDescent(0, 20);
    ASSERT_FALSE(ShownReports().empty()) << "no report";
    double sum = 0, reported = NAN;
    ReadReport(ShownReports().back(), sum, reported);
    ExpectReferencesHold("after the minimisation");
    const double next = Energy(0);
    EXPECT_NEAR(reported, next, 0.002) << "the report is not the next energy";
    EXPECT_NEAR(minimised, next, 1e-6 * std::fabs(next)) << "the run returns another energy than the next";
  }
}

// Break Backbone at the N of a residue in the middle of the first chain,
// Compute Energy (it caps both sides: an OXT group after the residue
// before, an HHT group before the one after), then Ligate Backbone picked
// on the residue before, the one after, the OXT or the HHT: the terminal
// groups go, the two residues are linked again, the N keeps one hydrogen
// (its amide H, where the layer has hydrogens of its own) and no alert is
// shown; the next energy is that of the model saved and loaded afresh.
// Where nothing can be linked an alert says why: the last residue of the
// crystal's chain, followed by its waters, and a water.
TEST(GroupReferences, LigateBackboneJoinsACappedBreak) {
  const Entry entries[] = {
      {"1ubq.pdb", "crystal without hydrogens"},
      {"../examples/2beg_chain_a.pdb", "NMR model with every hydrogen"},
  };
  enum Pick { kBefore, kAfter, kOxt, kHht };
  const std::pair<Pick, const char*> picks[] = {
      {kBefore, "the residue before"}, {kAfter, "the residue after"}, {kOxt, "its OXT"}, {kHht, "the HHT"}};
  FreshPrograms programs("references_ligation");
  auto pickTool = [](int (*tool)(), int group, int atom) {
    tool();
    gPicks[0] = PickRecord{0, {0, 0, 0}, static_cast<uint32_t>(group), static_cast<uint32_t>(atom)};
    tool();
  };
  for (const Entry& e : entries)
    for (const auto& [pick, what] : picks) {
      SCOPED_TRACE(std::string(e.file) + " (" + e.why + "), Ligate on " + what);
      ASSERT_NO_FATAL_FAILURE(programs.Load(e.file));
      LayerRecord& L = gLayer[0];
      const bool ownHydrogens = LayerHasOwnHydrogens(0);
      const int start = ChainStartWithRun(L, 20);
      ASSERT_GE(start, 0);
      const GroupRecord* before = L.groups[start + 9].get();
      const GroupRecord* after = L.groups[start + 10].get();
      auto indexOf = [&](const GroupRecord* g) {
        for (int k = 0; k < L.groupCount(); ++k)
          if (L.groups[k].get() == g) return k;
        return -1;
      };
      pickTool(PickBreakBackbone, indexOf(after), 0);
      ASSERT_FALSE(after->flags & kGroupLinkedPrev) << "the break was not made";
      Energy(0);
      const int a = indexOf(before), b = indexOf(after);
      ASSERT_EQ(b, a + 3) << "the energy did not cap both sides";
      ASSERT_TRUE((L.groups[a + 1]->flags & kGroupOXT) && (L.groups[a + 2]->flags & kGroupHHT));
      const int picked = pick == kBefore ? a : pick == kAfter ? b : pick == kOxt ? a + 1 : a + 2;
      ClearAlertLog();
      pickTool(PickLigateBackbone, picked, 0);
      EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;
      ExpectReferencesHold("after the ligation");
      EXPECT_EQ(indexOf(after), indexOf(before) + 1) << "the terminal groups stay between the residues";
      EXPECT_TRUE((before->flags & kGroupLinkedNext) && (after->flags & kGroupLinkedPrev)) << "not linked";
      EXPECT_FALSE(before->flags & kGroupBeforeOXT);
      EXPECT_FALSE(after->flags & kGroupAfterHHT);
      int onN = 0;
      const uint32_t n = static_cast<uint32_t>(indexOf(after));
      for (const PolarHydrogen& h : L.polarHydrogens) onN += h.group == n && h.atom == 0;
      EXPECT_EQ(onN, ownHydrogens ? 1 : 0) << "hydrogens on the N of the residue after";
      ExpectTheNextEnergyIsTheSavedModels(programs, "ligated.pdb");
    }

  // With its waters this time.
  ASSERT_NO_FATAL_FAILURE(programs.Load("1ubq.pdb"));
  CloseLayer(0);
  const uint8_t ignoreSolvent = gLoadIgnoreSolvent;
  gLoadIgnoreSolvent = 0;
  ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1);
  gLoadIgnoreSolvent = ignoreSolvent;
  ASSERT_EQ(gLastLayer, 0);
  Energy(0);
  const LayerRecord& L = gLayer[0];
  int last = -1, water = -1;
  for (int g = 0; g < L.groupCount(); ++g) {
    if (IsResidue(*L.groups[g])) last = g;
    if (water < 0 && L.groups[g]->code == kHetCode) water = g;
  }
  ASSERT_TRUE(last >= 0 && water > last);
  const struct {
    int group;
    const char* alert;
  } refusals[] = {
      {last, "GLY 76 A was not ligated: it is linked to GLY 75 A already; the group after it, HOH 77 A, is no amino acid."},
      {water, "HOH 77 A is no amino acid: only amino acids are ligated."},
  };
  for (const auto& r : refusals) {
    const int groups = L.groupCount();
    ClearAlertLog();
    pickTool(PickLigateBackbone, r.group, 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().front().text, r.alert);
    EXPECT_EQ(L.groupCount(), groups);
  }
}

}  // namespace
