// Mutation and rotamer application: a library rotamer put on a residue's
// backbone, the choice of the best rotamer by its contact score, the Mutate
// pick tool with its pending mutation (Accept keeps it, Discard puts the old
// residue back exactly, even on a backbone that moved meanwhile), the
// rotamer arrows and '*', and the rotamer status line.
//
// The contact score of a rotamer is 2 x clash score - H-bond count of the
// placed side chain against the rest of the layer, as a signed 16-bit
// number; lower is better, the lowest-numbered rotamer wins a tie. Only the
// groups whose contact spheres reach the residue are scored (the score is
// the one a pass over every group gives).
//
// + A residue the library has no rotamers for (an empty range, 'X') is left
//   unchanged; so is one whose N, CA, C are unplaced or collinear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/point.h"

struct GroupRecord;

// The residue under mutation is gMutationLayer / gMutationGroup
// (model/state.h), pending while gMutationActive is set.
extern char gMutationOldCode;           // code when it was picked
extern int gMutationRotamerChoice;      // -1 the best one
extern uint8_t gMutationSameType;
extern char gSavedResidueName[4];
extern int gSavedSideChainCount;
extern Point3 gSavedGroupCoords[20];    // heavy atoms minus CA, before the mutation
extern int gRotamerClass;               // 0 coil, 1 helix, 2 strand
extern uint32_t gRotamerFirst;          // first point of the range in gRotamerLibrary
extern int gRotamerCount;
extern int gRotamerIndex;
extern int16_t gRotamerScore;

// The structure class of the flags and the range of the code in it
// (gRotamerClass, gRotamerFirst, gRotamerCount).
void SelectRotamerRange(char code, uint32_t groupFlags);

// Puts rotamer r of the range SelectRotamerRange chose last on the group's
// side chain (atoms 4 onward); false, nothing changed, when the library
// does not hold it or the backbone gives no frame.
bool PlaceRotamer(GroupRecord& g, int r);

// Puts rotamer gRotamerIndex of the current range on the residue under
// mutation, refreshes its H-bond and clash records and returns the score.
int16_t ApplyRotamer();
// The same over contact partners the caller collected once (side-chain
// fixing; see rotamer_contacts.h).
int16_t ApplyRotamerAmong(const std::vector<uint32_t>& partners);
// The rotamer of the current range with the lowest score on the residue
// under mutation, the first one on ties (rotamer 0 when none scores below
// 9999); the side chain is left at the last rotamer tried.
int ChooseBestRotamer(const std::vector<uint32_t>& partners);
// The same with partners reaching any rotamer of the range.
int ChooseBestRotamer();

// Rebuilds the residue under mutation as the amino acid with that code
// (0: its own type) with that rotamer (-1: the best one) and returns its
// score (0 for glycine). Leaves the mutation pending with all saved for
// Discard.
int16_t MutateGroup(char code, int rotamer);
// Settles any pending edit, makes the group the residue under mutation,
// rebuilds it as the amino acid with that code (best rotamer) and keeps it
// (the Y2K check's mutation) as the Mutate tool does (MutatePickedGroup).
void MutateAndAccept(int layer, int group, char code);

// The hydrogens Build > Add Hydrogens gives the amino acid's side chain
// (with `amide`, its amide hydrogen too), placed from the residue's own
// topology on the side chain as it stands and added to the layer's table;
// none when the force-field files cannot give the topology. A carrier whose
// hydrogens the table holds keeps them and gets none. In a layer that
// carries hydrogens on its carbons the side chain's carbons get theirs too.
void AddSideChainHydrogens(int layer, int group, bool amide);
// The same on the side-chain atoms marked in `built` only (by atom index):
// the atoms the loader built to complete a side chain.
void AddBuiltAtomHydrogens(int layer, int group, const std::vector<char>& built);

// The hydrogens the program built (those without a B-factor of their own)
// on the amino acid's side-chain carriers of one hydrogen, placed again as
// Add Hydrogens places them for the atoms as they stand now: where it
// chooses between two places (a hydroxyl's, a ring's, by the H-bonds their
// surroundings offer), the choice is made anew. A file's hydrogens, and
// those of carriers of several (which their carrier's bonds place), stay.
// A histidine's one ring hydrogen goes to the nitrogen of the tautomer Add
// Hydrogens chooses, unless its residue name fixes the tautomer.
void PlaceBuiltHydrogensAgain(int layer, int group);
// The same on each of the groups, the hydrogens' scores looked up in the
// layer's grid (HydrogenScoringGrid): the heavy atoms stay as they are
// meanwhile. The progress box shows when the work passes a second.
void PlaceBuiltHydrogensAgain(int layer, const std::vector<int>& groups);

// How far from an atom the hydrogens whose places depend on it can stand
// (A): a hydrogen's distance from its carrier and the farthest distance at
// which an atom changes the choice of its place.
double BuiltHydrogenReach();

// After an edit of the layer, in a layer that carries hydrogens: the amino
// acids with an atom within reach of the points (x, y, z triples: the
// atoms the edit changed, where they stood before it and where they stand
// now) get the hydrogens Add Hydrogens gives the model as it stands
// (PlaceBuiltHydrogensAgain), but those marked in `kept` (by group index).
void PlaceBuiltHydrogensNear(int layer, std::vector<double> points, const std::vector<uint8_t>* kept = nullptr);

// The heavy atoms of some groups of a layer as an edit finds them, the
// groups known by their records (groups inserted or removed meanwhile do
// not confuse it). Changed(), after the edit, gives the atoms it moved
// where they stood and where they stand (every atom of a group whose atoms
// it changed in number), as PlaceBuiltHydrogensNear takes them.
class HeavyAtomsBefore {
 public:
  HeavyAtomsBefore(int layer, const std::vector<int>& groups);
  std::vector<double> Changed() const;

 private:
  int layer_ = -1;
  std::vector<const GroupRecord*> records_;
  std::vector<int> indices_;
  std::vector<std::vector<double>> heavy_;
};

// The hydrogens of a residue just built anew as another amino acid (`was`
// its old residue name), in a layer that carries hydrogens: those of the
// old side chain go, as do the amide hydrogen a proline has no room for and
// a CA hydrogen where the new CB is (every CA hydrogen when a layer with
// carbon hydrogens goes to or from a glycine, which names them otherwise);
// the new side chain gets its own (AddSideChainHydrogens), and the N its
// amide hydrogen when it has none. The backbone's others stay.
void RenewResidueHydrogens(int layer, int group, const char* was);

// Rebuilds the atom records of the residue under mutation for the amino
// acid of that three-letter name; returns its polar-side-chain byte.
uint8_t BuildResidueAtomInfos(const char* name);

// The B-factor (x 100) a new atom of the group takes from its neighbours:
// the mean over the placed atoms of the group's backbone that have one,
// else over the backbones of the residues linked to it; 9999 (none) when
// none has one.
int NeighbourBFactor(int layer, int group);

// The Mutate tool (pick tool 7): with a mutation pending, asks Accept or
// Discard (confirm) or discards (no confirm) and ends it; with no tool
// running, starts the tool; at the first pick checks the residue and opens
// the amino-acid pop-up. Returns 0.
int PickMutateGroup(int confirm, int rotamerChoice);
// The pop-up closed: mutates the picked residue to the chosen code.
void MutatePickedGroup();
// Opens the amino-acid pop-up for the residue under mutation (gMutationLayer,
// gMutationGroup); MutatePickedGroup follows when it closes.
void OpenMutationChoice();
// Whether the pop-up opened for a residue of the layer awaits its choice:
// the edit it begins is pending as one under way is.
bool MutationChoiceAwaited(int layer);
// Whether the layer's marks of changes since the pending mutation on it
// began are the mutation's own: no other command marked the layer since
// its last action, so that an action of it that gives the layer back as
// it was may still give the marks back.
bool PendingMutationOwnsMarks(int layer);
// The question of a pending edit: caution alert 197 "^0 --> ^1" with Accept
// (1) and Discard (2); where the Toolbox cannot show it, the model's
// question (Yes = Accept), so that headless runs take queued answers.
int AskAcceptDiscard(const std::string& first, const std::string& second);
// 1 Accept, 2 Discard.
int ConfirmMutation();
// Accept keeps the new residue; in a layer that carries hydrogens the
// residues around its old and new side chains (and the residue itself) get
// the hydrogens Add Hydrogens gives the model with it. Revert (Discard)
// gives the old residue back, and every hydrogen with it.
void AcceptMutation();
void RevertMutation();

// The rotamer arrows (+1, -1) and '*' (+1): the next rotamer of the pending
// residue, its score in gRotamerScore, redraw bits 0x901.
void StepRotamer(int step);

// The rotamer status line into the result text while a mutation is pending.
void ShowRotamerStatus();

// Makes the residue the one under mutation and starts exploring its
// rotamers: it keeps its type and shows its best rotamer, browsed from there
// (the "*" key of the Align window, then a residue pointed at). Nothing while
// a mutation is pending or for a group that does not exist.
void StartAlignMutation(int layer, int group);

// Settles a pending mutation and a running torsion edit (asking Accept or
// Discard), as every command that changes residues does first.
void SettlePendingEdits();

