// The "Ramachandran Plot" window: opening it on a layer, drawing it from the
// analysis library's plot, the name strip under the pointer, the help and
// N/C boxes, Option-click centring and the phi/psi drag (keys 1 and 2 held
// keep phi and psi while dragging), and the undo record of a drag.
#pragma once

#include "toolbox/types.h"

// Opens (or brings up to date) the plot of layer; 0, or 1 when the window
// cannot be made.
int OpenRamaPlot(int layer);
// The layer the plot shows.
int RamaPlotLayer();
// A click in the plot window (local point, event modifiers).
void RamaPlotClick(Point local, uint16_t modifiers);
// Turns group g of the layer to (phi, psi) (999 keeps an angle) as the drag
// does: moves the C- or N-terminal part as gMoveCTerminal says, rebuilds
// the carbonyl oxygen and the disulfides, drops the H-bond table. True when
// anything turned.
bool TurnGroupPhiPsi(int layer, int group, double phi, double psi);
// The undo record of a drag of group g of the layer: Begin before its
// first turn keeps the angles and the places of the layer's atoms; End
// after its last one (changed: some step turned) records the drag as the
// operation to undo, with the side it turned.
void BeginRamaDrag(int layer, int group);
void EndRamaDrag(bool changed);
// Installs the redraw service, the window services and the model's hooks.
void InstallRamaPlot();

// Virtual key codes that keep phi and psi while dragging ('1' and '2').
constexpr int kHoldPhiKey = 18;
constexpr int kHoldPsiKey = 19;
