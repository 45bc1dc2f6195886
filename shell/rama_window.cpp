// The Ramachandran plot window.
//
// + The window keeps a minimum size (the plot never divides by a zero
//   width), and the point buffer is rebuilt whenever its layer, group count
//   or the window size changed.
#include "shell/rama_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/measure_tools.h"
#include "analysis/ramachandran.h"
#include "analysis/residue_torsions.h"
#include "build/build_hooks.h"
#include "build/torsions.h"
#include "model/change_mark_watch.h"
#include "model/disulfides.h"
#include "model/layer_geometry.h"
#include "model/services.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/table_drawing.h"
#include "shell/text_windows.h"
#include "ui/window_slots.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "view/view_hooks.h"

namespace {

// The layer last given to OpenRamaPlot, -1 before the first one. It is not reset when that layer
// closes, so read it through ShownLayer, which checks that it is still loaded.
int gPlotLayer = -1;

// Undo puts phi and psi back and leaves omega.
constexpr double kKeepOmega = 999.99;

WindowPtr PlotWindow() { return static_cast<WindowPtr>(gRamaSlot.window); }

// Falls back to the current layer while the plot's own layer is not loaded. Drawing, hover and
// clicks go through here, so they agree on the layer.
int ShownLayer() { return IsLoadedLayer(gPlotLayer) ? gPlotLayer : gCurrentLayer; }

// Needs an open window; callers test PlotWindow() first.
void WindowSize(int& w, int& h) {
  Rect r;
  GetWindowPortBounds(PlotWindow(), &r);
  w = r.right - r.left;
  h = r.bottom - r.top;
}

void DrawPlotWindow() {
  if (!PlotWindow()) return;
  WindowDrawing drawing(PlotWindow());
  int w, h;
  WindowSize(w, h);
  RefreshRamaPlotPoints(ShownLayer());
  DrawRamaPlot(ShownLayer(), gRamaPlotBuffer, w, h);
}

void PlotService() {
  if (PlotWindow()) DrawPlotWindow();
}

// Writes one line along the top of the plot. The whole strip is painted in the background colour
// first, so a shorter text leaves nothing of a longer one and an empty text just erases. It starts
// at h 16, clear of the two boxes that RamaPlotClick tests at h below 11.
void ShowStrip(const std::string& text) {
  if (!PlotWindow()) return;
  WindowDrawing drawing(PlotWindow());
  int w, h;
  WindowSize(w, h);
  const bool black = gRamaBlackBackground != 0;
  const RGBColor back = black ? RGBColor{0, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  const RGBColor ink = black ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
  Rect strip;
  SetRect(&strip, 16, 0, w - 1, 12);
  RGBForeColor(&back);
  PaintRect(&strip);
  RGBForeColor(&ink);
  TextFont(kFontIDGeneva);
  TextSize(9);
  MoveTo(16, 10);
  DrawString(text);
}

void PlotHover(Point local, bool) {
  std::string names;
  RefreshRamaPlotPoints(ShownLayer());
  RamaGroupsAt(ShownLayer(), gRamaPlotBuffer, local.h, local.v, &names);
  ShowStrip(names);
}

void PlotLeave() { ShowStrip(""); }

// The size is clamped before it is used, and the result is kept in the slot's bounds, from which
// OpenRamaPlot takes the size when it makes the window again.
void PlotGrown(int width, int height) {
  if (!PlotWindow()) return;
  width = std::max(width, kRamaMinWindowSize);
  height = std::max(height, kRamaMinWindowSize);
  SizeWindow(PlotWindow(), width, height, true);
  gRamaSlot.bounds = SizeRect(width, height);
  RefreshRamaPlotPoints(ShownLayer());
  gRedrawFlags |= kRedrawRama;
}

void InstallHandlers() {
  WindowHandlers h;
  h.draw = DrawPlotWindow;
  h.click = RamaPlotClick;
  h.grown = PlotGrown;
  h.hover = PlotHover;
  h.leave = PlotLeave;
  h.minWidth = h.minHeight = kRamaMinWindowSize;
  h.maxWidth = h.maxHeight = 4000;
  SetWindowHandlers(&gRamaSlot, h);
}

// The drag begun by BeginRamaDrag, until EndRamaDrag.
struct RamaDragStart {
  int layer = -1;
  int group = -1;
  double phi = 0, psi = 0;
};
RamaDragStart gRamaDragStart;

// The drag of group g: the pointer sets phi and psi while the button is
// down; keys 1 and 2 keep phi and psi.
void DragPhiPsi(int layer, int g) {
  // A drag that leaves the residue where it was (released where it began,
  // or where an earlier drag left it) changes nothing a save writes: the
  // marks its motions took are given back and it records no Undo.
  const ChangeMarkWatch watch(layer);
  BeginRamaDrag(layer, g);
  bool changed = false;
  Point last;
  // An impossible start point makes the first pass count as a move, so a press without any motion
  // still turns the group to the pointer.
  SetPt(&last, -1, -1);
  auto redrawDisplay = GetRedrawService(kRedrawDisplay);
  while (StillDown()) {
    Point p;
    {
      // GetMouse answers in the coordinates of the current port, so the plot's port is set around
      // the call.
      WindowDrawing port(PlotWindow());
      GetMouse(&p);
    }
    // A resting pointer costs no rebuild. It also means that pressing or releasing key 1 or 2
    // takes effect only at the next movement.
    if (p.h == last.h && p.v == last.v) continue;
    last = p;
    int w, h;
    WindowSize(w, h);
    RefreshRamaPlotPoints(layer);
    double phi, psi;
    RamaAnglesAt(p.h, p.v, gRamaPlotBuffer.width, gRamaPlotBuffer.height, phi, psi);
    KeyMap keys;
    GetKeys(&keys);
    double nowPhi, nowPsi;
    GetPhiPsi(layer, g, nowPhi, nowPsi);
    // The keys are read at every step, so an angle can be held for part of a drag. The strip then
    // shows the angle the group really has, not the pointer's.
    if (keys.IsDown(kHoldPhiKey)) phi = nowPhi;
    if (keys.IsDown(kHoldPsiKey)) psi = nowPsi;
    char text[64];
    std::snprintf(text, sizeof text, " phi = %.1f psi = %.1f", phi, psi);
    ShowStrip(text);
    // A held angle is passed as 999 so that its rotation is skipped altogether. With both keys
    // down nothing turns and the call returns false.
    if (TurnGroupPhiPsi(layer, g, keys.IsDown(kHoldPhiKey) ? 999 : phi, keys.IsDown(kHoldPsiKey) ? 999 : psi))
      changed = true;
    // A turn alters neither the layer, the group count nor the window size, so the points are
    // computed again here without relying on a refresh.
    ComputeRamaPlotPoints(layer, w, h, gRamaPlotBuffer);
    if (redrawDisplay && gLastLayer >= 0) redrawDisplay();
    DrawPlotWindow();
    // Written again because DrawPlotWindow has just repainted the window.
    ShowStrip(text);
  }
  if (changed) changed = watch.GiveBackMarkUnlessChanged();
  // Called for an unchanged drag too, since it also clears the kept start.
  EndRamaDrag(changed);
}

// Brings an open plot up to date and moves it to this layer; it never opens a closed one.
void RefreshFromBuild(int layer) {
  if (PlotWindow()) OpenRamaPlot(layer);
}

}  // namespace

bool TurnGroupPhiPsi(int layer, int group, double phi, double psi) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return false;
  LayerRecord& L = gLayer[layer];
  L.hbonds.clear();
  L.hbonds.shrink_to_fit();
  L.flags &= ~kLayerTemplateDb;
  double nowPhi, nowPsi;
  GetPhiPsi(layer, group, nowPhi, nowPsi);
  // 999 works in both directions: a wanted angle of 999 means keep, and a measured angle of 999 or
  // more is left alone.
  const bool doPhi = phi < 999 && nowPhi < 999, doPsi = psi < 999 && nowPsi < 999;
  const ThiolHydrogens thiols(layer);
  // Radians from the wanted angle to the present one: now -60 and wanted -90 gives 30 degrees,
  // about 0.524. No wrapping is needed, as 170 to -170 gives 340 degrees, which ends in the same
  // place as -20.
  auto delta = [](double now, double wanted) { return (now - wanted) / 180.0 * M_PI; };
  if (gMoveCTerminal) {
    if (doPhi) RotatePhiCTermPart(layer, group, delta(nowPhi, phi));
    if (doPsi) RotatePsiCTermPart(layer, group, delta(nowPsi, psi));
  } else {
    if (doPhi) RotatePhiNTermPart(layer, group, delta(nowPhi, phi));
    if (doPsi) RotatePsiNTermPart(layer, group, delta(nowPsi, psi));
  }
  if (!doPhi && !doPsi) return false;
  // The oxygen and the disulfides depend on the new atom places, so they follow the rotations.
  RebuildCarbonylOxygen(layer, group);
  FindDisulfides(layer);
  thiols.GiveBack();
  MarkLayerChanged(layer);
  return true;
}

void BeginRamaDrag(int layer, int group) {
  // Set even for a group that does not exist; EndRamaDrag makes the same range test and records
  // nothing for it.
  gRamaDragStart = {layer, group, 0, 0};
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  GetPhiPsi(layer, group, gRamaDragStart.phi, gRamaDragStart.psi);
  // The argument is a bit mask of layers: layer 3 gives 8.
  KeepPlacesBefore(1u << layer);
}

void EndRamaDrag(bool changed) {
  // Copied and cleared before any test, so no early return leaves an old start behind for the next
  // drag.
  const RamaDragStart start = gRamaDragStart;
  gRamaDragStart = RamaDragStart{};
  if (!changed || !IsLoadedLayer(start.layer) || start.group < 0 || start.group >= gLayer[start.layer].groupCount())
    return;
  double left[2] = {0, 0};
  // The angles are measured again after the last turn, because a held or missing angle need not
  // match the pointer.
  GetPhiPsi(start.layer, start.group, left[0], left[1]);
  RecordPhiPsiUndo(start.layer, start.group, start.phi, start.psi, kKeepOmega, left, gMoveCTerminal != 0);
  KeepPlacesAfter();
  ComputeBoundingBox(start.layer);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawRama | kRedrawLayerInfo;
}

int RamaPlotLayer() { return ShownLayer(); }

// Makes the window only when there is none, otherwise just switches the layer. On failure it
// returns before gPlotLayer is touched.
int OpenRamaPlot(int layer) {
  if (!PlotWindow()) {
    int w = std::max<int>(kRamaMinWindowSize, gRamaSlot.bounds.right - gRamaSlot.bounds.left);
    int h = std::max<int>(kRamaMinWindowSize, gRamaSlot.bounds.bottom - gRamaSlot.bounds.top);
    Rect r;
    SetRect(&r, 0, 0, w, h);
    OffsetRect(&r, gRamaSlot.left, gRamaSlot.top);
    PlaceWindowOnScreen(gRamaSlot, r);
    WindowPtr window =
        NewCWindow(nullptr, &r, "Ramachandran Plot", false, documentProc, kFirstWindowOfClass, true, 0);
    if (!window) return 1;
    gRamaSlot.window = window;
    gRamaSlot.bounds = SizeRect(w, h);
    // The window is created hidden and shown only after its handlers are in place, so its first
    // drawing finds them.
    InstallHandlers();
    ShowWindow(window);
  }
  gPlotLayer = layer;
  // Dropping the buffer forces new points even when layer, group count and size are the same but
  // the angles have changed.
  FreeRamaPlotBuffer();
  RefreshRamaPlotPoints(ShownLayer());
  gRedrawFlags |= kRedrawRama;
  return 0;
}

void RamaPlotClick(Point local, uint16_t modifiers) {
  if (!PlotWindow()) return;
  // The top left corner holds two boxes, tested before the plot: v below 11 opens the help, v 11
  // to 21 switches the side that turns.
  if (local.h < 11 && local.v < 11) {
    OpenDataTextFile("RamaWnd.hlp");
    return;
  }
  if (local.h < 11 && local.v < 22) {
    gMoveCTerminal = !gMoveCTerminal;
    gRedrawFlags |= kRedrawRama;
    return;
  }
  const int layer = ShownLayer();
  RefreshRamaPlotPoints(layer);
  std::string names;
  const int g = RamaGroupsAt(layer, gRamaPlotBuffer, local.h, local.v, &names);
  ShowStrip(names);
  if (g < 0) {
    SysBeep(1);
    return;
  }
  if (modifiers & optionKey) {
    CenterViewOnGroup(g, layer, 1, false, false);
    ScrollControlPanelToGroup(g);
    ScrollAlignToGroup(layer, g);
    gPendingCurrentLayer = layer;
    gRedrawFlags |= 0x2F;
    return;
  }
  DragPhiPsi(layer, g);
}

void InstallRamaPlot() {
  SetRedrawService(kRedrawRama, PlotService);
  gViewHooks.OpenRamaPlot = [](int layer) { OpenRamaPlot(layer); };
  gServices.FreeRamaPlotBuffer = FreeRamaPlotBuffer;
  gBuildHooks.RefreshRamaPlot = RefreshFromBuild;
  // A window that is already open gets its handlers here, since OpenRamaPlot installs them only
  // when it makes one.
  if (PlotWindow()) InstallHandlers();
}
