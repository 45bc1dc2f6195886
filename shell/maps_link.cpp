// The map subsystem's links to the 3D view and the shell.
#include "shell/maps_link.h"

#include "analysis/terminal_groups.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "maps/cavities.h"
#include "maps/density_fit.h"
#include "maps/electrostatics.h"
#include "maps/fragment_fit.h"
#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "maps/molecular_surface.h"
#include "maps/surface_files.h"
#include "maps/triangulate_map.h"
#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "shell/info_windows.h"
#include "view/gl_lines.h"
#include "view/pov_export.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/surface_colors.h"
#include "view/view_hooks.h"

namespace {

int32_t DrawColor() { return gCurrentColorIndex; }

void SetDrawColor(int32_t index) { gCurrentColorIndex = index; }

// Charges for a potential: the force field is freed so that the layer's
// topologies are assigned again with the charge set the potential chose
// (gChargeSet), the chain ends get their terminal groups, and the force
// field's hydrogens are placed with the new topologies and charges (the
// model's own hydrogens stay as they are).
void PrepareLayerCharges(int layer) {
  FreeForceField();
  AddCTerminalOxygens(layer);
  AddNTerminalHydrogens(layer);
  PlaceForceFieldHydrogens(layer);
}

}  // namespace

void InstallMapsLinks() {
  gMapsHooks.DrawLine = DrawGlLine;
  gMapsHooks.DrawDashedLine = DrawGlDashedLine;
  gMapsHooks.WritePovLine = WritePovLine;
  gMapsHooks.GetDrawColor = DrawColor;
  gMapsHooks.SetDrawColor = SetDrawColor;
  gMapsHooks.RunMapContourDialog = RunMapContourDialog;
  gMapsHooks.PrepareCharges = PrepareLayerCharges;
  gMapsHooks.RedrawDisplayWindow = RedrawDisplayWindow;
  gMapsHooks.ColorSurfaceByCavity = ColorSurfaceByCavity;
  gMapsHooks.ColorSurfaceByPotential = ColorSurfaceByPotential;
  InstallDensityFitServices();
}

int OpenMapFileIntoNextSlot(char kind, int64_t size) {
  if (gMapCount >= kMapSlotCount) {
    ShowAlert("You can't open more EDM. Close one first");
    return 1;
  }
  gCurrentMap = gMapCount;
  int result = 1;
  switch (kind) {
    case 'd':
      result = ReadDn6Map(gPath, size);
      break;
    case '4':
      result = ReadCcp4Map(gPath);
      break;
    case 'M':
      result = ReadXplorMap(gPath);
      break;
    case 'g':
      result = ReadDelphiMap(gPath);
      break;
    case 't':
      result = ReadPotentialMapFile(gCurrentMap, gPath) == 0 ? 0 : 1;
      break;
    default:
      break;
  }
  if (result != 0) {
    gMapSlots[gCurrentMap].data.clear();
    gMapSlots[gCurrentMap].data.shrink_to_fit();
    gCurrentMap = 0;
    gRedrawFlags |= kRedrawMapInfo;
    return 1;
  }
  ++gMapCount;
  // A potential map goes onto the current layer's surface when asked.
  if ((kind == 'g' || kind == 't') && gMapPotentialToSurface && IsLoadedLayer(gCurrentLayer) &&
      !gLayer[gCurrentLayer].surfaceVertices.empty()) {
    ProjectMapOnSurface(gCurrentMap, gCurrentLayer);
    ColorSurfaceByPotential(gCurrentLayer);
  }
  FitEdmInfoWindow();
  gRedrawFlags |= kRedrawMapInfo | kRedrawDisplay;
  return 0;
}
