// Per-layer drawing of the 3D view. The group loop does no allocation: it
// sets the drawing state and hands each group to its emitter, which maps
// the atoms through the view frame and calls the GL primitives; plain lines
// are gathered and drawn in one call per line width (view/gl_line_batch.h).
//
// Departures: colour material stays on after a layer (turning it off and on
// again between frames left Mesa's software renderer drawing the later
// frames' spheres in the bare grey material instead of their colours); a
// stride setting below 1 counts as 1 (every group); the key
// press that stops a layer's group loop is looked for only among the
// display window's own events, and only after every 16 groups drawn or
// 4096 passed over unshown (a look is a system call; 16 groups are well
// under a millisecond of drawing, and a layer of a million atoms shown as
// a ribbon alone has some 128,000 groups to pass over at every frame).
#include "view/layer_drawing.h"

#include <GL/gl.h>

#include "maps/contour.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/display_window.h"
#include "view/displayed_atoms.h"
#include "view/gl_line_batch.h"
#include "view/gl_overlays.h"
#include "view/gl_primitives.h"
#include "view/hbond_display.h"
#include "view/het_geometry.h"
#include "view/ribbon_buffers.h"
#include "view/ribbon_builder.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/surface_display.h"

namespace {

// A group drawn counts kDrawnGroupWork, one passed over 1; the key press
// is looked for when the count reaches kKeyCheckWork.
constexpr int kKeyCheckWork = 4096;
constexpr int kDrawnGroupWork = kKeyCheckWork / 16;

void SetLayerMaterial() {
  const float specular[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const float diffuse[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  const float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glLineWidth(gLineWidth > 0 ? gLineWidth : 1.0f);
}

void DrawGroups(int layer, uint32_t mask) {
  LayerRecord& record = gLayer[layer];
  const bool decimate = gInMotion && LayerIsHeavy(layer, mask);
  const int stride = gRealTimeGroupStride >= 1 ? gRealTimeGroupStride : 1;
  int counter = 0, work = 0;
  const int count = record.groupCount();
  for (int i = 0; i < count; ++i) {
    if (decimate) {
      ++counter;
      if (counter % stride != 0) continue;
    }
    BeginGroupDrawing(i);
    const GroupRecord* group = GroupFetchingAhead(record.groups, static_cast<size_t>(i), false);
    if (group && (group->flags & mask)) {
      gSpaceFill = (group->flags & kGroupVdwDots) && gRender3D;
      SetGlColorFromIndex(group->backboneColor);
      EmitGroupGeometry(layer, *group, i);
      gSpaceFill = 0;
      work += kDrawnGroupWork;
    } else {
      ++work;
    }
    ++gGroupsEmitted;
    if (work >= kKeyCheckWork) {
      work = 0;
      if (!gRockAndRollOn && KeyPressPending()) break;
    }
  }
}

void DrawMaps() {
  const int32_t savedMap = gCurrentMap;
  for (int j = 0; j < kMapSlotCount; ++j) {
    MapSlot& slot = gMapSlots[j];
    if (slot.data.empty() && !slot.drawCell) continue;
    gCurrentMap = j;
    if (slot.level1On) {
      gCurrentColorIndex = Color2Index(slot.level1Color);
      gContourDotted = slot.level1Dotted;
      ContourGrid(slot.sigma * slot.level1);
    }
    if (slot.level2On) {
      const uint8_t drawCell = slot.drawCell;
      if (drawCell && slot.level1On) slot.drawCell = 0;
      gCurrentColorIndex = Color2Index(slot.level2Color);
      gContourDotted = slot.level2Dotted;
      ContourGrid(slot.sigma * slot.level2);
      slot.drawCell = drawCell;
    }
  }
  gCurrentMap = savedMap;
}

void DrawOverlays(int layer) {
  LayerRecord& record = gLayer[layer];
  const uint32_t flags = record.flags;
  const bool still = !gInMotion;
  if (flags & kLayerShowAxes) DrawLayerAxes(layer, false);
  if ((still || gRealTimeSideChains) && (still || gRealTimeLabels)) {
    if (gLabelKind >= 2 && gLabelKind <= 5) DrawAtomLabels(layer);
    if (record.labelCount() > 0) DrawUserLabels(layer);
  }
  if (flags & kLayerShowForces) DrawForceVectors(layer);
  if ((still || gRealTimeHydrogens) && record.polarHydrogenCount() > 0 && (flags & kLayerShowHydrogens)) {
    glLineWidth(gLineWidth > 0 ? gLineWidth : 1.0f);
    EmitPolarHydrogens(layer, 0);
    FlushGlLines();
    glLineWidth(1.0f);
  }
  if ((still || gRealTimeSideChains) && (still || gRealTimeHBonds) && record.hbondCount() > 0 &&
      (flags & kLayerShowHBonds)) {
    const bool buffered = BeginLayerCapture(layer, CapturePart::kHBonds);
    EmitHBonds(layer);
    if (buffered) {
      EndLayerCapture();
      DrawLayerBuffers(layer, CapturePart::kHBonds);
    }
  }
  if ((flags & kLayerShowDotSurface) && still) DrawAccessibleDots(layer);
  if ((flags & kLayerShowSurface) && !gRender3D) DrawVdwDots(layer);
  if (flags & kLayerHasRibbon) {
    const bool solid = gRibbonSettings && gRibbonSettings->solid &&
                       (still || gRibbonSettings->solidInMotion);
    if (solid) {
      if (!DrawRibbonBuffers(layer, true)) BuildSolidRibbon(layer);
    } else {
      if (!DrawRibbonBuffers(layer, false)) BuildFlatRibbon(layer);
    }
  } else {
    ReleaseRibbonBuffersOf(layer);
  }
  if (record.surfaceVertexCount() > 0 && (flags & kLayerShowSurface)) {
    if (still) DrawLayerSurface(layer, gSurfaceStyle);
    else if (gSurfaceStyleRealTime > 0) DrawLayerSurface(layer, gSurfaceStyleRealTime - 1);
  }
}

}  // namespace

uint32_t LayerGroupMask(int layer) {
  const bool sideAlone = gLayer[layer].flags & kLayerSideChainMode;
  return (sideAlone && (!gInMotion || gRealTimeSideChains)) ? 3u : 1u;
}

bool LayerIsHeavy(int layer, uint32_t mask) {
  const auto& all = gLayer[layer].groups;
  uint32_t groups = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const GroupRecord* g = GroupFetchingAhead(all, i, false);
    if (g && (g->flags & mask)) ++groups;
  }
  return static_cast<uint32_t>(gRealTimeLineLimit) < 15u * groups;
}

void DrawLayer(int layer) {
  if (layer < 0 || layer >= kMaxLayers || !(gLayer[layer].flags & kLayerVisible)) return;
  BeginLayerDrawing(layer);
  const uint32_t mask = LayerGroupMask(layer);
  SetLayerMaterial();
  OpenGlLineBatch();
  const bool buffered = BeginLayerCapture(layer);
  DrawGroups(layer, mask);
  if (buffered) {
    EndLayerCapture();
    DrawLayerBuffers(layer);
  }
  FlushGlLines();  // in the layer's line width
  glDisable(GL_CULL_FACE);
  glLineWidth(1.0f);
  if (gRealTimeDensity || !gInMotion) DrawMaps();
  DrawOverlays(layer);
  CloseGlLineBatch();
}
