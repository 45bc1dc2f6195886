// What the map subsystem calls outside its own library: the 3D view's line
// drawing and colour, the scene export's line writer, the map contour
// settings dialog, the view's surface colourings, the force field's charge
// preparation and a redraw of the 3D view. Each member may stay empty: the
// maps then do the least they need (noted per member). The shell fills the
// table at start-up; tests fill what they watch.
#pragma once

#include <cstdint>

struct MapsHooks {
  // Output target 1: one line between two display-frame points in the
  // current drawing colour, plain or stippled. Empty: nothing is drawn.
  void (*DrawLine)(const double a[3], const double b[3]) = nullptr;
  void (*DrawDashedLine)(const double a[3], const double b[3]) = nullptr;
  // Output target 2: one thin cylinder of the scene file. Empty: nothing.
  void (*WritePovLine)(const double a[3], const double b[3]) = nullptr;
  // The current drawing colour index of the 3D view and the scene export.
  // Empty: colours are not switched (the outline is drawn in one colour).
  int32_t (*GetDrawColor)() = nullptr;
  void (*SetDrawColor)(int32_t index) = nullptr;
  // The map contour settings dialog for the current slot: 0 when the user
  // answers OK (the dialog has stored its settings in the slot and clamped
  // the box with SetMapContourBox). Empty: OK with the slot's settings.
  int (*RunMapContourDialog)() = nullptr;
  // Surface colourings of the view: by cavity (every vertex the colour of
  // its triangles' piece, the cavity records' colours) and by potential.
  // Empty: colours stay.
  void (*ColorSurfaceByCavity)(int layer) = nullptr;
  void (*ColorSurfaceByPotential)(int layer) = nullptr;
  // Rebuilds the layer's topologies and charges for the charge set in
  // gChargeSet (free the force field, add terminal oxygens and N-terminal
  // hydrogens, build the hydrogen table). Empty: the charges the atoms
  // hold are used as they are.
  void (*PrepareCharges)(int layer) = nullptr;
  // Redraws the 3D view at once. Empty: nothing.
  void (*RedrawDisplayWindow)() = nullptr;
};

extern MapsHooks gMapsHooks;

// True when Esc or Command-period was typed since the last look: the first
// key-down event waiting, taken only when it is one of those keys.
bool MapsCancelKeyPressed();
