// Where the camera looks and how large the scene is drawn: centring the view
// on everything displayed or on chosen groups, the zoom that makes the
// displayed atoms fill the window, the camera distance that follows the
// window size and field of view, the Matrix dialog's transformation, and
// the layer-box queries of the symmetry copies.
#pragma once

#include <cstdint>

#include "model/reference_frame.h"

// Zoom before the last centring (Undo of "view centred").
extern double gUndoZoom;
// Half the window width, as UpdateEyeDistance last worked it out.
extern int32_t gHalfDisplayWidth;

// Keeps the view frame and the zoom as they are before a centring, as what
// Edit > Undo gives back (kind 4, centre and zoom), and makes the centring
// the operation to undo.
void RecordCentringUndo();
// Centres the view on the box of the displayed atoms of all visible layers,
// fits the zoom (AdjustView) and puts the slab around the centre. Undo kind
// 4 unless undoable is false (the centring of a load, which is no user
// action to undo: the Undo record stays as it was); asks for a redraw.
// Nothing displayed: nothing changes.
void CenterViewOnDisplayed(bool undoable = true);
// Centres the view on the groups of one layer with a bit of mask in their
// flags (showing them); the first such group becomes the centre atom, then
// the middle one. The zoom stays.
void CenterViewOnGroups(int layer, uint32_t mask);
// Selects the groups lining one cavity of the layer's surface and centres on
// them; alone: hides every other cavity and shows exactly those groups.
void SelectCavityGroups(int layer, int cavity, bool alone);
// Zoom so that the displayed atoms fill the window (half the window in
// side-by-side stereo). Alerts "Attempt to AdjustView too early" when the
// display window is not open.
void AdjustView();
// Recomputes gCameraDistance after a change of window size or field of view
// and scales the zoom so the picture keeps its size.
void UpdateEyeDistance();
// Applies gTransformMatrix to the selected groups of the current layer (or
// of every layer with gTransformAllLayers; inverse with gTransformReverse).
// inCrystal: the matrix keeps the atoms in their crystal (an MTRIX
// operator), so a move of all of a layer's groups leaves it in its cell.
// False when it refused (and said why) for every layer: nothing moved.
bool ApplyTransformation(bool inCrystal = false);
// The command: ApplyTransformation recorded for Undo and Redo (kind 8, with
// the coordinates before and after). crystalOperator: the matrix an MTRIX
// record gave before the dialog showed it; the groups stay in the crystal
// only while the dialog's matrix still shows as that one, and then that
// operator itself is applied, not its three-decimal rounding. An edited
// matrix is an edit like any other.
void ApplyTransformationWithUndo(const ReferenceFrame* crystalOperator = nullptr);

// Smallest or largest coordinate of a layer's eight box corners (99999999
// and -99999999 when the layer index is not in use).
double GetLayerBoxMinX(int layer);
double GetLayerBoxMaxX(int layer);
double GetLayerBoxMinY(int layer);
double GetLayerBoxMaxY(int layer);
double GetLayerBoxMinZ(int layer);
double GetLayerBoxMaxZ(int layer);

// Fits pad the box of the displayed atoms by this much, so that a single
// atom gets a finite zoom and whole spheres stay inside the window.
constexpr double kFitMargin = 2.0;
