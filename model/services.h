// Services of the other subsystems (preferences, analysis, building, maps)
// that the model calls. The model library links nothing above itself, so it
// reaches them through this table of hooks: each member carries the
// service's own name, starts with a body that does the least the model
// needs, and is replaced by the subsystem's real function when that
// subsystem's Install...Services() runs (the shell calls every installer at
// start-up; tests call the ones they need).
#pragma once

#include "model/point.h"

struct ModelServices {
  // 3D view
  // Builds the ribbon cross-section profiles; 1 when done, 0 out of memory.
  int (*InitRibbonProfiles)();
  // The default drag handler of the 3D view (rotation).
  int (*RotateDrag)(int phase, int dx, int dy, int controlOnly, int optionOnly,
                    int controlAndOption);
  // Copies the display window's current position and size into its slot,
  // gImageWidth/gDisplayWidth and gImageHeight/gDisplayHeight.
  void (*ReadDisplayWindowGeometry)();

  // Application shell
  // Rebuilds the Views menu from the saved views of the layer.
  void (*RebuildViewsMenu)(int layer);

  // Preferences and settings dialogs
  // The "more than one model" dialog: 0 with gModelsToLoad set, non-zero on
  // Cancel (no further model is loaded).
  int (*AskModelsToLoad)();

  // Alignment, superposition and analysis
  // Makes the C-terminal oxygen pseudo-group in group slot index, after the
  // amino acid at index - 1; returns 0.
  int (*BuildOxtGroup)(int layer, int index);

  // Model building and force field
  // Recomputes the layer's 8 bounding-box corners from its placed atoms.
  void (*ComputeBoundingBox)(int layer);
  // Writes the 8 corners of the layer's box from its minimum and maximum.
  void (*SetBoundingBoxCorners)(int layer, const double minimum[3], const double maximum[3]);
  // Places the O of a residue linked to the next one again; returns it.
  Point3 (*RebuildCarbonylOxygen)(int layer, int group);
  // Clears the force-field parameter tables and the topology slots.
  void (*InitForceField)();
};

extern ModelServices gServices;
