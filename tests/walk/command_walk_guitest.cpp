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
    const PlacesCheck check = CheckPlaces();  // what it finds is not heeded
    double phi = 0, psi = 0;
    GetPhiPsi(l, g, phi, psi);
    SaveSelection(l);
    for (auto& group : gLayer[l].groups) group->flags &= ~kGroupSelected;
    gLayer[l].groups[g]->flags |= kGroupSelected;
    BeginPlacesReplay(check);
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
    // Threading on a template whose loop candidate closes 0.5 A off its
    // peptide copies that link as it is: the model's link is the template's.
    {"AThreadedModelCopiesALoopsClosingLink",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x56cc64459515e646},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x7e9a4f49ee27557f}}},
    // Residues threading left without a place end their chains with an
    // oxygen without a place, written at 9999.999: it reads back as none.
    {"AnOxygenWithoutAPlaceReadsBackAsNone",
     {"walk/two_layers.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x9e6e6abec17f52c1},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0xb64b42c1bbafa7c3},
      {"File > Save > Project...", 0xec6fab7c1c73707b}}},
    // The same for the oxygens Add C-terminal Oxygen gives every chain end.
    {"AddedOxygensWithoutAPlaceReadBackAsNone",
     {"examples/1tii_gaps.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x9be50e7aedab3bf6},
      {"Build > Add C-terminal Oxygen (OXT)", 0xfb00505c7b82c33b},
      {"File > Save > Layer...", 0x23ad711ce9723384}}},
    // The residues either side of one left out of a file of the selected
    // residues (one threading gave the place of the template's next) lie
    // within a peptide's reach: the file keeps them unlinked.
    {"TheSelectedResiduesEitherSideOfOneLeftOutStayUnlinked",
     {"structures/1ubq.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0xb07f896507b88ad1},
      {"File > Save > Selected Residues Only...", 0xc883ee72765df184}}},
    // Apply Transformation to a stretch of the Control Panel after Compute
    // Electrostatic Potential: an N-terminal group moves with its residue,
    // never without it.
    {"ATerminalGroupMovesOnlyWithItsResidue",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Compute Electrostatic Potential", 0xa803d0eee14fc3a8},
      {"Tools > Apply Transformation on Current Layer...", 0x0de9b13fee52917d}}},
    // A gap key leaves a residue without a place between two placed ones;
    // a file of the accessible residues keeps those two unlinked.
    {"TheResiduesEitherSideOfAGapLeftOutStayUnlinked",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a gap key in the Align window", 0xc0e5b9c7b2c27406},
      {"Select > Accessible aa...", 0x79f01f1cbb24cab1},
      {"File > Save > Selected Residues Only...", 0x205dc4a472ee1e51}}},
    // Set Helix on a residue between two bonded cysteines: the chain
    // beyond it turns rigidly and the sulfurs are paired where they stand.
    {"AHelixSetAcrossADisulfide",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Set Omega/Phi/Psi > Helix", 0x42eaa42d2fde1fd6}}},
    // The same by a drag in the Ramachandran plot.
    {"ARamachandranDragAcrossADisulfide",
     {"walk/two_layers.pdb"},
     {{"a drag in the Ramachandran plot", 0x7a0a7cce6141bb0b}}},
    // A nucleotide has no phi and psi: the plot gives it no dot, and a drag
    // over the plot turns no nucleotide apart.
    {"ANucleotideIsNoDotOfTheRamachandranPlot",
     {"examples/1lcd_fragment.pdb"},
     {{"Build > Break Backbone... and a pick", 0x32f72a855ced460d},
      {"a drag in the Ramachandran plot", 0x3d1f897a2c29fdfe}}},
    // The exhaustive side-chain search puts a bonded cysteine on a rotamer:
    // the sulfurs are paired where the rotamers put them.
    {"ASideChainSearchOverADisulfide",
     {"walk/two_layers.pdb"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x981af946200a3a22},
      {"Tools > Fix Selected Sidechains > Exhaustive Search", 0xed2cc07794fad160}}},
    // A shake of an Angstrom moves a chain end's C and OXT apart, each on
    // its own: the bond between them names the same atoms, only longer.
    {"AShakeOfAnAngstromStretchesAChainEndsOxygen",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Compute Energy (Force Field)", 3},
      {"Tools > Randomize Selected Groups...", 0x15445},
      {"File > Save > Layer...", 7}}},
    // The thiol hydrogen of a free cysteine stands 1.34 A from its sulfur.
    {"AThiolHydrogenAtItsLength",
     {"structures/rnase_frag.pdb"},
     {{"Build > Add Hydrogens", 1}}},
    // A move places again the amide hydrogen of the residue after its
    // edge, which itself stays: the Undo does not move that residue.
    {"AnAmideHydrogenPlacedAcrossTheMovesEdgeLeavesItsResidue",
     {"examples/1tii_gaps.pdb"},
     {{"Build > Add Hydrogens", 0x73478f44bec35367},
      {"Tools > Apply Transformation on Current Layer...", 0x4adc80015317dae0},
      {"Build > Add Hydrogens", 0xde897934cd5e73d5},
      {"Edit > Undo", 0xcb5496621e9b5d0c}}},
    // The Undo and Redo of a move give back the links at its edges as the
    // move and the model before it had them.
    {"ARedoStretchesTheLinkAsTheTransformationDid",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Apply Transformation on Current Layer...", 0x0588238eca3f2f34},
      {"Edit > Undo", 0x1bdc83c58ae8c7f3},
      {"Edit > Redo", 0xa34c5c1597e0a9f0}}},
    {"ARedoPressesTheLinkAsTheDragDid",
     {"examples/2beg_chain_a.pdb"},
     {{"a Move Selection drag in the 3D view", 0xc9daf377162106e8},
      {"Edit > Undo", 0x702278902dc1c38b},
      {"Edit > Redo", 0xc25bab14cc781154}}},
    {"AnUndoStretchesTheLinkAsTheFirstTransformationLeftIt",
     {"structures/1ubq.pdb"},
     {{"Tools > Apply Transformation on Current Layer...", 0x5028ea6298220d03},
      {"Tools > Apply Transformation on Current Layer...", 0x2fb5e68f7e81d443},
      {"Edit > Undo", 0x0a1eacd5695b3426}}},
    // Compute Energy builds an OXT onto a residue a drag turned: its Undo
    // carries it along.
    {"AnUndoCarriesTheOxtBuiltSince",
     {"examples/1tii_gaps.pdb"},
     {{"a drag in the Ramachandran plot", 0x36605f4e37d0bebf},
      {"Tools > Compute Energy (Force Field)", 0x56a4733d1bd4fe7f},
      {"Edit > Undo", 0x78c68eab55fbb18c}}},
    // Accept marks the layer again for the mutation its pick made: judged
    // against the layer before the pick, not the pending model.
    {"AcceptMarksWhatThePickChanged",
     {"examples/1tii_gaps.pdb"},
     {{"Mutate, a residue picked, then Accept", 0x0419ac117cfc3ff6}}},
    {"AnAddedResidueAccepted",
     {"structures/1ubq.pdb"},
     {{"Build > Add Residue... and a pick", 0x0fe625a3ff547f26}}},
    // The residue added is an alanine until the pop-up's choice: alanine
    // chosen, neither the choice nor Accept changes it, and the pending
    // edit began with the pick that added it.
    {"AnAddedResidueLeftAnAlanine",
     {"structures/1ubq.pdb"},
     {{"Build > Add Residue... and a pick", 15851}}},
    {"AMutationLeftPendingThenEscape",
     {"walk/two_layers.pdb"},
     {{"Mutate, a residue picked, left pending", 0x05e8eaeed1966589},
      {"Escape", 0xffedb452b984fd68}}},
    // The Mutate button pressed again accepts the mutation left pending.
    {"TheMutateButtonAcceptsThePendingMutation",
     {"examples/1tii_gaps.pdb"},
     {{"Mutate, a residue picked, left pending", 0x1e301e09036abf1b},
      {"Mutate, a residue picked, then Discard", 0x4d8655c42d0c86ac}}},
    // Accepted as a save during it wrote it, a mutation is no change.
    {"AMutationAcceptedAsASaveWroteIt",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Mutate, a residue picked, left pending", 0x4d2bb5e9374cdeef},
      {"File > Save > Layer...", 0xbe1e03c8d640696d},
      {"Mutate, a residue picked, then Accept", 0xf5ee42c94fe5b09a}}},
    // Discard gives the model back as it was, and its mark with it.
    {"DiscardGivesTheMarkBack",
     {"walk/two_layers.pdb"},
     {{"Mutate, a residue picked, then Discard", 0xd1dd6b5977c9c4f1}}},
    {"DiscardOnAThreadedSequence",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Mutate, a residue picked, then Discard", 0x0499e229c5f1cab8}}},
    // A raw sequence threaded again as it stood is no change.
    {"ASequenceThreadedAgainAsItStood",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x934ff67e40982723}}},
    // A layer fitted again where the first fit put it is no change.
    {"AFitAgainWhereTheLayerStands",
     {"walk/two_layers.pdb"},
     {{"Fit > Magic Fit (Quick Test)...", 0x61c9bf6f7027d68b},
      {"Fit > Magic Fit (Quick Test)...", 0x3f5227f7cca99e54}}},
    {"ABestFitAfterTheAlternateFits",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Fit > Explore Alternate Fits...", 0xc7dba243965fa455},
      {"Fit > Best (with Struct. Align)...", 0x3eaca46f3e47ee71}}},
    // An alternate-fits search that finds nothing leaves the layer where
    // it stood, and so unmarked.
    {"AlternateFitsThatMatchNothing",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Fit > Explore Alternate Fits...", 0x1a1ba719574cfe87},
      {"Fit > Explore Alternate Fits...", 0x22ad6a9cf1f324ab}}},
    {"SelectedResiduesFitAgain",
     {"walk/two_layers.pdb"},
     {{"Fit > Magic Fit (Quick Test)...", 0x45cebcf396b24299},
      {"Fit > Fit Selected Residues...", 0xc2aed29ae10d50f6}}},
    // Phi and psi set to what they are, by a drag or a command, are no
    // change.
    {"ARamachandranDragToWhereItStands",
     {"examples/1tii_gaps.pdb"},
     {{"a drag in the Ramachandran plot", 0x361f33305d207890},
      {"a drag in the Ramachandran plot", 0xa439831683309241}}},
    {"PhiPsiSetOnNothingThatMoves",
     {"examples/1lcd_fragment.pdb"},
     {{"File > Save > Selected Residues Only...", 0x58f5293dc65bd776},
      {"Select > All", 0x7d05f700aa7a2390},
      {"Build > Remove Selected Residues...", 0x23402c2a0cebe115},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x33af7de2b6dcfedf}}},
    // A shake of residues a raw sequence has not placed moves no atom a
    // save writes.
    {"AShakeOfUnplacedResidues",
     {"walk/two_layers.pdb"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x6d1e9a337adad577},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x15f0b98d692bcf54},
      {"Select > All", 0x29bc8ac151b92d01},
      {"Tools > Randomize Selected Groups...", 0x52f20665d3158d6b}}},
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
    // A transformation refused for want of a selection is no command: Undo
    // still gives back the one before it, the residue mutated since
    // elsewhere left as it is.
    {"ARefusedTransformationLeavesTheLastUndo",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Apply Transformation on Current Layer...", 0x83f8fe8b38884bd4},
      {"Build > Add Residue... and a pick", 0x45309f1626ceec9e},
      {"Tools > Apply Transformation on Current Layer...", 0x96e0af1c5f7f59c0},
      {"Edit > Undo", 0xd138e31a85baaf7c}}},
    // A break next to a modified residue, read back as a HET group and
    // made a residue by its links, stays a break in the file saved: after
    // it (MSE then ASP) and before it (MSE then MSE).
    {"ABreakAfterAModifiedResidueReadsBackAsABreak",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Break Backbone... and a pick", 0x2d719fdf850d95c8},
      {"File > Save > Project...", 0x69c3e7a24fd38edb}}},
    {"ABreakBeforeAModifiedResidueReadsBackAsABreak",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Break Backbone... and a pick", 0xd45ec112edec9760},
      {"File > Save > Layer...", 0xe0e05788efa4fb10}}},
    // A drag over the end of one chain and the start of the next selects
    // their terminal groups alone: no residue is selected, and no file
    // without atoms is written.
    {"TwoChainEndsSelectedWithoutTheirResiduesSaveNothing",
     {"examples/1tii_gaps.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0xa1769b4ec04c137a},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0xb21227e5688c58b3},
      {"a drag down the Control Panel's names", 0x645c76b8654fef46},
      {"File > Save > Selected Residues Only...", 0x8cdcf655392eb7f9}}},
    // A modified residue lists the peptide bonds to its neighbours among
    // its own bonds: Break Backbone beside it takes that entry away too, so
    // a turn across the break leaves no bond behind.
    {"ABreakBesideAModifiedResidueThenAStrand",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Break Backbone... and a pick", 0x75e140b4c6329427},
      {"Tools > Set Omega/Phi/Psi > Strand", 0x467343f5c9e57c39}}},
    {"ABreakBesideAModifiedResidueThenARamachandranDrag",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Move C-term part during Phi/Psi Changes", 0x83ec9159faf2b4dd},
      {"Build > Break Backbone... and a pick", 0x6f5efd85d0fcfa00},
      {"a drag in the Ramachandran plot", 0x4d7254702c390a88}}},
    // A selenomethionine starting its chain keeps its N-terminal hydrogens
    // in the hydrogen table: a shake carries them with its N.
    {"AShakenModifiedChainStartKeepsItsTerminalHydrogens",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Select > Visible Groups", 0x8ab558f7a22f2bf5},
      {"Build > Add Hydrogens", 0xe53e579b6acc997e},
      {"Tools > Randomize Selected Groups...", 0x75f37d00d259adad}}},
    // A residue added at the end a drag turned, before its Undo or after
    // it and before its Redo: the replay carries it along with the turned
    // side, and with it the carbonyl O Add Residue placed again and the
    // OXT it took away.
    {"AnUndoCarriesAResidueAddedAtTheTurnedEnd",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a drag in the Ramachandran plot", 0x5a2c386b1801f035},
      {"Build > Add Residue... and a pick", 0x65dfb1e160c98c6c},
      {"Edit > Undo", 0x4e4f4cc3305fedd3}}},
    {"ARedoCarriesAResidueAddedAfterTheUndo",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a drag in the Ramachandran plot", 0x5a2c386b1801f035},
      {"Edit > Undo", 0x4e4f4cc3305fedd3},
      {"Build > Add Residue... and a pick", 0x65dfb1e160c98c6c},
      {"Edit > Redo", 0x3f6985ff218016f6}}},
    // The layer a selection drag moved held still since in the Control
    // Panel: its Undo moves nothing, says why, and stays on offer.
    {"TheUndoOfASelectionDragOnALayerHeldStillSince",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a Move Selection drag in the 3D view", 0xff5edd4134241335},
      {"a click on the Control Panel's Can Move box", 0xae406a392dd86f84},
      {"Edit > Undo", 0x2fad05dd12c35c9d}}},
    // A loop from the database over a modified residue shaken before: the
    // side chain no rotamer is put on goes with its backbone.
    {"AModifiedResiduesSideChainGoesWithItsScannedLoop",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Randomize Selected Groups...", 0x5280d462660b6a1a},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0xeebe66108e07b8ab}}},
    // A line of an older list clicked again: the force field's hydrogens a
    // click's energy placed follow their carriers from where they stood
    // before the click, not from where the candidate's backbone carried
    // them on its way.
    {"TheEnergysHydrogensFollowALoopLineClickedAgain",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0x485c0a1a53d50450},
      {"Build > Build Loop... with its anchors and a line clicked", 0x9fd0a0521af63366},
      {"a click on a line of the loop list", 0xc9f7ed72cf965135}}},
    // A residue rebuilt as it stands marks nothing: a glycine as a glycine
    // left pending, a threaded residue on the rotamer it was threaded with
    // accepted, and a glycine as a glycine on a layer a removal marked.
    {"AGlycineMutatedToAGlycineAndLeftPendingTakesNoMark",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Mutate, a residue picked, left pending", 0xbd95a2fc2f769e59}}},
    {"AThreadedResidueMutatedOntoItsOwnRotamerTakesNoMark",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x5e461b50c64a3a6c},
      {"Mutate, a residue picked, then Accept", 0x1bdfbebea6569dea}}},
    {"AGlycineMutatedToAGlycineOnAMarkedLayerAddsNoMark",
     {"examples/2beg_chain_a.pdb"},
     {{"Select > All", 0x673dc3ec478c7c39},
      {"Build > Remove Selected Residues...", 0xb217ae8f903425de},
      {"Mutate, a residue picked, then Accept", 0x4765d4e4a0c1c540}}},
    // A mutation left pending in another chain changes the hydrogens of
    // its residue alone: the replay of a drag still gives back, as the
    // minimisation left them, the hydrogens of the residues it moved and
    // of those around it, whether the mutation came before the Undo or
    // between it and the Redo.
    {"AnUndoGivesBackTheMinimisedHydrogensPastAPendingMutationElsewhere",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Energy Minimisation...", 0xa28c4a7b7a56ac67},
      {"a Move Selection drag in the 3D view", 0x9f49f5dd9eac57f7},
      {"Mutate, a residue picked, left pending", 0x4a8b571e26f49327},
      {"Edit > Undo", 0x08c2a9b9b17d57b0}}},
    {"ARedoGivesBackTheMinimisedHydrogensPastAPendingMutationElsewhere",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Energy Minimisation...", 0xa28c4a7b7a56ac67},
      {"a Move Selection drag in the 3D view", 0x9f49f5dd9eac57f7},
      {"Edit > Undo", 0x08c2a9b9b17d57b0},
      {"Mutate, a residue picked, left pending", 0x4a8b571e26f49327},
      {"Edit > Redo", 0x3f6985ff218016f6}}},
    // A mutation keeps the backbone a minimisation left stretched: the
    // residue it builds is held to the chemistry's lengths only in the
    // bonds it placed anew.
    {"AMutationKeepsTheBackboneAMinimisationLeft",
     {"examples/1tii_gaps.pdb"},
     {{"a Move Selection drag in the 3D view", 0x75c91a013d0a5796},
      {"Tools > Energy Minimisation...", 0xb5d8a79c83ca4807},
      {"Mutate, a residue picked, then Accept", 0xbd609e52c1c0aaeb}}},
    // The file's hydrogens taken away and the program's put on after a
    // drag: its Undo turns the chain back and places the program's
    // hydrogens on it again, not the file's the record kept.
    {"AnUndoPastHydrogensPutOnAnewPlacesThemAgain",
     {"examples/1lcd_fragment.pdb", "walk/two_layers.pdb"},
     {{"a drag in the Ramachandran plot", 0xb3ce4af7324c8d22},
      {"Build > Remove Hydrogens (All)", 0xd3b2b9dcc0a1758d},
      {"Build > Add Hydrogens", 0xe78798670a7f6cf5},
      {"Edit > Undo", 0x3000ece1cbbec81f}}},
    {"EnergyReportAfterRemovingResiduesReadsBackTheSame",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a drag down the Control Panel's names", 0x627d36b2b58e639b},
      {"Edit > Undo", 0xadd44f7f4cc2d2b0},
      {"Build > Remove Selected Residues...", 0x58a4160eedb4f353},
      {"Tools > Compute Energy (Force Field)", 0xc759223a7069dd01}}},
    // A torsion set elsewhere turns the chain of a cysteine outside a
    // loop, bonded into it, after the loop's search: a line clicked then
    // starts that cysteine from the sulfur the loop's rebuilds keep for it
    // as it turned with its residue, not from where it stood at the search.
    {"ALoopLineClickedAfterItsBondedCysteineOutsideTurned",
     {"examples/1tii_gaps.pdb"},
     {{"Build > Add Residue... and a pick", 0x219ab98c92211102},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0x02251210fb3fbede},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x18d1cfc25f21a296},
      {"a click on a line of the loop list", 0xbdb793ae99a0cfe0}}},
    // A water added to a threaded model, then the raw sequence threaded
    // again: the saved project reads back with that water as it stands.
    {"AWaterAddedToAThreadedModelSurvivesThreadingAgain",
     {"examples/1tii_gaps.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x7bb3ac2991475c5c},
      {"Build > Add H2O and a pick", 0x8b12ac40776cec90},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0xc9fbfe7a065c8f55},
      {"File > Save > Project...", 0x2522c78efc5f1d74}}},
    // A residue added on a threaded model after a gap key: the saved file
    // reads back with every residue of the model.
    {"AResidueAddedAfterAGapKeyReadsBack",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a gap key in the Align window", 0xda7a42dc66a571f8},
      {"Build > Add Residue... and a pick", 0xa4aba8a7e0008ac4},
      {"File > Save > Layer...", 0x7e364fde07cb069a}}},
    // A Ramachandran drag moves the anchors of a listed loop after its
    // search: the line no longer closes where it says, and its click is
    // refused and builds nothing.
    {"ALoopLineWhoseAnchorsMovedSinceBuildsNothing",
     {"examples/1lcd_fragment.pdb", "walk/two_layers.pdb"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0x5a44c289c601da81},
      {"a drag in the Ramachandran plot", 0x5ea4854ad11090b8},
      {"a click on a line of the loop list", 0xdeb491613da2ffb6}}},
    // A selection drag, then a loop from the database rebuilt over atoms
    // the drag moved: the Undo gives back the model before the loop.
    {"TheUndoAfterALoopOverDraggedAtoms",
     {"examples/1lcd_fragment.pdb", "walk/two_layers.pdb"},
     {{"a Move Selection drag in the 3D view", 0x8728182d56c158b7},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0x8ee27383d19aefe7},
      {"Edit > Undo", 0xfabb70946d3ace97}}},
    // A mutation left pending, a save, a move and its Undo: the move and
    // the Undo each change what a save writes, so each marks the layer;
    // the mutation no longer gives its marks back once another command
    // marked the layer, and the Undo is judged by itself.
    {"AMoveAndItsUndoAfterASaveDuringAPendingMutation",
     {"examples/1tii_gaps.pdb", "walk/two_layers.pdb"},
     {{"Mutate, a residue picked, left pending", 0xe09754658ced7de1},
      {"a drag down the Control Panel's names", 0xf123d2000fc81290},
      {"File > Save > Layer...", 0x073bbfe89b5c062a},
      {"Tools > Apply Transformation on Current Layer...", 0x6446f38038817533},
      {"Edit > Undo", 0x9a665a46c715d7a9}}},
    {"ASelectionDragAndItsUndoAfterASaveDuringAPendingMutation",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Mutate, a residue picked, left pending", 0x891f833b7f58827a},
      {"File > Save > Layer...", 0xb3cf4515977d97f6},
      {"a Move Selection drag in the 3D view", 0xd62e6e57f598b2c5},
      {"Edit > Undo", 0x664a00e3bac03369}}},
    // A drag, then a minimisation that leaves the template's last carbonyl
    // 0.82 A long (its OXT held still): threading again copies the
    // template's backbone as it stands.
    {"ThreadingCopiesATemplateBackboneAMinimisationLeftStrained",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a Move Selection drag in the 3D view", 0x9e340dd4d6455735},
      {"Tools > Energy Minimisation...", 0x3b6aef2c0ceff175},
      {"a gap key in the Align window", 0xa0dd2dc92c9bf1db}}},
    // A loop list, then the first anchor mutated and left pending: the
    // click settles the mutation first; a line's pair for the anchor is
    // one of the old residue type's, so an anchor of another type since
    // refuses the line and builds nothing.
    {"ALoopLineAfterItsFirstAnchorWasMutated",
     {"examples/2beg_chain_a.pdb"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0xd0320789a8a0303e},
      {"Mutate, a residue picked, left pending", 0x5c2fbf6a73391d8e},
      {"a click on a line of the loop list", 0xd5a17d64d3595fac}}},
    // A loop searched where the first anchor began a placed stretch of a
    // threaded model; threading again placed the residue before it, whose
    // C would turn the anchor's phi: the line is refused.
    {"ALoopLineAfterThreadingAgainGaveItsFirstAnchorAPreviousResidue",
     {"walk/two_layers.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x3e82a6ecdcefdadf},
      {"Build > Build Loop... with its anchors and a line clicked", 0xdc40615fdb4c7ac1},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x3bc0aab104e31147},
      {"a click on a line of the loop list", 0x4110f5eb6ece7632}}},
    // Turned torsions, then a fragment fetched from the loop database: the
    // database holds only fragments whose backbone bonds have their usual
    // lengths, so the fetched loop keeps its chemistry.
    {"AFetchedLoopKeepsItsBackboneBonds",
     {"examples/1lcd_fragment.pdb"},
     {{"Tools > Set Omega/Phi/Psi > Helix", 0xd291bc3f3735396d},
      {"Tools > Set Omega/Phi/Psi > Helix", 0x15342cf582168945},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x7aceb428f991fcca},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0x634fc90af1e9d405}}},
    // A loop list searched on the template, then a gap key that brings the
    // threaded model to the front: a line clicked builds its loop on the
    // model, from the model's range as it stands, and the closure the line
    // states is the template's.
    {"ALoopLineClickedOnAnotherLayerThanItsSearch",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0x72f06d9e42361e11},
      {"a gap key in the Align window", 0xee21867b56722e05},
      {"Tools > Compute Energy (Force Field)", 0x8152d01422b474c1},
      {"a click on a line of the loop list", 0xf05c59c0e4f2d585}}},
    // A loop closed 0.3 A off its peptide on the template, the link then
    // broken, and the model threaded again: threading links the model's
    // residues by distance, at the template's C to N across the break.
    {"ThreadingLinksAcrossATemplatesBreakAtItsDistance",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Remove Selected Residues...", 0xd29d950ce08660b1},
      {"Build > Remove Selected Residues...", 0x1c0969bc84487f37},
      {"Build > Build Loop... with its anchors and a line clicked", 0x5e4585261d1bfb4b},
      {"Build > Break Backbone... and a pick", 0x18f276b428b2f94f},
      {"a gap key in the Align window", 0x3b8f89a3995fdca3}}},
    // A shake across a DNA strand with its own hydrogens, then Save: each
    // of the base's hydrogens reads back on the atom its name gives, not
    // on the ring nitrogen the shake left nearer.
    {"AShakenBasesHydrogensReadBackOnTheirNamedAtoms",
     {"examples/1lcd_fragment.pdb"},
     {{"a drag down the Control Panel's names", 0x5987655491a4f8dd},
      {"Tools > Randomize Selected Groups...", 0x20d0f22882048954},
      {"File > Save > Layer...", 0x31438ba512784089}}},
    // A threaded model fitted onto its template, where it already stands,
    // then Unfit with the other layers following: the merged layer moves
    // by the fit's inverse, within the file's rounding, and is not marked.
    {"UnfitOtherFollowMovesALayerWithinTheFilesRounding",
     {"walk/two_layers.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0xb7460f4954f2e489},
      {"Fit > Fit Selected Residues...", 0x9c4f76db60a8e4b4},
      {"Edit > Create Merged Layer from Selection", 0xc1013fed384ca859},
      {"Fit > Unfit Current Layer (other follow)", 0x2e9de35bdbc5ba89}}},
    // A drag that brings the template's residues either side of the
    // variant's deletion within a bond of each other: threading links the
    // model's residues copied from them at that distance.
    {"ThreadingLinksADeletionAtTheTemplatesDistance",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a Move Selection drag in the 3D view", 0x9c131a4f7874f5eb},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x232c9fa3d09f3a89}}},
    // Add Hydrogens, a loop and its line clicked, the same line clicked
    // again: the model and its hydrogens as they were, the layer not
    // marked by the second click.
    {"ALoopLineClickedAgainAfterAddHydrogensMarksNothing",
     {"structures/1ubq.pdb"},
     {{"Build > Add Hydrogens", 0xff5c84ee6c048233},
      {"Build > Build Loop... with its anchors and a line clicked", 0xadf3446c181e37c7},
      {"a click on a line of the loop list", 0x6e04a86d958c214e}}},
    // Torsions set by hand that bring a heavy atom 0.36 A from a lysine's
    // HZ2, then a mutation: the hydrogen stands on the NZ its name gives,
    // not on the atom the clash brought nearer.
    {"AHydrogenIsMeasuredOnTheAtomItsNameGives",
     {"examples/1tii_gaps.pdb"},
     {{"a drag down the Control Panel's names", 0x178e163a56fdc177},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x2fbbbf0965f80741},
      {"Build > Add Hydrogens", 0x36168918199eb4d4},
      {"Build > Remove Selected Residues...", 0x01731896fcd618d5},
      {"a drag down the Control Panel's names", 0xe724ee639b9da3a6},
      {"Tools > Set Omega/Phi/Psi > Other...", 0xc688fe9c8967a7af},
      {"Mutate, a residue picked, then Accept", 0xe0927f26c32a85d4}}},
    // The same after a shake: an asparagine's 2HD2 beside an atom the
    // shake brought 0.35 A near it.
    {"AShakenHydrogenIsMeasuredOnTheAtomItsNameGives",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Energy Minimisation...", 0x33f08fc82bef41fe},
      {"Build > Add H2O and a pick", 0xdb6355a7b69b4586},
      {"Mutate, a residue picked, left pending", 0x2cf385efd49faef4},
      {"a drag in the Ramachandran plot", 0x28bee9857d3ccea2},
      {"Tools > Randomize Selected Groups...", 0x31df2e3e05d8efbd},
      {"Tools > Compute Energy (Force Field)", 0xa1cf796696e5b250}}},
    // A loop gives the first residue its N-terminal group, a mutation makes
    // it a proline: its N carries the NH2+'s two clear of the ring, and the
    // energy report is the energy of the model saved and read back.
    {"AMutationToProlineAtAChainStartMakesItsNTerminusOver",
     {"walk/two_layers.pdb"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0xce31d2b61b2aceeb},
      {"Mutate, a residue picked, then Accept", 0x5480ae66c78e8bfb},
      {"Tools > Compute Energy (Force Field)", 0xd42c27d366c232ca}}},
    // Add Hydrogens, then a mutation to a histidine whose surroundings
    // favour the hydrogen on NE2: the force field's slot named HD1 holds no
    // hydrogen on NE2.
    {"AMutatedHistidinesRingSlotHoldsNoHydrogenOnTheOtherNitrogen",
     {"structures/1ubq.pdb"},
     {{"Build > Add Residue... and a pick", 0x257f508341b9335d},
      {"Build > Add Hydrogens", 0x8fac8af64066a10e},
      {"Mutate, a residue picked, then Accept", 0xf2bd74a9679742f1}}},
    // A minimised model, a Ramachandran drag, a residue added at the end
    // it moved, Undo: the replay onto a model changed since places again
    // the hydrogens around the move's edge (ARG 42 HE, THR 55 HG1), not
    // where the minimisation left them.
    {"AnUndoOntoAModelChangedSincePlacesHydrogensAgainAtTheEdge",
     {"structures/1ubq.pdb"},
     {{"Tools > Energy Minimisation...", 0x0f1122fdf2ce7651},
      {"a drag in the Ramachandran plot", 0xf88be2f7ae2d6ac8},
      {"Build > Add Residue... and a pick", 0xf9e5c679268b6391},
      {"Edit > Undo", 0x7fe24e339f32a382}}},
    // The same after Break and Ligate Backbone took the drag's terminal
    // groups away: SER 26 HG placed again.
    {"AnUndoAfterBreakAndLigatePlacesHydrogensAgainAtTheEdge",
     {"examples/2beg_chain_a.pdb"},
     {{"a drag down the Control Panel's names", 0xd4ed9292314a6ae8},
      {"Build > Remove Hydrogens (All)", 0xa3c55f62c5be6766},
      {"Tools > Energy Minimisation...", 0x1e5af1133a8810aa},
      {"a drag in the Ramachandran plot", 0x19934ecc68b39af8},
      {"Build > Break Backbone... and a pick", 0xead19ae8b2e04b8b},
      {"Build > Ligate Backbone and a pick", 0x3cd55a548c6f2ad3},
      {"Edit > Undo", 0xf6878fe3a6f80058}}},
    // A transformation of the selection stretches links by 10 A, the
    // minimisation leaves THR 196 HG1 0.69 A from its oxygen, Add
    // Hydrogens keeps it and places the force field's anew: the potential
    // puts the force field's HG1 on the model's own, which is that
    // hydrogen, measured as the table's.
    {"TheForceFieldsHydrogenOnTheModelsOwnIsThatHydrogen",
     {"examples/1tii_gaps.pdb"},
     {{"Tools > Apply Transformation on Current Layer...", 0xfc5450aa03b4b786},
      {"Tools > Energy Minimisation...", 0x2ba2592d6ba4a2b2},
      {"Build > Add Hydrogens", 0x069093ec087723a6},
      {"Tools > Compute Electrostatic Potential", 0xf65a11fac783807e}}},
    // A transformation, Remove Hydrogens (Non Polar), Undo: the replay onto
    // hydrogens changed since places LYS 6's amide hydrogen again.
    {"AnUndoAfterRemoveHydrogensNonPolarPlacesHydrogensAgainAtTheEdge",
     {"structures/1ubq.pdb"},
     {{"Select > Secondary Structure", 0x6c44d6c26b486569},
      {"Tools > Energy Minimisation...", 0x932de109be4b4ee6},
      {"Tools > Apply Transformation on Current Layer...", 0xafce3e16f338204f},
      {"Build > Remove Hydrogens (Non Polar)", 0x8d69e43c4f7ec4ac},
      {"Edit > Undo", 0x8ec1744e394d51fb}}},
    // An energy gives the selenomethionine at the chain start its terminal
    // groups, its amide placeholder becoming the third hydrogen of its N;
    // a shake of every residue, then the energy report: the hydrogen went
    // with its N, so the saved file writes it and reads back the same
    // energy. After a minimisation, and after Compute Energy.
    {"AShakenModifiedNTerminusKeepsItsThirdHydrogen",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Energy Minimisation...", 0x84f5fe2974aa6795},
      {"Select > All", 0x95a91753aef6abde},
      {"Tools > Randomize Selected Groups...", 0xe550fb6af99f592b},
      {"Tools > Energy Minimisation...", 0xe76083abe3ce9188}}},
    {"AShakenModifiedNTerminusKeepsItsThirdHydrogenForAnEnergy",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Compute Energy (Force Field)", 0xf7ff018c3f26fcc2},
      {"Select > None", 0x189e5472cc7e266e},
      {"Tools > Randomize Selected Groups...", 0x024366310086698b},
      {"Tools > Compute Energy (Force Field)", 0xf189cd7c19e281d7}}},
    // A disulfide-bonded cysteine mutated to a cysteine: the library's
    // rotamer puts its sulfur 2.36 A from its partner's, which pairs them.
    {"ACysteineRebuiltOnARotamerPairsItsSulfurWithinReach",
     {"walk/two_layers.pdb"},
     {{"Build > Scan Loop Database... with its anchors and a line clicked", 0x2007d174ee114bbe},
      {"Build > Remove Selected Residues...", 0xa2022420957613cf},
      {"Build > Add Residue... and a pick", 0x9773c2b47a4ec1bc},
      {"Mutate, a residue picked, then Accept", 0xf16cdcdab1928d29}}},
    // Residues removed after a selenomethionine, which then ends its chain
    // linked to the one before it: the saved file's link records after it
    // count its OXT as the file does, among its HETATM lines.
    {"LinkRecordsAfterAChainEndingInALinkedModifiedResidue",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Add Residue... and a pick", 0x56a81a6b6cf058d0},
      {"Build > Remove Selected Residues...", 0x49802bb258fb97dd},
      {"Tools > Apply Transformation on Current Layer...", 0x08da849ecca66d06},
      {"Build > Build Loop... with its anchors and a line clicked", 0x995cd4ba3fe971e9},
      {"File > Save > Layer...", 0x3d91174576c6e815}}},
    // An energy gives the proline starting the chain its NH2+, Add Residue
    // puts a residue before it: the new N-terminus gets its own third
    // hydrogen, so the saved file writes three and reads back the energy.
    {"AResidueAddedBeforeAProlineNTerminusGetsItsThirdHydrogen",
     {"examples/1lcd_fragment.pdb"},
     {{"Build > Remove Selected Residues...", 0xbdca980bd1f34bbe},
      {"Build > Remove Hydrogens (All)", 0x31248f06e9a80d83},
      {"Tools > Compute Energy (Force Field)", 0x101b606465744351},
      {"Build > Add Residue... and a pick", 0x10f8277de9fdafd9},
      {"Tools > Compute Energy (Force Field)", 0x21fc480aa3231cfa}}},
    // A minimisation leaves LEU 200's amide hydrogen 0.83 A from its N,
    // the force field's with it; the exhaustive search of side chains
    // leaves the amide's slot as it was: no bond the step built.
    {"ASideChainSearchLeavesAMinimisedAmideHydrogenAsItWas",
     {"examples/1tii_gaps.pdb"},
     {{"Select > Groups with same Color as... and a pick", 0xc7c6a481e164bebd},
      {"a drag in the Ramachandran plot", 0xcb648ae2e7b46109},
      {"Tools > Energy Minimisation...", 0x4d2debf1a92f7c39},
      {"Tools > Fix Selected Sidechains > Exhaustive Search", 0xc846ba387947e3c2}}},
    // A Ramachandran drag bends PHE 18's ring out of shape, a minimisation
    // pulls its HZ 1.48 A off CZ and 1.18 A from CE1: it is placed again
    // on CZ, the carrier its topology gives, not kept for the atom nearest.
    {"AHydrogenARunOutranIsJudgedOnItsTopologysCarrier",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"a drag down the Control Panel's names", 0x5d22962a6d32996f},
      {"a Move Selection drag in the 3D view", 0xe185b7219d009841},
      {"a click on a layer's name in the Align window", 0xa02b9326995701d5},
      {"Build > Remove Selected Residues...", 0x1888fdc25e9576f9},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0xc70ed6a51e735f9c},
      {"Select > Secondary Structure", 0x8ae71f32f373326c},
      {"a drag in the Ramachandran plot", 0x36d0fb2844439213},
      {"a drag down the Control Panel's names", 0x5ab9e7d63efe9e09},
      {"Tools > Energy Minimisation...", 0xf769ef6dc3cbb685}}},
    // Two shakes bring VAL 36's O 0.85 A from its amide hydrogen, which
    // stands 1.00 A from its N: the walk measures an amide H on its N.
    {"AnAmideHydrogenIsMeasuredOnItsNWhateverAShakeBroughtNear",
     {"examples/2beg_chain_a.pdb"},
     {{"Tools > Fix Selected Sidechains > Exhaustive Search", 0xdbf99aa261288f3f},
      {"Tools > Randomize Selected Groups...", 0xfa7068d5bc02d8d0},
      {"Tools > Randomize Selected Groups...", 0xcc73b4eb9cb364ee},
      {"Tools > Compute Energy (Force Field)", 0xe8f1e2b454a81748}}},
    // A minimisation pulls on links a transformation stretched and leaves
    // LEU 6's N-CA 1.10 A long; a mutation to proline keeps that backbone,
    // so the ring it builds closes 1.66 A from the N.
    {"AProlineRingClosesOnTheBackboneItIsBuiltOn",
     {"examples/1lcd_fragment.pdb"},
     {{"Build > Break Backbone... and a pick", 0x619ec3388ac9bde6},
      {"Build > Break Backbone... and a pick", 0xf00aa80a7b416b74},
      {"Tools > Apply Transformation on Current Layer...", 0x0c698be66e1454e1},
      {"Tools > Energy Minimisation...", 0x337dfe8f83286252},
      {"Mutate, a residue picked, then Accept", 0x5fbe4de1965a43f7}}},
    // The same when the side chains are fixed: a minimisation leaves a
    // proline's N-CA 4.57 A long, and the ring rebuilt on it closes 2.88 A
    // from the N.
    {"AProlineRingRebuiltOnAStretchedBackboneClosesWhereItCan",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Apply Transformation on Current Layer...", 0x7609dfff59739620},
      {"Tools > Set Omega/Phi/Psi > Other...", 0x0bfcdbe0dfbe2da0},
      {"Tools > Energy Minimisation...", 0x4d4b0e7274a7173e},
      {"a drag down the Control Panel's names", 0x0bd467f6a5400aa6},
      {"Select > Accessible aa...", 0xc07bbc302dbad288},
      {"Tools > Fix Selected Sidechains > Quick and Dirty", 0x3fa22a77f446201d}}},
    // Add Residue rebuilds ASP 8's carbonyl O after a Ramachandran drag
    // turned it, and by chance one of its coordinates stays within 0.001 A:
    // the Undo carries the whole atom along, not that coordinate back.
    {"AnUndoCarriesAnAtomPlacedAgainSinceWholeWhateverItKept",
     {"examples/1lcd_fragment.pdb"},
     {{"Tools > Set Omega/Phi/Psi > Other...", 0x5394b7da44b207a5},
      {"a drag in the Ramachandran plot", 0x0e8d1bb69b8daf86},
      {"Build > Add Residue... and a pick", 0x0da9b201b519ebff},
      {"Edit > Undo", 0x58f03881839e8b84}}},
    // A Ramachandran drag and a minimisation pull CYS 198's sulfur 2.73 A
    // from CYS 218's, past the pairing reach: the pair is no more, as the
    // saved file has it, and the report is the energy without it.
    {"AMinimisationThatPullsADisulfideApartUnpairsIt",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Build > Build Loop... with its anchors and a line clicked", 0xfb5982afcd64af04},
      {"a drag in the Ramachandran plot", 0x971d5521a64ace8d},
      {"Tools > Energy Minimisation...", 0x3152c05557d645e3},
      {"File > Save > Layer...", 0x51d3a2c4b6e7f809},
      {"Tools > Compute Energy (Force Field)", 0x2b8e4f1a6c3d5e70}}},
    // A minimisation pulls ASP 55's N, first of a threaded stretch, 0.8 A
    // away from its N-terminal group's hydrogens: the one left 1.82 A from
    // the N is placed again, where the terminus has room for it.
    {"AHydrogenOfAnNTerminalGroupARunOutranIsPlacedAgain",
     {"structures/1ubq.pdb"},
     {{"Build > Remove Selected Residues...", 0xe1b7b732828c126d},
      {"Tools > Energy Minimisation...", 0x33a920394e87d3a7},
      {"a drag in the Ramachandran plot", 0xa43d579cf41f717e},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x1525131f6e6328e1},
      {"Tools > Energy Minimisation...", 0x7f45fcca1fe35f57},
      {"File > Save > Layer...", 0x1},
      {"Edit > Create Merged Layer from Selection", 0xc0f06d2afe5d208f}}},
    // A loop line places the hydrogens around the loop again, TYR 164's on
    // a residue the drag moved among them, at their places to the last bit
    // or so: the Undo of the drag still gives back exactly the hydrogens it
    // found (TYR 169's hydroxyl H among them), not ones placed anew.
    {"AnUndoGivesBackTheHydrogensItFoundThoughALoopPlacedSomeAgainAtTheirPlaces",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Select > None", 0xe10d7f66e1cbb5d1},
      {"a drag in the Ramachandran plot", 0x0c8580d2c456b4d4},
      {"Build > Break Backbone... and a pick", 0x86418a1187f93eba},
      {"a drag in the Ramachandran plot", 0xe52d55155b11b5dd},
      {"Build > Add Hydrogens", 0x823010b8e17300b5},
      {"Fit > Magic Fit (Quick Test)...", 0x55c6b89fbde92cb6},
      {"Edit > Assign Coil-Type to Selected aa", 0x33abccbb545fd378},
      {"Tools > Move C-term part during Phi/Psi Changes", 0xe7c0e52ad6046c90},
      {"a drag in the Ramachandran plot", 0xd5f2cc8974492d65},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0x7d0d63fd0b575f9a},
      {"Edit > Undo", 0x5745322b7565b287}}},
    // A database scan opens its list over the phi/psi list of a Build Loop
    // before it: a click there lands in the list in front, whatever slot
    // the older list holds.
    {"AClickOnTheLoopListsLandsInTheOneInFront",
     {"structures/1A8O.pdb", "walk/1a8o_variant.fasta"},
     {{"Tools > Energy Minimisation...", 0x53ac87ff8fd458f8},
      {"a drag in the Ramachandran plot", 0x51e28cfa15914135},
      {"Build > Break Backbone... and a pick", 0xc2ba332decc7cc21},
      {"Build > Build Loop... with its anchors and a line clicked", 0x79f1da5d2f086007},
      {"a click on a text window's close box", 0xa13d3b635229d024},
      {"Build > Scan Loop Database... with its anchors and a line clicked", 0x24f37232d86f2322},
      {"a click on a line of the loop list", 0x1ba1eeae5332ca7d}}},
    // The merge writes the second layer's selected LEU 17 right after the
    // first layer's: read back as one residue, the merged layer's LEU 17
    // held both copies, its H on the other copy's N.
    {"AMergedLayerKeepsTwoCopiesOfOneResidueApart",
     {"examples/2beg_chain_a.pdb"},
     {{"File > Save > Layer...", 0x2fa2583b60119574},
      {"Select > Inverse Selection", 0x60812967ebb8303d},
      {"File > Open PDB File... of a saved file", 0x91171e902682a4ae},
      {"Select > Extend to other layers", 0x9855b54909e0b323},
      {"Build > Add Residue... and a pick", 0xf77bd25bcac8c0c9},
      {"Tools > Set Omega/Phi/Psi > Helix", 0x7d49f0f837d04104},
      {"Edit > Create Merged Layer from Selection", 0xe4e68ef141e5bf27}}},
    // A break made after the search between the loop's last residue and
    // its second anchor: the line clicked joined the loop's side only, so
    // an energy's preparation put an N-terminal group inside the range and
    // the line's scores were taken on it (C to its H, 1.108 A).
    {"ALoopLineJoinsABreakAtItsSecondAnchorWhole",
     {"examples/2beg_chain_a.pdb"},
     {{"Build > Break Backbone... and a pick", 0x61f30576bff61d2a},
      {"Build > Add Residue... and a pick", 0xf435414a9dbb9f8f},
      {"Build > Remove Selected Residues...", 0xfd516d7f733574de},
      {"Build > Build Loop... with its anchors and a line clicked", 0xfb6b2c426d587ea9},
      {"Build > Break Backbone... and a pick", 0x59e50a370f933818},
      {"a click on a line of the loop list", 0x7234fe98ea155e90}}},
    // A second Build Loop finds nothing and opens no list, but the program
    // keeps its range: a line of the first list, clicked after a
    // minimisation moved its anchors a little, is built from its range as
    // it stands, as a list read from a file is, and closes 1.323 A where
    // the line said 1.375.
    {"ALineOfAnOlderLoopListClosesAsItsRangeNowStands",
     {"examples/2beg_chain_a.pdb"},
     {{"a drag down the Control Panel's names", 0xaf4d64fe8aa4e27e},
      {"Tools > Set Omega/Phi/Psi > Helix", 0x1af8556557f8f2a0},
      {"Build > Build Loop... with its anchors and a line clicked", 0xeed513edc0192c32},
      {"Tools > Energy Minimisation...", 0x688d6ed8727b4aa9},
      {"Build > Build Loop... with its anchors and a line clicked", 0x10b7c74979b4a780},
      {"a click on a line of the loop list", 0x20cff48406151951}}},
    // A shake of a HET group that holds its own hydrogens (MPD 400 of
    // 3al1): each goes with the atom it stands on, and its copy in the
    // table with it, rather than standing 1.47 A from its carrier.
    {"AHetGroupsHydrogenFollowsItsCarrierThroughAShake",
     {"examples/3al1.pdb"},
     {{"Tools > Randomize Selected Groups...", 0x8b45dc1eb0f235de},
      {"File > Save > Layer...", 0x1}}},
    // A Redo of a transformation that stretched the link before a residue
    // mutated since gives back the link as the command left it: the
    // residue is known there by its old name.
    {"ARedoGivesBackALinkToAResidueMutatedSince",
     {"walk/two_layers.pdb"},
     {{"Fit > Raw Sequence of a variant of a structure's sequence", 0x1107bdd8ef3419f4},
      {"Tools > Apply Transformation on Current Layer...", 0xdc5c596bf9ed9cf6},
      {"Edit > Undo", 0xd37e3cd8bee235cd},
      {"Mutate, a residue picked, then Accept", 0xce8ec2a575d05ebc},
      {"Edit > Redo", 0x5017a12d613cedbc}}},
    // The spread of two layers written into their B-factors leaves the
    // threaded layer's as they were (every atom of it unplaced in one of
    // the two, none): no edit of that layer.
    {"BFactorsWrittenAsTheyWereAreNoEdit",
     {"examples/2beg_chain_a.pdb"},
     {{"Build > Remove Selected Residues...", 0xfa91dd4f476d044e},
      {"Build > Build Loop... with its anchors and a line clicked", 0xe0e24bdfcaebf28a},
      {"Fit > Raw Sequence of a variant of a structure's sequence", 0x88bb9f3fb0165a11},
      {"Build > Build Loop... with its anchors and a line clicked", 0x0302eca565f3dc05},
      {"Tools > Set Layer Std Dev. into B-factors", 0x590b1befb297dc34}}},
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
