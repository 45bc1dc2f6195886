// Commands that insert or remove groups, on small entries that give them
// chain ends to fill: after each one every index naming a group still names
// the group it named (CheckGroupReferences), the energy equals the energy
// of the same model saved and loaded afresh, and the rows of the energy
// report add up to its total.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis_services.h"
#include "analysis/group_edits.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "build/add_residue.h"
#include "build/build_services.h"
#include "build/force_field.h"
#include "build/group_reference_check.h"
#include "build/hydrogens.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/secondary_structure.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"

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
  std::vector<std::string> lines;
  {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  int sound = -1;
  for (int k = 0; k < gLoopsFound && sound < 0; ++k) {
    const size_t at = static_cast<size_t>(LoopHeaderLineCount(3) + k);
    if (at < lines.size() && std::fabs(std::atof(lines[at].c_str())) <= 0.05) sound = k;
  }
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

class GroupReferences : public ::testing::TestWithParam<std::tuple<Command, Entry>> {};

TEST_P(GroupReferences, HoldAfterTheCommandAndTheEnergyIsTheSavedModels) {
  const Command& command = std::get<0>(GetParam());
  const Entry& entry = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(command.what) + " on " + entry.file + " (" + entry.why + ")");
  ResetProgramState();
  InstallAnalysisServices();
  InstallBuildServices();
  ClearUndo();
  FreeForceField();
  gChargeSet = 0;
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  const std::string sandbox = MakeSandbox(std::string("references_") + std::to_string(::getpid()));
  gTempDir = sandbox;
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  ShownReports().clear();
  const auto savedOpen = gServices.OpenTextWindow;
  gServices.OpenTextWindow = [](const std::string& path) {
    ShownReports().push_back(path);
    return 0;
  };
  ASSERT_EQ(LoadSharedStructure(entry.file), 1);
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

  const std::string path = sandbox + "/saved.pdb";
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  gModelsToLoad = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  const double fresh = Energy(1);
  EXPECT_NEAR(energy, fresh, 1e-3 * std::fabs(fresh) + 1.0) << "the saved model loaded afresh has another energy";
  CloseLayer(1);

  gServices.OpenTextWindow = savedOpen;
  FreeForceField();
  gTempDir.clear();
  if (!HasFailure()) RemoveSandbox(sandbox);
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
      auto residue = [&](int number) {
        for (int g = 0; g < L.groupCount(); ++g)
          if (L.groups[g]->chain == r.chain && std::atoi(L.groups[g]->resNumText) == number && IsResidue(*L.groups[g]))
            return g;
        return -1;
      };
      const int a = residue(r.first), b = residue(r.last);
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

// The check itself: a group put in front of the others without the one
// path leaves the disulfide partners and the centring atom naming the
// group before the one they named, which the check reports; the same
// insertion through the path leaves nothing to report.
TEST(GroupReferenceCheck, ReportsWhatAnInsertionBesideThePathLeavesBehind) {
  for (const bool throughThePath : {false, true}) {
    SCOPED_TRACE(throughThePath ? "through the path" : "beside it");
    ResetProgramState();
    InstallAnalysisServices();
    InstallBuildServices();
    ASSERT_EQ(LoadSharedStructure("../examples/1tii_gaps.pdb"), 1);
    LayerRecord& L = gLayer[0];
    gCenterLayer = 0;
    gCenterGroup = L.groupCount() - 1;
    gCenterAtom = 0;
    ASSERT_TRUE(CheckGroupReferences(0).empty());
    auto water = std::make_unique<GroupRecord>(*L.groups.back());
    std::vector<AtomInfo> infos = L.atomInfos.back();
    water->flags &= ~kGroupDisulfide;
    water->bonds.clear();
    if (throughThePath) InsertLayerGroup(0, 0, std::move(water), std::move(infos));
    else InsertGroup(L, 0, std::move(water), std::move(infos));
    std::string faults;
    for (const std::string& f : CheckGroupReferences(0)) faults += f + "\n";
    if (throughThePath) {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find("the disulfide partner of CYS A185"), std::string::npos) << faults;
      EXPECT_NE(faults.find("the centring atom names"), std::string::npos) << faults;
    }
  }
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

}  // namespace
