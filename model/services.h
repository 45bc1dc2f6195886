// Services of the other subsystems (preferences, analysis, building, maps)
// that the model calls. The model library links nothing above itself, so it
// reaches them through this table of hooks: each member carries the
// service's own name, starts with a body that does the least the model
// needs, and is replaced by the subsystem's real function when that
// subsystem's Install...Services() runs (the shell calls every installer at
// start-up; tests call the ones they need).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/point.h"

struct WindowSlot;

struct ModelServices {
  // 3D view
  // Builds the ribbon cross-section profiles; 1 when done, 0 out of memory.
  int (*InitRibbonProfiles)();
  // The default drag handler of the 3D view (rotation).
  int (*RotateDrag)(int phase, int dx, int dy, int controlOnly, int optionOnly,
                    int controlAndOption);

  // Preferences and settings dialogs (the dialogs and prompts other
  // folders run have their own table, model/dialog_services.h)
  // Writes every setting to the preferences file at path; 0 when written.
  int (*WritePreferences)(const std::string& path);
  // The "more than one model" dialog: 0 with gModelsToLoad set, non-zero on
  // Cancel (no further model is loaded).
  int (*AskModelsToLoad)();

  // Alignment, superposition and analysis
  // Ends any running pick tool (tool and step 999, the idle prompt).
  void (*EndPickTool)();
  // Deletes the selected groups of the layer, then clears its selection.
  void (*DeleteSelectedGroups)(int layer);
  // Numbers the layer's amino acids consecutively as alignment columns
  // (other groups none) and sets its alignment length to its group count.
  void (*ResetLayerAlignment)(int layer);
  // Rebuilds the Align window's row order from the layers' align rows.
  void (*BuildAlignmentRowOrder)();
  // Frees the Ramachandran plot's point buffer / the mean-force tables.
  void (*FreeRamaPlotBuffer)();
  void (*FreeMeanForceTables)();

  // Model building and force field
  // Clears the force-field parameter tables and the topology slots.
  void (*InitForceField)();
  // Frees the force-field parameter tables and every topology.
  void (*FreeForceField)();
  // Opens a text file (a report, an error list) in a text window; 0 when
  // shown. Default: the note "Report written to <path>", 0.
  int (*OpenTextWindow)(const std::string& path);
  // Frees the torsion edit's work buffer and the torsion tools' saved state.
  void (*FreeTorsionBuffers)();
  // Gives the atoms the loader built in an amino acid's side chain (those
  // marked in `built`, by atom index) their hydrogens, as a new side chain
  // gets them in a layer with hydrogens. Default: nothing.
  void (*AddBuiltAtomHydrogens)(int layer, int group, const std::vector<char>& built);
  // The building tools' own indices of the layer's groups (the loop
  // search's anchors) follow a change that gives old group g the index
  // newIndex[g] (-1 when it went). Default: nothing (no such tools).
  void (*FollowRenumberedGroups)(int layer, const std::vector<int>& newIndex);

  // Application shell
  // Closes the window of a slot (any program window).
  void (*DisposeWindowRef)(WindowSlot& slot);
  // Closes the OpenGL display window.
  void (*CloseDisplayWindow)();
  // Moves the toolbar window to its slot's left and top, behind the others.
  void (*MoveToolbarWindow)();
  // Rebuilds the Views menu from the saved views of a layer (-1 none).
  void (*RebuildViewsMenu)(int layer);
  // Refits the EDM Infos window to the map slots in use.
  void (*FitEdmInfoWindow)();
  // The kind of text window slot 0..7 (0 when closed) and closing it.
  int (*TextWindowKind)(int slot);
  void (*CloseTextWindow)(int slot);
  // Writes the recent-files list.
  void (*WriteRecentFiles)();
  // Refreshes the Align window's scroll range and the Control Panel's for
  // a layer after groups were added or removed. Default: nothing (no
  // windows).
  void (*SetAlignScrollRange)();
  void (*SetControlPanelScrollRange)(int layer);
};

extern ModelServices gServices;
