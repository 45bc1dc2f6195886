// What the 3D view calls in the parts above it: the shell's key and menu
// routing, the pick dispatcher, the cursor, and the services of the
// analysis tools and their windows. (The building library and the maps lie
// below the view: it calls their mutation, torsion turns and contouring
// directly.) Each member may stay empty (a
// program without those parts, the view's own tests): every call site looks
// first and the view then does the least it needs (noted per member). The
// shell fills the table at start-up; tests fill what they watch.
#pragma once

#include <cstdint>

#include "model/reference_frame.h"

struct ViewHooks {
  // --- Shell
  // A key typed in the display window with the command modifier (Alt):
  // the menu shortcut of the character. Empty: ignored.
  void (*DoMenuKey)(char character, int modifiers) = nullptr;
  // Any other key: the program's key handler, with the shift and control
  // states (command is always clear here). Empty: ignored.
  void (*HandleKeyDown)(char character, int shift, int control, int command) = nullptr;
  // The window was closed or destroyed (menus show it). Empty: nothing.
  void (*DisplayClosed)() = nullptr;
  // The cursor of a drag: 0..3 rotation (none, Control, Option, both),
  // 4..7 translation, 8 zoom. Empty: the cursor stays.
  void (*SetDragCursor)(int cursor) = nullptr;
  // A press in the view: the view and its toolbar come in front of the
  // program's other windows, as a click brings any window forward. Empty:
  // the toolbar becomes the front window.
  void (*ViewClicked)() = nullptr;

  // --- Analysis
  // A mouse press while a pick tool runs (phase 1), at window x, y.
  void (*DispatchPick)(int phase, int x, int y, int shift, int control, int option) = nullptr;
  // Least-squares frame carrying the moving points onto the reference
  // points (both arrays are centred in place). Empty: the view's own fit of
  // the seven axis points, exact for a rigid motion.
  void (*FitCoordinateSets)(double* reference, double* moving, unsigned n, ReferenceFrame& frame) = nullptr;
  // Alignment look-ups of the comparison colourings: the first group at or
  // after start in that column (kNotAligned when none); the letter a layer
  // shows at a column (cursor walks a row in one pass); the backbone RMS of
  // two residues (9999 when either lacks a backbone atom). Empty: the
  // colourings change nothing.
  uint32_t (*FindGroupByColumn)(int layer, uint32_t column, uint32_t start) = nullptr;
  char (*AlignmentCharAt)(int layer, uint32_t column, uint32_t& cursor) = nullptr;
  double (*ComputeBackboneRmsd)(int layer1, int group1, int layer2, int group2) = nullptr;

  // --- Analyses and windows above the view
  // The threading energy of layers first..last into their energy tables
  // (table 0); 0 when computed. Empty: the energies the layers hold.
  int (*ComputeThreadingEnergy)(int first, int last, int table) = nullptr;
  // Selects the residues of layers first..last outside the Ramachandran
  // zones of kind (1 allowed, 2 core) when select is 1. Empty: nothing is
  // selected.
  void (*CheckRamaZones)(int first, int last, int kind, int select) = nullptr;
  // Redraws the Ramachandran plot window for the layer. Empty: nothing.
  void (*OpenRamaPlot)(int layer) = nullptr;
};

extern ViewHooks gViewHooks;
