// One level of undo: the operation that can be undone is named by its kind
// (gUndoKind, model/state.h) and leaves here whatever it needs to be
// reversed and repeated. Edit > Undo and Redo (shell/undo.h) act on it.
//
// Every record keeps its own copy of what it saved, never a global that
// another command may overwrite in the meantime: the group-flag bit of a
// Control Panel column or of Return is kept outside the group flags, the
// transformation of a text window or of a Move Selection drag keeps its
// matrix, options, view and moved groups, a layer drag keeps each moved
// layer's frame before and after, a colouring keeps its colour target. A
// record whose layers changed shape since (groups added or removed) is not
// applied; loading a layer and the commands that add or remove groups
// forget the record altogether (ClearUndo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/reference_frame.h"

enum UndoKind : int32_t {
  kUndoNothing = 0,
  kUndoViewTranslate = 1,       // view translated by a drag
  kUndoViewRotate = 2,          // view rotated by a drag
  kUndoZoomDrag = 3,
  kUndoCentreAndZoom = 4,       // a centring that also changed the zoom
  kUndoPhiPsi = 5,              // a residue's phi/psi dragged in the Ramachandran plot
  kUndoGroupFlag = 6,           // one group-flag bit over a layer or every layer
  kUndoViewCentre = 7,          // view centred on a picked atom
  kUndoTransformation = 8,      // a transformation applied to selected groups
  kUndoSelectionTranslate = 9,  // Move Selection drags
  kUndoSelectionRotate = 10,
  kUndoLayerMoveAlias = 11,     // undone as kind 12; nothing records it
  kUndoLayerMove = 12,          // movable layers moved by a drag
  kUndoColors = 13,             // a colouring that saved the previous colours
};

// The layer range "every layer" of gUndoLayer.
constexpr int32_t kUndoAllLayers = 999;

// Makes kind the operation to undo and forgets the redo.
void RecordUndo(int kind);
// Forgets both the undo and the redo, and the data they kept.
void ClearUndo();
// After the groups of a layer were inserted, removed or reordered
// (newIndex[g] the new index of old group g, -1 for a removed one; newCount
// the groups now): the records that name its groups follow them. A phi/psi
// record whose residue went is forgotten; a group added since is left out
// of a flag or transformation record (it did not take part; a terminal
// group inserted beside a moved residue still goes with it).
void FollowUndoGroups(int layer, const std::vector<int>& newIndex, int newCount);

// Kind 5: the residue whose phi/psi changed and the angles to put back.
extern int32_t gUndoPhiPsiLayer;
extern int32_t gUndoPhiPsiGroup;
extern double gUndoPhi;
extern double gUndoPsi;
extern double gUndoOmega;
// The residue's carbonyl O as it stood before the change (a phi/psi turn
// places it again, a little off its original place): Undo puts it back
// exactly; gUndoHasCarbonyl says whether it was kept.
extern double gUndoCarbonyl[3];
extern bool gUndoHasCarbonyl;
void RecordPhiPsiUndo(int layer, int group, double phi, double psi, double omega,
                      const double* carbonyl = nullptr);

// Kind 6: the state of the mask bit in every group of layer (kUndoAllLayers:
// every loaded layer), taken before the command changes it; gUndoLayer and
// gUndoFlagMask (model/state.h) name the range and the bit.
void RecordGroupFlagUndo(int layer, uint32_t mask);
// Exchanges the saved states with the current ones (undo and redo alike).
// False, changing nothing, when no state was saved or a layer of the range
// no longer has the group count it had.
bool ExchangeGroupFlagUndo();

// Kinds 8, 9 and 10: the transformation as it was applied: the matrix,
// its inverse and all-layers options, the view frame it was applied in
// (kinds 9 and 10 work in view space), the layer it moved (gCurrentLayer
// at the time) and the groups that were selected then, per layer.
//
// Kind 8 also keeps, per layer it moved, the coordinates of the moved
// groups (and their polar hydrogens) and the layer's crystal cell (cell
// move, cell lost) from before the transformation and from after it: as
// long as nothing else moved those atoms, Undo and Redo put back exactly
// the one state or the other, whatever the matrix (a mistyped one that
// scales, or one that flattens the atoms and has no inverse).
struct TransformUndo {
  // What a transformation changes in one layer.
  struct Cell {
    ReferenceFrame move{};
    bool moved = false;
    std::string lost;
  };
  struct LayerState {
    std::vector<std::vector<double>> groups;  // coordinates of the moved groups; empty for the others
    std::vector<double> hydrogens;            // the moved groups' polar hydrogens, 3 a hydrogen, in order
    Cell cell;
  };
  ReferenceFrame matrix{};
  ReferenceFrame view{};
  int32_t kind = 0;
  uint8_t reverse = 0;
  uint8_t allLayers = 0;
  int32_t layer = -1;
  uint8_t inCrystal = 0;  // an MTRIX operator: the layers stay in their cells
  std::vector<std::vector<uint8_t>> selected;  // per layer, one entry per group; empty: not moved
  // Per layer, before and after (kind 8); kept is false until
  // NoteTransformApplied took the state after, and again once groups of
  // a moved layer were added, removed or reordered.
  std::vector<LayerState> before, after;
  bool kept = false;
};
extern TransformUndo gTransformUndo;
// Copies gTransformMatrix, gTransformReverse, gTransformAllLayers,
// gViewFrame, the layer and the selection of the layers moved (the layer, or
// every layer with allLayers) and records kind; inCrystal as
// ApplyTransformation had it. Kind 8 also keeps the state before.
void RecordTransformUndo(int kind, int layer, bool allLayers, bool inCrystal = false);
// After the transformation recorded as kind 8 was applied: keeps the state
// it left, so that Undo and Redo can put back either exactly.
void NoteTransformApplied();
// Undo (inverse) or Redo of the recorded transformation, on the groups
// that were selected and the terminal groups of their residues (one
// inserted since included), the current selection left as it is; an edit
// of each layer it moves (NoteGroupsMoved). When the moved
// atoms are exactly where the transformation (or its undo) left them, the
// kept state of the other side comes back, cells included; otherwise (they
// moved since, groups were inserted, or nothing was kept) the
// transformation is applied again or its exact inverse, kinds 9 and 10
// through the recorded view frame, and a layer whose cell is the one this
// side left gets the other side's kept cell. False
// when the layers changed shape, or (after the alert) when the atoms moved
// since and the matrix has no inverse.
bool ReapplyTransformUndo(bool inverse);

// Kind 12: the frame and frame-moved flag of every layer before a drag
// that moves layers (SaveLayerFramesForUndo at its start), and of the
// moved layers after it (RecordLayerMoveUndo at its end, with a bit per
// moved layer).
void SaveLayerFramesForUndo();
void RecordLayerMoveUndo(uint32_t movedLayers);
// Puts the moved layers back where they were before the drag (undo) or
// where the drag left them (redo): coordinates, frame and flag together,
// an edit of each layer (MarkLayerChanged).
bool ExchangeLayerMoveUndo(bool undo);
