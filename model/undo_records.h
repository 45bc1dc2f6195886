// One level of undo: the operation that can be undone is named by its kind
// (gUndoKind, model/state.h) and leaves here whatever it needs to be
// reversed and repeated. Edit > Undo and Redo (shell/undo.h) act on it.
//
// Every record keeps its own copy of what it saved, never a global that
// another command may overwrite in the meantime: the group-flag bit of a
// Control Panel column or of Return is kept outside the group flags, the
// transformation of a text window or of a Move Selection drag keeps its
// matrix, options and view, a phi/psi drag the side it turned, a layer drag
// each moved layer's frame before and after, a colouring its colour target.
//
// Records name groups by identity: as groups are inserted, removed or
// reordered they follow them (FollowUndoGroups), and a group inserted since
// takes no part (a colour or flag Undo leaves it as it is). The records that
// move atoms keep where the command found them and where it left them
// (model/undo_places.h), and are replayed only onto that model: otherwise
// the replay changes nothing and says so (kUndoNotExactAlert). Loading a
// layer and the commands that remove groups forget the record altogether
// (ClearUndo).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/records.h"
#include "model/reference_frame.h"
#include "model/undo_places.h"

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

// What Undo and Redo of a Move Selection drag say when the layer it moved
// is no longer marked as able to move: the record stays as it is.
inline constexpr const char kUndoLayerHeldAlert[] =
    "The layer this move was made on is not marked as 'can move' in the Control Panel: nothing was moved.";

// Makes kind the operation to undo and forgets the redo.
void RecordUndo(int kind);
// Forgets both the undo and the redo, and the data they kept.
void ClearUndo();
// After the groups of a layer were inserted, removed or reordered (newIndex[g]
// the new index of old group g, -1 for a removed one; newCount the groups
// now): the records that name its groups follow them. A phi/psi record
// whose residue went is forgotten; a group added since takes no part in a
// flag or colour record, and goes with the moved atoms it is bonded to
// (model/undo_places.h).
void FollowUndoGroups(int layer, const std::vector<int>& newIndex, int newCount);

// Kind 5: the residue whose phi/psi changed, the angles to put back, the
// angles the drag left and the side it turned (gMoveCTerminal then): the
// replay turns that side, whatever the switch says now. The atoms it moved
// are kept by KeepPlacesBefore / KeepPlacesAfter around the drag.
extern int32_t gUndoPhiPsiLayer;
extern int32_t gUndoPhiPsiGroup;
extern double gUndoPhi;
extern double gUndoPsi;
extern double gUndoOmega;
extern double gUndoPhiPsiLeft[2];
extern uint8_t gUndoPhiPsiCTerminal;
void RecordPhiPsiUndo(int layer, int group, double phi, double psi, double omega, const double left[2],
                      bool cTerminal);

// Kind 6: the state of the mask bit in every group of layer (kUndoAllLayers:
// every loaded layer), taken before the command changes it; gUndoLayer and
// gUndoFlagMask (model/state.h) name the range and the bit.
void RecordGroupFlagUndo(int layer, uint32_t mask);
// Exchanges the saved states with the current ones (undo and redo alike),
// on the groups that were there; one inserted since keeps its bit. False,
// changing nothing, when no state was saved.
bool ExchangeGroupFlagUndo();

// Kinds 8, 9 and 10: the transformation as it was applied: the matrix, its
// inverse and all-layers options, the view frame it was applied in (kinds 9
// and 10 work in view space) and the layer it moved (gCurrentLayer at the
// time). The atoms it moved, and the layers' crystal cells (cell move, cell
// lost), are kept by KeepPlacesBefore / KeepPlacesAfter around it.
struct TransformUndo {
  ReferenceFrame matrix{};
  ReferenceFrame view{};
  int32_t kind = 0;
  uint8_t reverse = 0;
  uint8_t allLayers = 0;
  int32_t layer = -1;
  uint8_t inCrystal = 0;  // an MTRIX operator: the layers stay in their cells
};
extern TransformUndo gTransformUndo;
// Copies gTransformMatrix, gTransformReverse, gTransformAllLayers,
// gViewFrame and the layer, and records kind; inCrystal as
// ApplyTransformation had it.
void RecordTransformUndo(int kind, int layer, bool allLayers, bool inCrystal = false);
// The layers a transformation moves (a bit a layer): the layer, or every
// loaded layer with allLayers.
uint32_t TransformedLayers(int layer, bool allLayers);
// Undo (inverse) or Redo of the recorded transformation, on the atoms it
// moved and what was built onto them since, the current selection left as
// it is; an edit of each layer it moves (NoteGroupsMoved). Every atom that
// did not move since comes back exactly, cells included; the others get
// the transformation again or its exact inverse, kinds 9 and 10 through the
// recorded view frame. False, changing nothing, after an alert, when the
// model was changed since (model/undo_places.h), or when something must be
// carried back through a matrix that has no inverse. check: what
// CheckPlaces found of the model as it stands.
bool ReapplyTransformUndo(bool inverse, const PlacesCheck& check);

// Kind 12: the frame and frame-moved flag of every layer before a drag
// that moves layers (SaveLayerFramesForUndo at its start), and of the
// moved layers after it (RecordLayerMoveUndo at its end, with a bit per
// moved layer); their atoms are kept by KeepPlacesBefore / KeepPlacesAfter
// around the drag.
void SaveLayerFramesForUndo();
void RecordLayerMoveUndo(uint32_t movedLayers);
// Puts the moved layers back where they were before the drag (undo) or
// where the drag left them (redo): coordinates, frame and flag together,
// and with them what was built onto their groups since (terminal groups, a
// residue at a chain end); an edit of each layer (MarkLayerChanged). False,
// changing nothing, after an alert, when a moved layer's frame is no longer
// the one the drag (or the last replay) left, or its groups changed since
// in any other way (model/undo_places.h).
bool ExchangeLayerMoveUndo(bool undo);

// Kind 13: per layer and group, the colours a colouring replaced
// (view/color_schemes.h saves and swaps them). They follow their groups; a
// group inserted since has none and keeps its colours.
struct UndoGroupColors {
  std::array<int32_t, 2> colors{};
  bool kept = false;
};
extern std::array<std::vector<UndoGroupColors>, kMaxLayers> gUndoGroupColors;
