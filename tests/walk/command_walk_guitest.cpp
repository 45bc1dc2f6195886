// The walk's own table test. Rows of faults planted in the program (a
// command made to skip its edit count, a save made to drop a residue, an
// Undo replayed onto a moved model): the walk's run of the steps reports the
// fault, and its reduction gives back the planted step and what it needs.
// Then the sequences the walk reduced faults to, each fault mended, run as
// the walk runs them: no check speaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/residue_torsions.h"
#include "build/torsions.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "shell/menus.h"
#include "shell/rama_window.h"
#include "support/test_output.h"
#include "walk.h"

namespace {

std::string Data(const char* name) { return std::string(TALMA_SHARED_DIR) + "/data/" + name; }

WalkOptions Options(const std::vector<std::string>& files) {
  WalkOptions o;
  for (const std::string& f : files) o.files.push_back(Data(f.c_str()));
  o.folder = TestOutputDir() + "/walk";
  std::filesystem::create_directories(o.folder);
  o.stepSeconds = 600;
  return o;
}

// --- planted faults ---------------------------------------------------------------

MenuHandler gRealHandler = nullptr;

struct PlantedRow {
  const char* name;
  std::vector<std::string> files;
  void (*plant)();
  std::vector<WalkStep> steps;
  const char* check;             // the check that must speak
  std::vector<WalkStep> reduced;  // what the reduction must give
};

// Build > Remove Hydrogens (All) made to skip its edit count.
void SkipEditCount() {
  gRealHandler = GetMenuHandler(kBuildMenuId);
  SetMenuHandler(kBuildMenuId, [](int item) {
    const int layer = gCurrentLayer;
    const uint64_t edits = gLayer[layer].edits;
    const auto unsaved = gLayer[layer].unsavedChanges;
    gRealHandler(item);
    if (item != 18) return;
    gLayer[layer].edits = edits;
    gLayer[layer].unsavedChanges = unsaved;
  });
}

// File > Save > Layer… made to leave the file's last residue out.
void DropAResidue() {
  gRealHandler = GetMenuHandler(kSaveMenuId);
  SetMenuHandler(kSaveMenuId, [](int item) {
    gRealHandler(item);
    if (item != 1) return;
    std::ifstream in(gPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    std::string last;
    for (const std::string& l : lines)
      if (l.rfind("ATOM  ", 0) == 0 && l.size() > 27) last = l.substr(17, 10);
    std::ofstream out(gPath, std::ios::trunc);
    for (const std::string& l : lines)
      if (!(l.rfind("ATOM  ", 0) == 0 && l.size() > 27 && l.substr(17, 10) == last)) out << l << "\n";
  });
}

// Edit > Undo of a Ramachandran drag made to replay whatever changed
// since: the program's replay without its refusal. Onto a model moved
// since, it builds a model no command made.
void ReplayWhateverChanged() {
  gRealHandler = GetMenuHandler(kEditMenuId);
  SetMenuHandler(kEditMenuId, [](int item) {
    if (item != 1 || gUndoKind != kUndoPhiPsi) {
      gRealHandler(item);
      return;
    }
    const int l = gUndoPhiPsiLayer, g = gUndoPhiPsiGroup;
    std::vector<std::vector<uint8_t>> carried;
    CheckPlaces(carried);  // what it finds is not heeded
    double phi = 0, psi = 0;
    GetPhiPsi(l, g, phi, psi);
    SaveSelection(l);
    for (auto& group : gLayer[l].groups) group->flags &= ~kGroupSelected;
    gLayer[l].groups[g]->flags |= kGroupSelected;
    BeginPlacesReplay(carried);
    const uint8_t side = gMoveCTerminal;
    gMoveCTerminal = gUndoPhiPsiCTerminal;
    SetPhiPsiOmega(l, gUndoPhi, gUndoPsi, gUndoOmega);
    gMoveCTerminal = side;
    EndPlacesReplay();
    RestoreSelection(l);
    gUndoPhiPsiLeft[0] = gUndoPhi;
    gUndoPhiPsiLeft[1] = gUndoPsi;
    gUndoPhi = phi;
    gUndoPsi = psi;
    MarkLayerChanged(l);
    gRedoKind = gUndoKind;
    gUndoKind = 0;
  });
}

const PlantedRow kPlanted[] = {
    {"ACommandMadeToSkipItsEditCount",
     {"examples/2beg_chain_a.pdb"},
     SkipEditCount,
     {{"Select > All", 1}, {"Color > Chain", 2}, {"a rotating drag in the 3D view", 3},
      {"Build > Remove Hydrogens (All)", 4}, {"Display > Show Axis", 5}},
     "edit check",
     {{"Build > Remove Hydrogens (All)", 4}}},
    {"ASaveMadeToDropAResidue",
     {"examples/1tii_gaps.pdb"},
     DropAResidue,
     {{"Color > Layer", 1}, {"Select > All", 2}, {"File > Save > Layer...", 3}, {"Display > Show Axis", 4}},
     "read-back",
     {{"File > Save > Layer...", 3}}},
    {"AnUndoReplayedOntoAMovedModel",
     {"examples/2beg_chain_a.pdb"},
     ReplayWhateverChanged,
     {{"Color > Chain", 1}, {"a drag in the Ramachandran plot", 2}, {"Display > Show Axis", 3},
      {"Tools > Set Omega/Phi/Psi > Helix", 4}, {"Select > None", 5}, {"Edit > Undo", 6}},
     "Undo",
     {{"a drag in the Ramachandran plot", 2}, {"Tools > Set Omega/Phi/Psi > Helix", 4}, {"Edit > Undo", 6}}},
};

void PrintTo(const PlantedRow& row, std::ostream* os) { *os << row.name; }

class PlantedFaults : public ::testing::TestWithParam<PlantedRow> {};

TEST_P(PlantedFaults, AreReportedAndReducedToThePlantedStep) {
  const PlantedRow& row = GetParam();
  WalkOptions o = Options(row.files);
  o.plant = row.plant;
  const RunOutcome r = RunSteps(o, row.steps, o.folder + "/run");
  ASSERT_TRUE(r.started) << r.startFailure;
  ASSERT_TRUE(r.faulted) << "the walk saw nothing";
  EXPECT_EQ(r.fault.check, row.check) << r.fault.text;
  WalkFault f = r.fault;
  const std::vector<WalkStep> reduced = ReduceSteps(o, f, o.folder + "/reduce");
  ASSERT_EQ(reduced.size(), row.reduced.size()) << f.text << "\n" << StepsRow(reduced);
  for (size_t i = 0; i < reduced.size(); ++i) {
    EXPECT_EQ(reduced[i].kind, row.reduced[i].kind);
    EXPECT_EQ(reduced[i].seed, row.reduced[i].seed);
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, PlantedFaults, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedRow>& info) { return std::string(info.param.name); });

// --- reduced sequences ------------------------------------------------------------

// A sequence the walk reduced a fault to, the fault mended: run as the walk
// runs it, no check speaks.
struct ReducedRow {
  const char* name;
  std::vector<std::string> files;
  std::vector<WalkStep> steps;
};

void PrintTo(const ReducedRow& row, std::ostream* os) { *os << row.name; }

const ReducedRow kReduced[] = {
    // A selection click records the Undo of the selection: its Undo after a
    // side-chain fix moves no atom, and none is expected back.
    {"TheUndoOfASelectionMovesNoAtom",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Fix Selected Sidechains > Quick and Dirty", 0x7c503316654f3c57},
      {"Edit > Undo", 0xb14dd005060277a1}}},
    // Nothing selected: the program says so and writes no file to read back.
    {"ASaveOfNothingSelectedWritesNoFile",
     {"examples/1tii_gaps.pdb"},
     {{"File > Save > Selected Residues Only...", 0x826dca2a3d2bda63}}},
    // A loop candidate that closes 0.5 A off its peptide, as its line
    // shows: the links at the loop's ends are the candidate's.
    {"ALoopLineClosingOffItsPeptide",
     {"walk/two_layers.pdb"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x677337fa95bf4f83}}},
    // A click on a line the program refuses (a residue of the loop mutated
    // since its search) builds nothing, and the list is not held to it.
    {"ARefusedLoopClickBuildsNothing",
     {"examples/1lcd_fragment.pdb"},
     {{"Build > Add Residue... and a pick", 0x19b8dce0d163d3d2},
      {"Build > Build Loop... with its anchors and a line clicked", 0x77e07b3126cd4237},
      {"Mutate, a residue picked, then Accept", 0xf6af3f5d06b30a19},
      {"a click on a line of the loop list", 0x14daebc17f8d24ee}}},
    // A search that finds no loop opens no list: the older list still open
    // is not clicked as if it were its own.
    {"ASearchThatFindsNoLoopLeavesTheOlderList",
     {"examples/2beg_chain_a.pdb"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0x8e61bd8674b6331b},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x38bcfc057e745a63},
      {"Build > Build Loop... with its anchors and a line clicked", 0xcda0e546aaf708ba}}},
    // A shake of a few tenths of an Angstrom, then the energy: the pair
    // lists and bond terms of the shaken residues stay within the reach
    // the group-reference check holds them to.
    {"AShakeOfTenthsThenTheEnergy",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Randomize Selected Groups...", 0xb79a63457747371e},
      {"Tools > Compute Energy (Force Field)", 0xfbefb9de95de0137}}},
    // Fix Atoms Nomenclature renames the atoms of a shaken ring: its bonds
    // are not compared by their names.
    {"NamesFixedOnAShakenRing",
     {"examples/2beg_chain_a.pdb"},
     {{"a Move Selection drag in the 3D view", 0x5058acac02a3968d},
      {"Tools > Randomize Selected Groups...", 0xf01bb7b3b1d2c950},
      {"Tools > Fix Atoms Nomenclature", 0xca578b67b722ca13}}},
    // The thiol hydrogen of a free cysteine stands 1.34 A from its sulfur.
    {"AThiolHydrogenAtItsLength",
     {"structures/rnase_frag.pdb"},
     {{"Build > Add Hydrogens", 1}}},
    // The force field's hydrogens an energy placed in the groups' slots
    // follow the side chains a quick fix turns.
    {"TheEnergysHydrogensFollowAQuickSideChainFix",
     {"walk/two_layers.pdb"},
     {{"Tools > Compute Energy (Force Field)", 0xae82fa86d9ca4032},
      {"Tools > Fix Selected Sidechains > Quick and Dirty", 0xcca0813c4e4b2e80}}},
    // Threading again moves the model's atoms onto the template: the
    // force field's hydrogens go with the table's, none left behind.
    {"ThreadingAgainLeavesNoHydrogenOfAnEnergyBehind",
     {"examples/1tii_gaps.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0xe66bbd48f5c4abcd},
      {"Tools > Compute Energy (Force Field)", 0x240f0d02a87e3b6b},
      {"a gap key in the Align window", 0xeb10385f424bfe4d}}},
    // A mutation discarded gives the residue back its hydrogens, those of
    // its slots too.
    {"ADiscardedMutationGivesBackTheSlotsHydrogens",
     {"examples/2beg_chain_a.pdb"},
     {{"Mutate, a residue picked, then Discard", 0xd04ac656af2d238b}}},
    // A new side chain, pending or accepted, keeps none of the old one's
    // hydrogens in its slots.
    {"APendingMutationKeepsNoOldSideChainHydrogen",
     {"walk/two_layers.pdb"},
     {{"Tools > Fix Selected Sidechains > Exhaustive Search", 0x99a19c2079a50cd5},
      {"Mutate, a residue picked, left pending", 0xd57035e2c628d4e2}}},
    {"AnAcceptedMutationKeepsNoOldSideChainHydrogen",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Compute Energy (Force Field)", 0xb8b07de398d3615d},
      {"Mutate, a residue picked, then Accept", 0xfaf409d437b88955}}},
    // A minimisation after a move that stretched a link: the heavy atoms
    // it pulls hard leave no hydrogen behind.
    {"AMinimisationAfterATransformationLeavesNoHydrogenBehind",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Apply Transformation on Current Layer...", 0x5d0519b55af6a70a},
      {"Tools > Energy Minimisation...", 0x078de0acedda2738}}},
    {"AMinimisationAfterTorsionEditsLeavesNoHydrogenBehind",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a drag in the Ramachandran plot", 0xb54d5f091b91d9ee},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x8b4b07dc6e4ad241},
      {"Tools > Energy Minimisation...", 0x6be2ceefc3ec962a}}},
    // A loop from the database over a modified residue: the placeholder of
    // its amide hydrogen stays on its N.
    {"AModifiedResiduesPlaceholderStaysOnItsNInAScannedLoop",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x10b46ce63f3ceb9e}}},
    // A selection holding an N-terminal group but not its residue: a
    // transformation of it leaves the group's hydrogens on their N.
    {"ATerminalGroupSelectedWithoutItsResidueStaysOnIt",
     {"examples/2beg_chain_a.pdb"},
     {{"Tools > Randomize Selected Groups...", 0x2a8ec53d24d2a635},
      {"Tools > Compute Energy (Force Field)", 0x22d60f9722300e0a},
      {"Select > Sidechains Lacking proper H-Bond", 0x2bb5a3755142c348},
      {"Tools > Apply Transformation on Current Layer...", 0x3af16c338fa8f980}}},
};

class ReducedSequences : public ::testing::TestWithParam<ReducedRow> {};

TEST_P(ReducedSequences, RunWithoutAFault) {
  const ReducedRow& row = GetParam();
  const WalkOptions o = Options(row.files);
  const RunOutcome r = RunSteps(o, row.steps, o.folder + "/run");
  ASSERT_TRUE(r.started) << r.startFailure;
  EXPECT_EQ(r.stepsDone, static_cast<int>(row.steps.size()));
  EXPECT_FALSE(r.faulted) << r.fault.check << " after " << r.fault.stepKind << ": " << r.fault.text;
}

INSTANTIATE_TEST_SUITE_P(Walk, ReducedSequences, ::testing::ValuesIn(kReduced),
                         [](const ::testing::TestParamInfo<ReducedRow>& info) { return std::string(info.param.name); });

}  // namespace
