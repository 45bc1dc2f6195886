// The surface commands. A surface keeps the coordinates its layer had
// before it was moved: a moved layer is taken back into them for the
// computation and put back afterwards.
#include "shell/surface_commands.h"

#include "maps/cavities.h"
#include "maps/electrostatics.h"
#include "maps/molecular_surface.h"
#include "maps/surface_files.h"
#include "maps/triangulate_map.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/info_windows.h"
#include "shell/maps_link.h"
#include "ui/file_dialogs.h"
#include "ui/window_slots.h"
#include "view/surface_colors.h"

namespace {

// Runs the surface commands on the current layer: each checks its preconditions, calls a routine
// from the maps code, turns on the surface display and raises redraw bits in gRedrawFlags. Newly
// computed surfaces, and those read by two of the three file readers, are then coloured as
// gSurfaceColoring asks. The file dialogs leave the chosen path in gPath, which the read or write
// that follows takes, so nothing may change gPath between the two.
void CloseSurfaceInfo() { DisposeWindowRef(&gSurfaceInfoSlot); }

// The colouring the settings ask for after a surface was made or read.
void ColorNewSurface(int layer) {
  switch (gSurfaceColoring) {
    case 0:
      CloseSurfaceInfo();
      BuildCavityRecords(layer);
      OpenSurfaceInfo(layer);
      break;
    case 2:
      // Method 1 is not started from here: the user is sent to the menu and the surface gets
      // element colours meanwhile.
      if (gPotentialMethod == 1) {
        ShowAlert("Your settings require Poisson-Boltzmann, please use the Compute Electrostatic Potential from "
                  "the Tools menu.");
      } else {
        // Both settings are forced for this one call, so that the potential is mapped onto the
        // surface, then given back; an early exit added between would leave the user's preferences
        // changed.
        const uint8_t keep = gKeepPotentialMap, project = gMapPotentialToSurface;
        gKeepPotentialMap = 0;
        gMapPotentialToSurface = 1;
        ComputeElectrostaticPotential(layer, 0);
        gKeepPotentialMap = keep;
        gMapPotentialToSurface = project;
        // Leaves the switch here, so that the element colours below do not overwrite the potential
        // colours.
        break;
      }
      ColorSurfaceByElement(layer);
      break;
    default:
      ColorSurfaceByElement(layer);
      break;
  }
}

void ShowSurfaceOnAllGroups(int layer) {
  // Sets the flag on each existing group, selected or not; empty group slots are skipped.
  for (auto& g : gLayer[layer].groups)
    if (g) g->flags |= kGroupSurfaceDots;
  gLayer[layer].flags |= kLayerShowSurface;
}

}  // namespace

// True means the item belongs here, even when the command itself refused or failed.
bool DoSurfaceToolsItem(int item) {
  switch (item) {
    case 2:
      DoComputeMolecularSurface();
      return true;
    case 4:
      DoTriangulateMap();
      return true;
    case 19:
      DoDetectContactSurface();
      return true;
    default:
      return false;
  }
}

void DoComputeMolecularSurface() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const bool moved = L.flags & kLayerFrameMoved;
  // The two frame flags are swapped, never set together: Removed marks the time the layer spends
  // in its earlier coordinates.
  if (moved) {
    TransformLayer(layer, L.frame, kTransformInverse);
    L.flags = (L.flags & ~kLayerFrameMoved) | kLayerFrameRemoved;
  }
  // Each exit after this point must call restore, or a moved layer stays in its old place; for an
  // unmoved layer it does nothing.
  auto restore = [&] {
    if (moved) {
      TransformLayer(layer, L.frame, 0);
      L.flags = (L.flags & ~kLayerFrameRemoved) | kLayerFrameMoved;
    }
  };
  const int result = ComputeMolecularSurface(layer, 1);
  if (result != 0) {
    restore();
    gRedrawFlags |= 0x42;
    return;
  }
  ShowSurfaceOnAllGroups(layer);
  // Colouring comes before restore because cavities and potential are worked out from the layer
  // while it still lies in the surface's coordinates.
  ColorNewSurface(layer);
  restore();
  gRedrawFlags |= 0x43;
}

void DoTriangulateMap() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  if (gLayer[layer].groupCount() < 2) {
    ShowAlert("Sorry, you need at least two residues for this operation, as each contouring value will be "
              "attached to its own different residue.");
    return;
  }
  TriangulateMap(layer);
  // TriangulateMap's outcome is judged by the triangles it left; without them the display flags
  // stay as they were, but the question about the map still follows.
  if (!gLayer[layer].surfaceTriangles.empty()) ShowSurfaceOnAllGroups(layer);
  gRedrawFlags |= 0x43;
  if (ConfirmAlert("Do you want to discard the map?") == 1) {
    CloseMapSlot(gCurrentMap);
    gResultText.clear();
    gRedrawFlags |= kRedrawPromptLine;
  }
}

void DoDetectContactSurface() {
  const int a = gCurrentLayer, b = gReferenceLayer;
  if (!IsLoadedLayer(a)) return;
  if (a == b) {
    ShowAlert("Contact Surface are only detected between the current Layer and the reference Layer; switch to an "
              "other layer.");
    return;
  }
  // The reference layer is tested for being loaded first, so its surface is looked at only when it
  // exists.
  if (!IsLoadedLayer(b) || gLayer[a].surfaceTriangles.empty() || gLayer[b].surfaceTriangles.empty()) {
    ShowAlert("Please, compute both molecular surfaces first.");
    return;
  }
  CloseSurfaceInfo();
  DetectContactSurface(a, b);
  gRedrawFlags |= kRedrawLayerInfo | kRedrawDisplay;
}

void DoOpenSurfaceItem(int item) {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  int64_t size = 0;
  switch (item) {
    case 1:
      // A cancelled dialog gives a nonzero result, so the reader is not called.
      if (AskFileToOpen(true, 15, &size) == 0 && ReadSurfaceFile(layer, gPath) == 0) {
        MapSurfaceToAtoms(layer);
        ShowSurfaceOnAllGroups(layer);
        ColorNewSurface(layer);
      }
      gRedrawFlags |= 0x43;
      break;
    case 2:
      if (AskFileToOpen(true, 13, &size) == 0 && ReadMsmsSurface(layer, gPath) == 0) {
        ShowSurfaceOnAllGroups(layer);
        // With potential colouring by a method other than 1, the vertices are mapped to atoms
        // after the colouring; otherwise before it, and with cavity colouring (0) not at all here.
        if (gSurfaceColoring == 2 && gPotentialMethod != 1) {
          ColorNewSurface(layer);
          MapSurfaceToAtoms(layer);
        } else {
          if (gSurfaceColoring != 0) MapSurfaceToAtoms(layer);
          ColorNewSurface(layer);
        }
        gCurrentMap = 0;
      }
      gRedrawFlags |= 0x43;
      break;
    case 3:
      if (AskFileToOpen(true, 12, &size) == 0 && ReadGraspSurface(layer, gPath) == 0) {
        MapSurfaceToAtoms(layer);
        // Coloured by potential whatever gSurfaceColoring says.
        ColorSurfaceByPotential(layer);
        ShowSurfaceOnAllGroups(layer);
        gRedrawFlags |= kRedrawDisplay;
      }
      break;
    default:
      break;
  }
}

void DoOpenOwnPotential() {
  if (gMapCount >= kMapSlotCount) {
    ShowAlert("You can't open more EDM. Close one first");
    return;
  }
  int64_t size = 0;
  if (AskFileToOpen(true, 15, &size) != 0) return;
  OpenMapFileIntoNextSlot('t', size);
}

void DoSaveSurface() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer) || gLayer[layer].surfaceVertices.empty()) {
    ShowAlert("This layer has no surface to save.");
    return;
  }
  if (AskFileToSave(8) == 0) WriteSurfaceFile(layer, gPath);
}

void DoSavePotential() {
  // The index is checked before the slot is read: with no maps open, gMapCount is 0 and every
  // index is refused.
  if (gCurrentMap < 0 || gCurrentMap >= gMapCount || gMapSlots[gCurrentMap].data.empty()) {
    ShowAlert("There is no map to save.");
    return;
  }
  if (AskFileToSave(8) == 0) WritePotentialMapFile(gCurrentMap, gPath);
}
