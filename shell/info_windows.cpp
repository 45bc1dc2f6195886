// Layers Infos, Surface Infos and EDM Infos. Departures from the classic
// windows, each a mended fault:
// - a click in the title band (above the first row) does nothing: rows are
//   found by rounding down, not toward zero, so "vis" no longer toggles
//   layer 0, cavity 0 or map 0;
// - the water toggle keeps the current layer current;
// - an empty or unreadable sigma keeps the level, as Cancel does;
// - area and volume too large for their column, or not numbers, show "*";
// - check marks are drawn with lines;
// - a Control-click on a cavity redraws every window that shows the
//   selection (the Layers Infos count, the Control Panel, the Align window);
// - every info window opens wholly on the screen, beside the Control Panel;
// - a window of more rows than the screen holds gets a scroll bar, and its
//   rows and clicks follow it.
#include "shell/info_windows.h"

#include <algorithm>
#include <string>

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/map_slots.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/prompts.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/table_drawing.h"
#include "shell/text_windows.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"
#include "view/surface_colors.h"
#include "view/view_fitting.h"

namespace {

constexpr int kLayerInfoWidth = 460;
constexpr int kSurfaceInfoWidth = 278;
constexpr int kEdmInfoWidth = 390;
const RGBColor kBlack{0, 0, 0};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void WaitForRelease() {
  while (WaitMouseUp()) {
  }
}

int ScreenHeight() {
  int w = gScreenWidth, h = gScreenHeight;
  if (w <= 0 || h <= 0) GetScreenSize(&w, &h);
  return h;
}

// --- Rows that scroll ------------------------------------------------------------
// Every info window lists its rows under a 15-pixel title band. When there
// are more rows than the screen holds, a scroll bar stands at the right of
// the table (the window 15 pixels wider, the bar's 16 pixels overlapping
// the frame by one, as in the Control Panel); the rows drawn follow its
// value and a click finds its row from it.

constexpr int kBandHeight = 15;
constexpr int kBarWidth = 15;

ControlHandle RowBar(const WindowSlot& s) {
  auto* bar = static_cast<ControlHandle>(s.scrollBar2);
  return s.window && bar && IsValidControl(bar) ? bar : nullptr;
}

// The first row shown; 0 without a scroll bar.
int FirstRowShown(const WindowSlot& s) {
  ControlHandle bar = RowBar(s);
  return bar ? GetControlValue(bar) : 0;
}

// Gives the window a scroll bar when its rows outnumber those its height
// holds, or takes it away, the window's width following; the bar's range
// follows the rows.
void FitRowBar(WindowSlot& s, int width, int rows, int rowHeight) {
  auto* w = static_cast<WindowPtr>(s.window);
  if (!w) return;
  const int height = s.bounds.bottom;
  s.visibleCount = std::max(1, (height - kBandHeight) / rowHeight);
  ControlHandle bar = RowBar(s);
  if (rows > s.visibleCount && !bar) {
    SizeWindow(w, width + kBarWidth, height, true);
    Rect r;
    SetRect(&r, width, kBandHeight - 1, width + 16, height + 1);
    bar = NewControl(w, &r, "", true, 0, 0, 0, scrollBarProc, 0);
    s.scrollBar2 = bar;
  } else if (rows <= s.visibleCount && bar) {
    DisposeControl(bar);
    s.scrollBar2 = nullptr;
    bar = nullptr;
    SizeWindow(w, width, height, true);
  }
  if (!bar) return;
  SizeControl(bar, 16, height - kBandHeight + 2);
  SetControlMaximum(bar, rows - s.visibleCount);
}

// The row under v, from the first row shown; -1 in the title band and
// below the rows the window shows.
int RowUnder(const WindowSlot& s, int v, int rowHeight) {
  if (v < kBandHeight) return -1;
  const int shown = FloorDiv(v - kBandHeight, rowHeight);
  if (s.window && shown >= s.visibleCount) return -1;
  return FirstRowShown(s) + shown;
}

// A click in the help box at the window's top left corner opens the
// window's help text; true when the click was there.
bool HelpBoxClicked(int h, int v, const char* helpFile) {
  if (h > 14 || v > 14) return false;
  OpenDataTextFile(helpFile);
  WaitForRelease();
  return true;
}

// Erases the window from `below` (the bottom of the last row drawn) down
// and draws the scroll bar over the rows.
void FinishRows(const WindowSlot& s, int below, int width) {
  if (below < s.bounds.bottom) {
    Rect rest;
    SetRect(&rest, 0, below, width, s.bounds.bottom);
    EraseRect(&rest);
  }
  if (ControlHandle bar = RowBar(s)) Draw1Control(bar);
}

// A click in the window's scroll bar, followed until the button is
// released; false when the click was elsewhere.
bool TrackRowBar(WindowSlot& s, Point local, void (*draw)()) {
  ControlHandle bar = RowBar(s);
  if (!bar) return false;
  ControlHandle control = nullptr;
  FindControl(local, static_cast<WindowPtr>(s.window), &control);
  if (control != bar) return false;
  const int page = std::max(1, s.visibleCount);
  TrackControl(bar, local, [page, draw](ControlHandle c, int16_t part) {
    const int before = GetControlValue(c);
    switch (part) {
      case kControlUpButtonPart: SetControlValue(c, before - 1); break;
      case kControlDownButtonPart: SetControlValue(c, before + 1); break;
      case kControlPageUpPart: SetControlValue(c, before - page); break;
      case kControlPageDownPart: SetControlValue(c, before + page); break;
      default: break;
    }
    if (part == kControlIndicatorPart || GetControlValue(c) != before) draw();
  });
  draw();
  return true;
}

// A window of the info kind at its slot's position, tall enough for rows
// of rowHeight and extra pixels below them, or as tall as the screen allows
// with a scroll bar.
WindowPtr MakeInfoWindow(WindowSlot& slot, const char* title, int width, int rows, int rowHeight, int extra,
                         void (*draw)(), void (*click)(Point, uint16_t)) {
  const int wanted = kBandHeight + rowHeight * rows + extra;
  Rect r = SizeRect(width, wanted);
  OffsetRect(&r, slot.left, slot.top);
  PlaceWindowOnScreen(slot, r);
  if (r.bottom - r.top < wanted) {
    r.right = static_cast<int16_t>(r.left + width + kBarWidth);
    PlaceWindowOnScreen(slot, r);
    const int whole = std::max(1, (r.bottom - r.top - kBandHeight) / rowHeight);
    r.bottom = static_cast<int16_t>(r.top + kBandHeight + rowHeight * whole);
  }
  slot.bounds = SizeRect(width, r.bottom - r.top);
  WindowPtr w = NewCWindow(nullptr, &r, title, false, rDocProc, kFirstWindowOfClass, true, 0);
  if (!w) return nullptr;
  slot.window = w;
  WindowHandlers h;
  h.draw = draw;
  h.click = click;
  SetWindowHandlers(&slot, h);
  FitRowBar(slot, width, rows, rowHeight);
  ShowWindow(w);
  return w;
}

// An info window that grew under text windows opened while it was short
// comes in front of them (the front one of them it meets), so that none
// of its rows is hidden; the windows in front of those stay there.
void KeepInFrontOfTexts(WindowPtr w) {
  Rect mine;
  GetWindowContentGlobal(w, &mine);
  mine.top = static_cast<int16_t>(mine.top - kTitleBarHeight);
  WindowPtr before = nullptr;
  for (WindowPtr x = FrontWindow(); x && x != w; before = x, x = GetNextWindow(x)) {
    const int slot = FindTextWindowSlot(x);
    if (slot < 0 || !IsWindowVisible(x)) continue;
    Rect text, common;
    GetWindowContentGlobal(x, &text);
    text.top = static_cast<int16_t>(text.top - kTitleBarHeight);
    if (!SectRect(&mine, &text, &common)) continue;
    if (before) SendBehind(w, before);
    else BringToFront(w);
    return;
  }
}

// Resizes an info window to its rows, moving it up 10 pixels when its
// bottom would reach the last 8 pixels of the screen; rows that still do
// not fit above the screen's bottom are reached with the scroll bar.
void FitInfoWindow(WindowSlot& slot, int width, int rows, int rowHeight, int extra) {
  auto* w = static_cast<WindowPtr>(slot.window);
  if (!w) return;
  int height = kBandHeight + rowHeight * rows + extra;
  Rect content;
  GetWindowContentGlobal(w, &content);
  if (content.top + height > ScreenHeight() - 8) {
    MoveWindow(w, content.left, content.top - 10, false);
    slot.top -= 10;
    content.top = static_cast<int16_t>(content.top - 10);
  }
  const int room = ScreenHeight() - content.top;
  if (height > room) height = kBandHeight + rowHeight * std::max(1, (room - kBandHeight) / rowHeight);
  SizeWindow(w, width + (RowBar(slot) ? kBarWidth : 0), height, true);
  slot.bounds = SizeRect(width, height);
  FitRowBar(slot, width, rows, rowHeight);
  KeepInFrontOfTexts(w);
}

void PickAt(Point* where) {
  if (AboveBelowStereo()) SetPt(where, 50, 40);
  else SetPt(where, -1, -1);
}

// --- Layers Infos ---------------------------------------------------------------

struct LayerColumn {
  const char* title;
  int left;
  uint32_t flag;
};
const LayerColumn kLayerColumns[] = {
    {"vis", 90, kLayerVisible},      {"mov", 120, kLayerCanMove},          {"axis", 150, kLayerShowAxes},
    {"CA", 180, kLayerCaTrace},      {"O", 210, kLayerShowCarbonyl},       {"H", 240, kLayerShowHydrogens},
    {"Hbnd", 270, kLayerShowHBonds}, {"Hdst", 300, kLayerShowHBondDistances}, {"side", 330, kLayerSideChainMode},
    {"HOH", 360, kLayerShowSolvent}, {"cyc", 390, kLayerCycle},
};
const int kLayerSeparators[] = {85, 115, 145, 175, 205, 235, 265, 295, 325, 355, 385, 425};

// One row per layer (an empty table keeps one blank row) and 8 pixels below.
int LayerInfoRows() { return std::max(0, gLastLayer) + 1; }
constexpr int kLayerInfoExtra = 8;

void LayerInfoWindowClick(Point local, uint16_t modifiers) {
  if (!TrackRowBar(gLayerInfoSlot, local, DrawLayerInfo)) LayerInfoClick(local.h, local.v, modifiers);
}

// --- Surface Infos --------------------------------------------------------------

void SurfaceInfoWindowClick(Point local, uint16_t modifiers) {
  if (!TrackRowBar(gSurfaceInfoSlot, local, DrawSurfaceInfo)) SurfaceInfoClick(local.h, local.v, modifiers);
}

// Rows 0 to the layer's cavity count.
int CavityRows(int layer) { return IsLoadedLayer(layer) ? std::max(0, gLayer[layer].cavityCount) + 1 : 0; }

// The cavity shown on display row r, or -1.
int CavityOnRow(const LayerRecord& L, int r) {
  for (size_t c = 0; c < L.cavities.size(); ++c)
    if (L.cavities[c].row == r) return static_cast<int>(c);
  return -1;
}

// --- EDM Infos ------------------------------------------------------------------

void EdmInfoWindowClick(Point local, uint16_t modifiers) {
  if (!TrackRowBar(gMapInfoSlot, local, DrawEdmInfo)) EdmInfoClick(local.h, local.v, modifiers);
}

// Two lines of 11 pixels for each map.
int EdmInfoRows() { return std::clamp(gMapCount, 0, kMapSlotCount); }

void LayerInfoService() { DrawLayerInfo(); }
void SurfaceInfoService() { DrawSurfaceInfo(); }
void EdmInfoService() { DrawEdmInfo(); }
void FitEdmInfoHook() { FitEdmInfoWindow(); }

}  // namespace

// --- Layers Infos ---------------------------------------------------------------

int OpenLayerInfo() {
  if (gLayerInfoSlot.window) {
    SelectWindow(static_cast<WindowPtr>(gLayerInfoSlot.window));
    return 0;
  }
  if (!MakeInfoWindow(gLayerInfoSlot, "Layers Infos", kLayerInfoWidth, LayerInfoRows(), 11, kLayerInfoExtra,
                      DrawLayerInfo, LayerInfoWindowClick))
    return 1;
  gRedrawFlags |= kRedrawLayerInfo;
  return 0;
}

void FitLayerInfoWindow() {
  if (!gLayerInfoSlot.window) return;
  FitInfoWindow(gLayerInfoSlot, kLayerInfoWidth, LayerInfoRows(), 11, kLayerInfoExtra);
  gRedrawFlags |= kRedrawLayerInfo;
}

void DrawLayerInfo() {
  WindowSlot& s = gLayerInfoSlot;
  if (!s.window) return;
  FitRowBar(s, kLayerInfoWidth, LayerInfoRows(), 11);
  const int first = FirstRowShown(s);
  WindowDrawing drawing(s.window);
  TextFont(kFontIDMonaco);
  TextSize(9);
  TextFace(normal);
  const int width = s.bounds.right;
  DrawTitleBand(width, 14);
  RGBForeColor(&kBlack);
  MoveTo(10, 10);
  DrawString("Layer");
  for (const LayerColumn& c : kLayerColumns) {
    MoveTo(c.left, 10);
    DrawString(c.title);
  }
  MoveTo(430, 10);
  DrawString("Sel");
  MoveTo(0, 14);
  LineTo(kLayerInfoWidth, 14);
  int l = first;
  for (; l <= gLastLayer && l < kMaxLayers && l < first + s.visibleCount; ++l) {
    const int top = 15 + 11 * (l - first), baseline = 25 + 11 * (l - first);
    Rect row;
    SetRect(&row, 0, top, width, top + 11);
    EraseRect(&row);
    DrawSeparators(kLayerSeparators, 12, top, top + 11);
    RGBForeColor(l == gCurrentLayer ? &gRedColor : &kBlack);
    MoveTo(10, baseline);
    DrawString(gLayer[l].name.substr(0, 10));
    for (const LayerColumn& c : kLayerColumns)
      if (gLayer[l].flags & c.flag) DrawCheckMark(c.left + 10, baseline);
    MoveTo(430, baseline);
    DrawString(std::to_string(CountSelectedGroups(l)));
  }
  FinishRows(s, 15 + 11 * std::max(0, l - first), width);
}

int LayerInfoClick(int h, int v, uint16_t modifiers) {
  WaitForRelease();
  if (HelpBoxClicked(h, v, "LayerInf.hlp")) return -1;
  const int row = RowUnder(gLayerInfoSlot, v, 11);
  if (row < 0 || row > gLastLayer) return -1;
  if (h >= 10 && h <= 89) {
    gPendingCurrentLayer = row;
    gRedrawFlags |= 0x26;
    return 0;
  }
  const LayerColumn* column = nullptr;
  for (const LayerColumn& c : kLayerColumns)
    if (h >= c.left && h <= c.left + 29) column = &c;
  if (!column) return -1;
  const bool everyLayer = modifiers & (shiftKey | optionKey);
  const uint32_t bit = column->flag;
  if (everyLayer) {
    const bool had = gLayer[row].flags & bit;
    for (int l = 0; l <= gLastLayer; ++l) gLayer[l].flags = had ? (gLayer[l].flags & ~bit) : (gLayer[l].flags | bit);
  } else {
    gLayer[row].flags ^= bit;
  }
  gRedrawFlags |= kRedrawLayerInfo;
  if (bit == kLayerShowSolvent) {
    const int first = everyLayer ? 0 : row, last = everyLayer ? gLastLayer : row;
    for (int l = first; l <= last; ++l) {
      const bool show = gLayer[l].flags & kLayerShowSolvent;
      for (auto& g : gLayer[l].groups)
        if (g->flags & kGroupSolvent) g->flags = show ? (g->flags | kGroupShown) : (g->flags & ~kGroupShown);
    }
    // The current layer stays current; its panel rows follow.
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= kRedrawPanelRows;
  }
  gRedrawFlags |= 0x21;
  if ((bit == kLayerVisible || bit == kLayerCanMove) && (row == gCurrentLayer || everyLayer))
    gRedrawFlags |= kRedrawPanelHeader | kRedrawDisplay;
  return 0;
}

// --- Surface Infos --------------------------------------------------------------

int OpenSurfaceInfo(int layer) {
  if (!IsLoadedLayer(layer)) return 1;
  if (gSurfaceInfoSlot.window) {
    SelectWindow(static_cast<WindowPtr>(gSurfaceInfoSlot.window));
    return 0;
  }
  if (!MakeInfoWindow(gSurfaceInfoSlot, "Surface Infos", kSurfaceInfoWidth, CavityRows(layer), 11, 0,
                      DrawSurfaceInfo, SurfaceInfoWindowClick))
    return 1;
  gRedrawFlags |= kRedrawSurfaceInfo;
  return 0;
}

void DrawSurfaceInfo() {
  WindowSlot& s = gSurfaceInfoSlot;
  if (!s.window) return;
  // The rows follow the current layer's cavities.
  FitRowBar(s, kSurfaceInfoWidth, CavityRows(gCurrentLayer), 11);
  const int first = FirstRowShown(s);
  WindowDrawing drawing(s.window);
  TextFont(kFontIDMonaco);
  TextSize(9);
  TextFace(normal);
  const int width = s.bounds.right;
  DrawTitleBand(width, 14);
  RGBForeColor(&kBlack);
  const std::pair<int, const char*> titles[] = {{20, "vis"}, {85, "area"}, {180, "volume"}, {250, "col"}};
  for (const auto& [h, text] : titles) {
    MoveTo(h, 10);
    DrawString(text);
  }
  MoveTo(0, 14);
  LineTo(kSurfaceInfoWidth, 14);
  FinishRows(s, 15, width);
  if (!IsLoadedLayer(gCurrentLayer)) return;
  const LayerRecord& L = gLayer[gCurrentLayer];
  static const int kSeparators[] = {45, 145, 253};
  for (const CavityRecord& c : L.cavities) {
    const int r = c.row - first;
    if (c.row < 0 || c.row > L.cavityCount || r < 0 || r >= s.visibleCount) continue;
    const int top = 14 + 11 * r, baseline = 23 + 11 * r;
    Rect row;
    SetRect(&row, 0, top + 1, width, top + 11);
    EraseRect(&row);
    DrawSeparators(kSeparators, 3, top, top + 11);
    RGBForeColor(&kBlack);
    if (c.flags & kCavityShown) DrawCheckMark(30, baseline);
    MoveTo(60, baseline);
    DrawString(FormatCount10(c.area));
    MoveTo(160, baseline);
    DrawString(FormatCount10(c.volume));
    Rect swatch;
    SetRect(&swatch, 258, 15 + 11 * r, 270, 26 + 11 * r);
    DrawSwatch(swatch, c.color);
  }
}

int SurfaceInfoClick(int h, int v, uint16_t modifiers) {
  WaitForRelease();
  if (HelpBoxClicked(h, v, "CavitInf.hlp")) return -1;
  if (!IsLoadedLayer(gCurrentLayer)) return -1;
  LayerRecord& L = gLayer[gCurrentLayer];
  const int r = RowUnder(gSurfaceInfoSlot, v, 11);
  if (r < 0 || r > L.cavityCount) return -1;
  const int cavity = CavityOnRow(L, r);
  if (cavity < 0) return -1;
  const bool shift = modifiers & shiftKey;
  bool acted = false;
  if (h >= 20 && h <= 49) {
    CavityRecord& c = L.cavities[cavity];
    if (shift) {
      const bool hide = c.flags & kCavityShown;
      for (CavityRecord& other : L.cavities)
        other.flags = hide ? (other.flags & ~kCavityShown) : (other.flags | kCavityShown);
    } else {
      c.flags ^= kCavityShown;
    }
    gRedrawFlags |= 0x1001;
    acted = true;
  } else if (h > 257) {
    Point where;
    PickAt(&where);
    RGBColor chosen = L.cavities[cavity].color;
    if (PickColor(where, "Cancel = by default", chosen, chosen)) {
      if (shift) {
        for (size_t c = 0; c < L.cavities.size(); ++c)
          SetCavityColor(gCurrentLayer, static_cast<int>(c), chosen);
      } else {
        SetCavityColor(gCurrentLayer, cavity, chosen);
      }
    }
    gRedrawFlags |= 0x1005;
    acted = true;
  }
  if (modifiers & controlKey) {
    SelectCavityGroups(gCurrentLayer, cavity, shift);
    // The selection changed: the windows that show it follow.
    gRedrawFlags |= 0x1001 | kRedrawLayerInfo | kRedrawPanelRows | kRedrawAlign;
    acted = true;
  }
  return acted ? 0 : -1;
}

// --- EDM Infos ------------------------------------------------------------------

int OpenEdmInfo() {
  if (gMapInfoSlot.window) {
    SelectWindow(static_cast<WindowPtr>(gMapInfoSlot.window));
    return 0;
  }
  if (!MakeInfoWindow(gMapInfoSlot, "EDM Infos", kEdmInfoWidth, EdmInfoRows(), 22, 0, DrawEdmInfo,
                      EdmInfoWindowClick))
    return 1;
  gRedrawFlags |= kRedrawMapInfo;
  return 0;
}

void FitEdmInfoWindow() {
  if (!gMapInfoSlot.window) return;
  if (gMapCount <= 0) {
    DisposeWindowRef(&gMapInfoSlot);
    return;
  }
  FitInfoWindow(gMapInfoSlot, kEdmInfoWidth, EdmInfoRows(), 22, 0);
  DrawEdmInfo();
}

void DrawEdmInfo() {
  WindowSlot& s = gMapInfoSlot;
  if (!s.window) return;
  FitRowBar(s, kEdmInfoWidth, EdmInfoRows(), 22);
  const int first = FirstRowShown(s);
  WindowDrawing drawing(s.window);
  TextFont(kFontIDMonaco);
  TextSize(9);
  TextFace(normal);
  const int width = s.bounds.right;
  DrawTitleBand(width, 14);
  RGBForeColor(&kBlack);
  const std::pair<int, const char*> titles[] = {{10, "EDM"},   {130, "vis"},  {160, "dot"},  {200, "sigma"}, {250, "corX"},
                                                {280, "corY"}, {310, "corZ"}, {340, "cell"}, {370, "col"}};
  for (const auto& [h, text] : titles) {
    MoveTo(h, 10);
    DrawString(text);
  }
  MoveTo(0, 14);
  LineTo(kEdmInfoWidth, 14);
  static const int kSeparators[] = {125, 155, 185, 245, 275, 305, 335, 365};
  const int rows = EdmInfoRows();
  int i = first;
  for (; i < rows && i < first + s.visibleCount; ++i) {
    const MapSlot& m = gMapSlots[i];
    const int y = 22 * (i - first);
    for (int j = 0; j < 2; ++j) {
      const int top = 14 + y + 11 * j, baseline = 23 + y + 11 * j;
      Rect row;
      SetRect(&row, 0, top + 1, width, top + 11);
      EraseRect(&row);
      if (j == 1) {
        RGBForeColor(i == gCurrentMap ? &gRedColor : &kBlack);
        MoveTo(2, 30 + y);
        DrawString(m.name.substr(0, 10));
      }
      DrawSeparators(kSeparators, 8, top, top + 11);
      RGBForeColor(&kBlack);
      if (j == 1) {
        MoveTo(0, top + 11);
        LineTo(kEdmInfoWidth, top + 11);
      }
      if (j == 0 ? m.level1On : m.level2On) DrawCheckMark(140, baseline);
      if (j == 0 ? m.level1Dotted : m.level2Dotted) DrawCheckMark(170, baseline);
      if (j == 1) {
        const std::pair<bool, int> marks[] = {
            {m.coarse[0] != 0, 260}, {m.coarse[1] != 0, 290}, {m.coarse[2] != 0, 320}, {m.drawCell != 0, 350}};
        for (const auto& [on, h] : marks)
          if (on) DrawCheckMark(h, baseline);
      }
      MoveTo(200, baseline);
      DrawString(FormatReal(j == 0 ? m.level1 : m.level2, 3));
      Rect swatch;
      SetRect(&swatch, 370, baseline - 8, 382, baseline + 3);
      DrawSwatch(swatch, j == 0 ? m.level1Color : m.level2Color);
    }
  }
  FinishRows(s, 15 + 22 * std::max(0, i - first), width);
}

int EdmInfoClick(int h, int v, uint16_t modifiers) {
  WaitForRelease();
  if (HelpBoxClicked(h, v, "XtalInf.hlp")) return -1;
  const int map = RowUnder(gMapInfoSlot, v, 22);
  if (map < 0 || map >= gMapCount || map >= kMapSlotCount) return -1;
  const bool second = FloorDiv(v - 15, 22) * 22 + 24 < v;
  MapSlot& m = gMapSlots[map];
  if (h <= 129) {
    gCurrentMap = map;
    DrawEdmInfo();
    if ((modifiers & controlKey) && RunMapContourDialog() == 0) gRedrawFlags |= 0x41;
    return 0;
  }
  if (h <= 159) {
    uint8_t& on = second ? m.level2On : m.level1On;
    on = !on;
  } else if (h <= 189) {
    uint8_t& dotted = second ? m.level2Dotted : m.level1Dotted;
    dotted = !dotted;
  } else if (h <= 249) {
    float& level = second ? m.level2 : m.level1;
    double value = level;
    RealRange range;
    range.emptyKeeps = true;
    if (AskReal("EDM sigma contouring value", "sigma", value, range) != 0 || value == kKeepValue) return 0;
    level = static_cast<float>(value);
  } else if (h <= 339) {
    m.coarse[(h - 250) / 30] = !m.coarse[(h - 250) / 30];
  } else if (h <= 369) {
    m.drawCell = !m.drawCell;
  } else if (h <= 399) {
    RGBColor& colour = second ? m.level2Color : m.level1Color;
    Point where;
    PickAt(&where);
    RGBColor chosen = colour;
    if (PickColor(where, "Cancel = by default", colour, chosen)) colour = chosen;
  } else {
    return -1;
  }
  gRedrawFlags |= 0x41;
  return 0;
}

// --- Refitting after layer changes -----------------------------------------------

void RefitLayerWindows(bool reopen) {
  if (gLastLayer < 0) return;
  if (reopen) {
    // An open panel stays where it is in the stack: raising it would put it
    // over the loading log this load opens, which Alt+W should close.
    if (gReopenControlPanel && !gControlPanelSlot.window) OpenControlPanel(gCurrentLayer);
    if (gReopenAlignWindow && !gAlignSlot.window) OpenAlignWindow(0);
    if (gReopenLayerInfo && !gLayerInfoSlot.window) OpenLayerInfo();
  }
  SetControlPanelScrollRange(gCurrentLayer);
  FitAlignWindow();
  FitLayerInfoWindow();
  SetAlignScrollRange();
  gRedrawFlags |= kRedrawPanelHeader | kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
}

void InstallInfoWindows() {
  SetRedrawService(kRedrawLayerInfo, LayerInfoService);
  SetRedrawService(kRedrawSurfaceInfo, SurfaceInfoService);
  SetRedrawService(kRedrawMapInfo, EdmInfoService);
  gServices.FitEdmInfoWindow = FitEdmInfoHook;
}
