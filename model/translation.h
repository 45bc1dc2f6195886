// Shifting a whole layer along one axis: every atom and hydrogen slot, every
// polar hydrogen, both points of every distance label, the axis points and
// the bounding-box corners move, so everything drawn for the layer moves
// with it. The layer's frame, saved views and surface stay as they are.
#pragma once

void TranslateLayerX(int layer, double dx);
void TranslateLayerY(int layer, double dy);
void TranslateLayerZ(int layer, double dz);
// TranslateLayerZ on every loaded layer; nothing when dz is 0.
void TranslateAllLayersZ(double dz);
// Adds gCenterShift (its z part only when not 0) to every layer that can move.
// Without selectedOnly atoms, polar hydrogens, labels, axis points and box
// move; with it only the atoms and polar hydrogens of selected groups and all
// label points move, then the box is recomputed (the caller re-pairs the
// disulfides with FindDisulfides until this function does it itself).
void ShiftMovableLayers(bool selectedOnly);
