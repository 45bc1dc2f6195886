// The atoms an undoable command moved (a phi/psi drag in the Ramachandran
// plot, a transformation, a Move Selection drag, a drag of layers): where
// it found them and where it left them, group by group, and the check Undo
// and Redo make before they replay it.
//
// A record is replayed only onto the model its command left. Against what
// the command (or the last replay) left, the groups of its layers are
// either untouched, or changed since: their heavy atoms moved, their atom
// count or their chain links changed. The hydrogens, which the builders
// place again on their carriers whenever they like, do not count; they
// move with their groups, but for the protonation of a moved residue (a
// hydrogen taken from one of its atoms or moved to another). Then:
// + nothing it moved changed since, and nothing was built onto what it
//   moved: every atom it moved goes back exactly where the other side had
//   it, whatever changed elsewhere;
// + what changed since is only what it can follow exactly: terminal groups
//   of the residues it moves, built or placed again since, and a residue
//   added at a moved chain end (with the link and carbonyl O it gives the
//   end): the replay carries them along, as it moves the groups it moved;
// + otherwise it cannot be replayed exactly: a group it moved changed in
//   any other way (a break or a ligation, a rebuilt or moved atom,
//   threading, a protonation) or went; a layer was placed anew since (a
//   fit, an unfit: its frame is not the one the record left), the one it
//   moved, which would go back through a frame it no longer has, or
//   another, placed against the atoms the replay moves; or a later command
//   tied what it moved to what it did not. The replay changes nothing,
//   says so, and is forgotten.
//
// Groups are followed by identity, not by index, as groups are inserted,
// removed or reordered (FollowUndoGroups).
#pragma once

#include <cstdint>
#include <vector>

// What Undo and Redo say when a record no longer fits the model.
inline constexpr const char kUndoNotExactAlert[] = "The model was changed since: this cannot be undone exactly.";

enum class PlacesReplay {
  kExact,    // nothing it moved changed since; nothing was added onto it
  kCarry,    // what was built onto the groups it moved since goes along
  kChanged,  // it cannot be replayed exactly
};

// Before a command that moves atoms and records its undo: the places of
// every group of the layers in the mask (a bit a layer). Taken aside: the
// record of the previous command stays until KeepPlacesAfter.
void KeepPlacesBefore(uint32_t layers);
// After the command, its undo kind recorded: the groups whose atoms it
// moved, where they were and where they are now, become the record. A
// command whose layers changed shape meanwhile keeps nothing (its replay
// then cannot be exact).
void KeepPlacesAfter();
// After the command, before it records its undo: whether it changed
// anything KeepPlacesBefore took (an atom, a hydrogen or a link of a group
// of those layers, a group added or gone, their cells). One that changed
// nothing (the identity, a drag with nothing selected) is no command to
// undo: it drops what was taken aside (DropPlacesBefore) and records
// nothing, and the record of the command before it stays.
bool PlacesChangedSinceBefore();
void DropPlacesBefore();
// Forgets the record and the places taken aside.
void ForgetPlaces();
// True when the record holds the places of its command.
bool PlacesKept();
// After the groups of a layer were inserted, removed or reordered (as
// FollowUndoGroups): the record's groups follow; a group inserted since
// is marked as added.
void FollowPlaces(int layer, const std::vector<int>& newIndex, int newCount);

// What the check of the model against what the record left finds.
struct PlacesCheck {
  PlacesReplay way = PlacesReplay::kChanged;
  // Per layer (kMaxLayers entries, one per group; empty for layers outside
  // the record), the groups the replay moves: those the command moved and
  // those added onto them since.
  std::vector<std::vector<uint8_t>> carried;
  // Per layer, per group: one of those that is bit for bit as the record
  // left it, atoms, links and hydrogens.
  std::vector<std::vector<uint8_t>> exactlyAsLeft;
  // Every atom of those groups, hydrogens included, is still exactly where
  // it was left.
  bool untouched = false;
};

// Checks the model against what the record left (see above). A record
// without places is kChanged.
PlacesCheck CheckPlaces();

// Around the replay of the record: Begin, given what CheckPlaces found of
// the model as it stands, takes what the carried groups hold before the
// replay moves them. End puts every atom that had not moved since the
// record exactly where the other side had it (the replay's own arithmetic
// only comes close), the layers' cells too, and turns the record round:
// what the replay found becomes its other side; what it leaves becomes the
// record's at KeepPlacesLeft (below), which every replay calls once it
// placed whatever it places, so that the next replay goes back.
void BeginPlacesReplay(const PlacesCheck& check);
void EndPlacesReplay();

// The record also keeps the hydrogen table of its layers as the other side
// has it, group by group. Around a replay (Undo or Redo) of a move:
// NoteHydrogensBeforeReplay before it begins; after it, when the replay was
// exact (CheckPlaces kExact, HydrogensAsLeft), PutBackOtherHydrogens gives
// every group of the record's layers the other side's entries, those the
// replay placed again across the move's edge or around it included, but
// for the groups whose hydrogens changed since in groups the record does
// not give hydrogens back to (GroupsWithHydrogensChangedSince): those keep
// theirs; and KeepPlacesLeft once the replay placed whatever it places
// (past EndPlacesReplay): the layers as they stand are what it left, the
// table it found the other side's.
//
// True when every hydrogen of the groups whose hydrogens the record gives
// back (those it moves, and those whose hydrogens alone its two sides hold
// differently) stands where the command (or the last replay) left it,
// within a saved file's precision as its heavy atoms, none added and none
// gone. The table of the other groups may have changed
// since (a mutation elsewhere, pending or accepted).
bool HydrogensAsLeft();
// Per layer (kMaxLayers entries; empty for a layer with none), per group:
// the groups whose hydrogens the record does not give back and whose
// entries of the table are no longer those it left. Taken before a replay.
std::vector<std::vector<uint8_t>> GroupsWithHydrogensChangedSince();
void NoteHydrogensBeforeReplay();
void PutBackOtherHydrogens(const std::vector<std::vector<uint8_t>>& keep);
void KeepPlacesLeft();
