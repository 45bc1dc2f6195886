// The Control Panel. Departures from the classic panel, each a mended fault:
// - clicks above the first row do nothing (the row of a click is the
//   drawn row under it, rounded down, not truncated toward zero), and a
//   drag keeps both ends of its range within the layer's groups;
// - a colour given to a whole column (Option, or Shift outside the name
//   column; Command: every layer) goes to every group of that column: the
//   chosen colour, or "by atom type" on Cancel; no group keeps the
//   placeholder the drag stored while the pointer moved;
// - every layer keeps its own scroll position (see SetCurrentLayer);
// - the scroll range follows the layer's groups at every redraw of the
//   rows, so an edit that adds or removes groups leaves no stale range, and
//   the rows below the last group are erased to the window's bottom;
// - check marks are drawn with lines, the fonts having no such character.
#include "shell/control_panel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/measure_tools.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/load_front_end.h"
#include "shell/menus.h"
#include "shell/table_drawing.h"
#include "shell/text_windows.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"
#include "view/view_fitting.h"

// Colour index of the 3D background, refreshed whenever rows are drawn. A group whose colour has
// this index gets an outlined swatch with a dash instead of a filled one.
int32_t gPanelBackgroundIndex = 0;

namespace {

constexpr int kRowHeight = 12;
constexpr int kFirstRowTop = 68;  // rows are drawn from here, 12 pixels each
// Flag bit that stands in for kGroupSelected on Option clicks in the chain and structure columns,
// so that the view can be centred on a run of groups while the selection stays as it is.
constexpr int kScratchMark = 0x20000;

const RGBColor kBlack{0, 0, 0};
const RGBColor kHeaderGrey{49152, 49152, 49152};
const RGBColor kHeaderLight{57344, 57344, 57344};

// Indexed by gColorTarget, as is kTargetMenuTexts, so both must keep the order of the cases in
// ColorOf and SetColorOf.
const char* const kTargetNames[6] = {"backbone + side", "backbone", "sidechain", "ribbon", "label", "surface"};
const char* const kTargetMenuTexts[6] = {"Backbone + Sidechains by:", "Backbone by:", "Sidechains by:",
                                         "Ribbon by:", "Label by:", "Surface by:"};
// Indexed by gDotType; the order must agree with the flag choice in PanelColumnFlag and the
// letters "vam" in the header.
const char* const kDotNames[3] = {"VDW", "accessible", "molecular"};

ControlHandle gVisibleBox = nullptr;
ControlHandle gCanMoveBox = nullptr;

WindowSlot& Slot() { return gControlPanelSlot; }
// Width of the table without the scroll bar: the window itself is made 15 pixels wider than this.
int TableWidth() { return Slot().bounds.right; }
int TableHeight() { return Slot().bounds.bottom; }
ControlHandle ScrollBar() { return static_cast<ControlHandle>(Slot().scrollBar2); }

// Division that rounds down for negative a as well. FloorDiv(-1, 12) gives -1 where plain division
// gives 0, so a point just above the first row counts as the row before it and not as the first
// row itself. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The row a point is on (may be outside the layer).
int RowAt(int v) { return PanelScrollValue() + FloorDiv(v - kFirstRowTop, kRowHeight); }

// Target 0 covers backbone and side chain together but a swatch can show one colour, so it falls
// to the default and shows the side chain's.
int32_t ColorOf(const GroupRecord& g) {
  switch (gColorTarget) {
    case 1: return g.backboneColor;
    case 3: return g.ribbonColor;
    case 4: return g.labelColor;
    case 5: return g.surfaceColor;
    default: return g.sideChainColor;
  }
}

// Target 0 writes both backbone and side chain; each other target writes a single field. An
// unknown target changes nothing.
void SetColorOf(GroupRecord& g, int32_t index) {
  switch (gColorTarget) {
    case 0: g.sideChainColor = g.backboneColor = index; break;
    case 1: g.backboneColor = index; break;
    case 2: g.sideChainColor = index; break;
    case 3: g.ribbonColor = index; break;
    case 4: g.labelColor = index; break;
    case 5: g.surfaceColor = index; break;
    default: break;
  }
}

std::string GroupName(const LayerRecord& L, const GroupRecord& g) {
  const std::string residue(g.resName, strnlen(g.resName, sizeof g.resName));
  if (L.flags & kLayerLongGroupNames) return residue.substr(0, 8);
  std::string number;
  for (char c : ResidueNumberText(g))
    if (c != ' ') number += c;
  // The number with its insertion code is always whole (82, 82A and 82B
  // differ); the residue name gives way when the column is short of room.
  constexpr size_t kNameRoom = 7;
  // Letters of the residue name that still fit: "82" leaves room for 3 (ALA82), "1234A" for 2
  // (AL1234A). Numbers of six characters or more always get one letter, which also keeps the
  // unsigned subtraction from wrapping below zero.
  const size_t keep = number.size() >= kNameRoom - 1 ? 1 : std::min<size_t>(3, kNameRoom - number.size());
  return residue.substr(0, keep) + number;
}

bool ShiftHeld(uint16_t m) { return m & shiftKey; }
bool CommandHeld(uint16_t m) { return m & cmdKey; }
bool OptionHeld(uint16_t m) { return m & optionKey; }

void WaitForRelease() {
  while (WaitMouseUp()) {
  }
}

// The colour a colour-column change gives: the chosen one, or the 3D
// background's (by atom type) on Cancel.
int32_t AskPanelColor() {
  // The picker opens on the current label colour when labels are the target, otherwise on the 3D
  // background.
  const RGBColor start = gColorTarget == 4 ? gLabelColor : gBackgroundColor;
  RGBColor chosen = start;
  Point where;
  if (AboveBelowStereo()) SetPt(&where, 50, 40);
  else SetPt(&where, -1, -1);
  // Cancel yields the background colour, whatever the picker started from. Its index is the value
  // the rows show as a dash.
  if (!PickColor(where, "Cancel = by atom type", start, chosen)) chosen = gBackgroundColor;
  UpdateColorIndices();
  return Color2Index(&chosen);
}

void RedrawRows(int layer) { DrawControlPanelRows(layer, 0, 0); }

// Marks the run of groups around g whose secondary-structure bits equal g's.
void MarkStructureRun(LayerRecord& L, int g, uint32_t mark) {
  const uint32_t kind = L.groups[g]->flags & kGroupSecondaryMask;
  // The first loop starts at g and so marks the clicked group too; the second continues after it.
  // Groups that are neither helix nor strand also form a run, since only equality of the masked
  // bits counts.
  for (int i = g; i >= 0 && (L.groups[i]->flags & kGroupSecondaryMask) == kind; --i) L.groups[i]->flags |= mark;
  for (int i = g + 1; i < L.groupCount() && (L.groups[i]->flags & kGroupSecondaryMask) == kind; ++i)
    L.groups[i]->flags |= mark;
}

// A click on a column title acts through the selection: the colour column recolours the selected
// groups, a flag column switches its flag on for them. Titles of columns without a flag (chain,
// structure) do nothing.
void ClickTitleRow(PanelColumn column, int h, int layer, uint16_t m) {
  LayerRecord& L = gLayer[layer];
  if (column == PanelColumn::kColor) {
    // Must come before the colours are overwritten, since the undo keeps the old ones.
    SaveColorsForUndo(layer, layer);
    const int32_t index = AskPanelColor();
    for (auto& g : L.groups)
      if (g->flags & kGroupSelected) SetColorOf(*g, index);
    UpdateColorIndices();
    RedrawRows(layer);
    gRedrawFlags |= 0x5;
    return;
  }
  const uint32_t bit = PanelColumnFlag(column);
  if (bit == 0) return;
  // Plain click: flag on for selected groups, off for the others. Shift or Command alone: on for
  // selected groups, the others keep theirs. Both keys: off for selected groups, the others keep
  // theirs. In the name column the flag is the selection itself, so both keys together deselect
  // everything.
  const bool both = ShiftHeld(m) && CommandHeld(m), either = ShiftHeld(m) || CommandHeld(m);
  for (auto& g : L.groups) {
    if (g->flags & kGroupSelected) {
      if (both) g->flags &= ~bit;
      else g->flags |= bit;
    } else if (!either) {
      g->flags &= ~bit;
    }
  }
  (void)h;
  RedrawRows(layer);
  // The layer carries its own ribbon flag, which has to be brought up to date after the groups'
  // ribbon bits change.
  if (column == PanelColumn::kRibbon) UpdateLayerRibbonFlag(layer);
  gRedrawFlags |= kRedrawDisplay;
}

// Chain and secondary-structure columns: select (or mark) whole runs.
void ClickRunColumn(PanelColumn column, int row, int layer, uint16_t m) {
  LayerRecord& L = gLayer[layer];
  GroupRecord& clicked = *L.groups[row];
  // With Option the run receives the scratch bit, which only serves the centring below; otherwise
  // it becomes the selection.
  const uint32_t mark = OptionHeld(m) ? kScratchMark : kGroupSelected;
  if (column == PanelColumn::kChain && ShiftHeld(m)) {
    // Shift in the chain column treats the whole layer alike: the clicked group's old state
    // decides, so a click on a selected group deselects all groups and a click on an unselected
    // one selects them all.
    const bool wasSelected = clicked.flags & kGroupSelected;
    for (auto& g : L.groups) g->flags = wasSelected ? (g->flags & ~kGroupSelected) : (g->flags | kGroupSelected);
    gRedrawFlags |= 0x24;
  } else {
    // Without Command the new run replaces the old one. Clearing also removes scratch marks left
    // by an earlier Option click, which would otherwise count in the centring.
    if (!CommandHeld(m))
      for (auto& g : L.groups) g->flags &= ~mark;
    if (column == PanelColumn::kStructure) {
      MarkStructureRun(L, row, mark);
    } else {
      // Groups are matched by chain letter over the whole layer, so they need not be adjacent.
      const char chain = clicked.chain;
      for (auto& g : L.groups)
        if (g->chain == chain) g->flags |= mark;
    }
    gRedrawFlags |= 0x24;
    if (OptionHeld(m)) {
      CenterViewOnGroups(layer, mark);
      gRedrawFlags |= kRedrawDisplay;
    }
  }
  RedrawRows(layer);
  WaitForRelease();
}

// A value given to the whole column of the layer, or of every layer.
void SetWholeColumn(int h, int value, int layer, bool everyLayer) {
  const int first = everyLayer ? 0 : layer, last = everyLayer ? gLastLayer : layer;
  // An empty layer passes -1 as its last row, which is harmless because SetPanelCells returns
  // before using the range when there are no groups.
  for (int l = first; l <= last; ++l) SetPanelCells(h, 0, gLayer[l].groupCount() - 1, value, l);
}

// Handles a click on one group. The name column with Option, and the chain and structure columns,
// finish early; the rest either set a whole column at once or follow the pointer and set each row
// it passes to the same value.
void ClickGroupRow(PanelColumn column, int h, int row, int layer, uint16_t m) {
  LayerRecord& L = gLayer[layer];
  // A click without Shift in the chain, structure or name column (h up to 66) fixes the row from
  // which a later Shift click in the name column extends the selection.
  if (!ShiftHeld(m) && h <= 66) gPanelAnchorRow = row;
  if (column == PanelColumn::kName && OptionHeld(m)) {
    // Coordinates come three to an atom. A group with 24 values has 8 atoms and is centred on atom
    // 1; a group with a single atom has no atom 1, so atom 0 is taken.
    const int atom = L.groups[row]->coords.size() / 3 > 1 ? 1 : 0;
    CenterViewOnGroup(row, layer, atom, false, false);
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= 0x2F;
    return;
  }
  if (column == PanelColumn::kStructure || column == PanelColumn::kChain) {
    ClickRunColumn(column, row, layer, m);
    return;
  }
  // Saved before the drag, because the drag itself already overwrites colours with a placeholder.
  if (column == PanelColumn::kColor) SaveColorsForUndo(layer, layer);
  // Has to precede the computation of value: once the selection is cleared, the clicked cell reads
  // 0 and the value becomes 1, so a plain click always selects the group, even one that was
  // selected before. With Command the selection stays and the cell is toggled.
  if (column == PanelColumn::kName && !ShiftHeld(m) && !CommandHeld(m))
    for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  const bool colorColumn = column == PanelColumn::kColor;
  // The clicked cell decides for all cells touched: if it was off, they all go on, and the
  // reverse. The colour column has no on or off, so it stores -1 until a colour is chosen.
  const int value = colorColumn ? -1 : !PanelCellValue(h, row, layer);
  // Shift means a range in the name column and the whole column elsewhere. Command widens the
  // action to all layers only when a whole column is being set.
  const bool wholeColumn = OptionHeld(m) || (ShiftHeld(m) && column != PanelColumn::kName);
  const bool everyLayer = wholeColumn && CommandHeld(m);
  int lowest = row, highest = row;
  if (wholeColumn) {
    if (colorColumn) {
      SetWholeColumn(h, AskPanelColor(), layer, everyLayer);
    } else {
      SetWholeColumn(h, value, layer, everyLayer);
    }
    RedrawRows(layer);
    lowest = 0;
    highest = L.groupCount() - 1;
  } else {
    // Follow the pointer while the button is down.
    int previous = row;
    SetPanelCells(h, row, row, value, layer);
    RedrawRows(layer);
    const int bottom = TableHeight() - 10;
    GrafPtr keep;
    GetPort(&keep);
    while (StillDown()) {
      // The pointer is read with the panel's port set, so that it comes in the panel's own
      // coordinates; the earlier port is put back before anything is scrolled or drawn.
      Point p;
      SetPort(static_cast<WindowPtr>(Slot().window));
      GetMouse(&p);
      SetPort(keep);
      // Holding the pointer above or below the rows scrolls by one row on each pass. RowAt below
      // then reads the new scroll position, so the drag goes on into the rows that come into view.
      if (p.v <= 62 && PanelScrollValue() > 0) ScrollControlPanel(-1);
      else if (p.v > bottom) ScrollControlPanel(1);
      const int now = std::clamp(RowAt(p.v), 0, L.groupCount() - 1);
      if (now != previous) {
        // Fills everything from the last row to this one, because a fast pointer skips rows: going
        // from row 5 to row 9 between two passes sets 5 to 9. Moving back does not restore the
        // rows already passed.
        SetPanelCells(h, previous, now, value, layer);
        previous = now;
        // lowest and highest span every row the drag has touched, also after the pointer turns
        // round.
        lowest = std::min(lowest, now);
        highest = std::max(highest, now);
        RedrawRows(layer);
      }
    }
    if (colorColumn) {
      // The picker opens only after the button is released. Its colour then goes to the full span
      // of the drag, so no row keeps the -1 stored on the way.
      const int32_t index = AskPanelColor();
      SetPanelCells(h, lowest, highest, index, layer);
      RedrawRows(layer);
    }
    if (column == PanelColumn::kName && ShiftHeld(m)) {
      // Extends from the anchor: with the anchor at 3, a Shift click on row 10 gives rows 3 to 10
      // the value of the clicked cell. SetPanelCells swaps the ends when the anchor lies below,
      // and clamps an anchor left over from a longer layer.
      SetPanelCells(h, gPanelAnchorRow, highest, value, layer);
      RedrawRows(layer);
    }
  }
  if (column == PanelColumn::kName) {
    // The topmost row of the drag is the one the scroll is aligned to.
    ScrollAlignToGroup(layer, lowest);
    gRedrawFlags |= 0x2C;
  } else {
    gRedrawFlags |= kRedrawDisplay;
    if (column == PanelColumn::kRibbon) {
      // The ribbon flag is kept per layer, so each layer whose column was changed needs its own
      // update.
      if (everyLayer) {
        for (int l = 0; l <= gLastLayer; ++l) UpdateLayerRibbonFlag(l);
      } else {
        UpdateLayerRibbonFlag(layer);
      }
    }
  }
}


void DrawPanel() {
  DrawControlPanelHeader(gCurrentLayer);
  DrawControlPanelRows(gCurrentLayer, 0, 0);
}

void ToggleLayerFlag(uint32_t flag, uint32_t dirty) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  LayerRecord& L = gLayer[gCurrentLayer];
  L.flags ^= flag;
  ControlHandle box = flag == kLayerVisible ? gVisibleBox : gCanMoveBox;
  // The box is set from the flag just flipped, so that what it shows agrees with the layer and not
  // with the control's own idea of its state.
  if (box) SetControlValue(box, (L.flags & flag) ? 1 : 0);
  gRedrawFlags |= dirty;
}

// Separates clicks on controls from clicks in the table: without a control under the pointer the
// click goes to ControlPanelClick, the scroll bar scrolls, and the two boxes flip a flag of the
// current layer.
void PanelWindowClick(Point local, uint16_t modifiers) {
  auto* window = static_cast<WindowPtr>(Slot().window);
  if (!window) return;
  ControlHandle control = nullptr;
  const int16_t part = FindControl(local, window, &control);
  if (!control) {
    ControlPanelClick(local.h, local.v, gCurrentLayer, modifiers);
    return;
  }
  if (control == ScrollBar()) {
    // At least 1, so that a page click always moves.
    const int page = std::max(1, Slot().visibleCount);
    // The arrows and page areas scroll from inside the tracking, so the list keeps moving while
    // the button is held.
    TrackControl(control, local, [page](ControlHandle, int16_t p) {
      switch (p) {
        case kControlUpButtonPart: ScrollControlPanel(-1); break;
        case kControlDownButtonPart: ScrollControlPanel(1); break;
        case kControlPageUpPart: ScrollControlPanel(-page); break;
        case kControlPageDownPart: ScrollControlPanel(page); break;
        default: break;
      }
    });
    // Dragging the thumb changes the bar's value without passing through ScrollControlPanel, so
    // nothing has redrawn the rows yet; this asks for it.
    if (part == kControlIndicatorPart) {
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= kRedrawPanelRows;
    }
    return;
  }
  // Zero means the button was released outside the box: the click is abandoned and the flag stays.
  if (TrackControl(control, local) == 0) return;
  if (control == gVisibleBox) ToggleLayerFlag(kLayerVisible, 0x21);
  else if (control == gCanMoveBox) ToggleLayerFlag(kLayerCanMove, 0x20);
}

void HeaderService() { DrawControlPanelHeader(gCurrentLayer); }
// Every edit that adds or removes groups asks for the rows: the scroll
// range follows the layer's groups before they are drawn.
void RowsService() {
  SetControlPanelScrollRange(gCurrentLayer);
  DrawControlPanelRows(gCurrentLayer, 0, 0);
}

}  // namespace

// Maps a horizontal position to its column. The narrow gaps between the box columns belong to
// none: 84 is still the show column, 85 and 86 are nothing, 87 begins the side column.
PanelColumn PanelColumnAt(int h) {
  if (h < 0) return PanelColumn::kNone;
  if (h <= 15) return PanelColumn::kChain;
  if (h <= 25) return PanelColumn::kStructure;
  if (h <= 66) return PanelColumn::kName;
  if (h <= 84) return PanelColumn::kShow;
  if (h >= 87 && h <= 104) return PanelColumn::kSide;
  if (h >= 107 && h <= 124) return PanelColumn::kLabel;
  if (h >= 127 && h <= 144) return PanelColumn::kDots;
  if (h >= 147 && h <= 158) return PanelColumn::kRibbon;
  if (h >= 159 && h <= 177) return PanelColumn::kColor;
  return PanelColumn::kNone;
}

// The group flag a column shows and edits. For the dots column it follows gDotType, so the same
// column edits a different bit for each kind of dots. 0 means the column has no flag, and callers
// test for that.
uint32_t PanelColumnFlag(PanelColumn column) {
  switch (column) {
    case PanelColumn::kName: return kGroupSelected;
    case PanelColumn::kShow: return kGroupShown;
    case PanelColumn::kSide: return kGroupSideChainShown;
    case PanelColumn::kLabel: return kGroupLabelShown;
    case PanelColumn::kDots: return gDotType == 1 ? kGroupAccessDots : gDotType == 2 ? kGroupSurfaceDots : kGroupVdwDots;
    case PanelColumn::kRibbon: return kGroupRibbon;
    default: return 0;
  }
}

// Opens the panel, or brings it to the front when it is open already. Returns 0 in both cases and
// 1 when the window cannot be created, in which case the slot stays closed.
int OpenControlPanel(int layer) {
  WindowSlot& s = Slot();
  if (s.window) {
    SelectWindow(static_cast<WindowPtr>(s.window));
    SetControlPanelScrollRange(layer);
    return 0;
  }
  const int W = s.bounds.right;
  Rect r;
  SetRect(&r, 0, 0, W + 15, s.bounds.bottom);
  OffsetRect(&r, s.left, s.top);
  PlaceWindowOnScreen(s, r);
  // The height is taken from the rectangle after placing, not from the slot, since placing may
  // alter it; bounds and rectangle are then both set to the result, never below 180.
  const int H = std::max(180, static_cast<int>(r.bottom - r.top));
  s.bounds.bottom = static_cast<int16_t>(H);
  r.bottom = static_cast<int16_t>(r.top + H);
  WindowPtr w = NewCWindow(nullptr, &r, "Control Panel", false, documentProc, kFirstWindowOfClass, true, 0);
  if (!w) return 1;
  s.window = w;
  // Rows in the table: a height of 180 gives (180 - 78) / 12 + 1 = 9, and nine rows from 68 down
  // end at 176. ControlPanelGrown uses the same formula, and the two must agree.
  s.visibleCount = (H - 78) / kRowHeight + 1;
  Rect bar;
  SetRect(&bar, W, 58, W + 16, H - 14);
  s.scrollBar2 = NewControl(w, &bar, "", true, 0, 0, 100, scrollBarProc, 0);
  Rect box;
  SetRect(&box, 4, 23, 19, 38);
  gVisibleBox = NewControl(w, &box, "", true, 1, 0, 1, checkBoxProc, 0);
  SetRect(&box, 183, 23, 198, 38);
  gCanMoveBox = NewControl(w, &box, "", true, 1, 0, 1, checkBoxProc, 0);
  WindowHandlers h;
  h.draw = DrawPanel;
  h.click = PanelWindowClick;
  h.grown = ControlPanelGrown;
  // Equal limits fix the width, so the window can only be resized vertically.
  h.minWidth = h.maxWidth = static_cast<int16_t>(W + 15);
  h.minHeight = 180;
  h.maxHeight = 9999;
  SetWindowHandlers(&s, h);
  // The range comes before the position: a control holds its value within its maximum, so the
  // layer's saved scroll position must be set against the layer's own range and not the initial
  // 100.
  SetControlPanelScrollRange(layer);
  if (IsLoadedLayer(layer)) SetPanelScrollValue(gLayer[layer].panelScroll);
  ShowWindow(w);
  gRedrawFlags |= kRedrawPanelHeader | kRedrawPanelRows;
  return 0;
}

// Paints the name strip, the check boxes, the column titles and the option row above the rows. The
// backgrounds come first because the text, lines and boxes are drawn over them.
void DrawControlPanelHeader(int layer) {
  WindowSlot& s = Slot();
  if (!s.window) return;
  WindowDrawing drawing(s.window);
  const int W = TableWidth(), H = TableHeight();
  Rect r;
  SetRect(&r, 0, 0, W + 20, 18);
  RGBForeColor(&kHeaderGrey);
  PaintRect(&r);
  SetRect(&r, 0, 20, W + 20, 58);
  RGBForeColor(&kHeaderLight);
  PaintRect(&r);
  SetRect(&r, 0, 58, W + 20, 66);
  EraseRect(&r);
  RGBForeColor(&kBlack);
  for (int v : {18, 19, 38, 58}) {
    MoveTo(0, v);
    LineTo(W + 20, v);
  }
  TextFont(kFontIDGeneva);
  TextSize(9);
  TextFace(normal);
  MoveTo(24, 33);
  DrawString("visible");
  MoveTo(140, 33);
  DrawString("can move");
  const std::pair<int, const char*> titles[] = {{19, "group"}, {63, "show"}, {87, "side"}, {107, "labl"},
                                                {130, "::"},   {148, "ribn"}, {169, "col"}};
  for (const auto& [h, text] : titles) {
    MoveTo(h, 52);
    DrawString(text);
  }
  const bool loaded = IsLoadedLayer(layer);
  // Without a loaded layer both boxes are shown unchecked.
  if (gVisibleBox) SetControlValue(gVisibleBox, loaded && (gLayer[layer].flags & kLayerVisible) ? 1 : 0);
  if (gCanMoveBox) SetControlValue(gCanMoveBox, loaded && (gLayer[layer].flags & kLayerCanMove) ? 1 : 0);
  DrawControls(static_cast<WindowPtr>(s.window));
  TextSize(10);
  if (loaded) {
    const std::string& name = gLayer[layer].name;
    MoveTo((W - StringWidth(name)) / 2, 14);
    DrawString(name);
    // Five ever shorter lines make a small triangle that marks the name as a pop-up; it appears
    // only when there is another layer to choose, the same condition as in ControlPanelClick.
    if (gLastLayer > 0)
      for (int i = 0; i < 5; ++i) {
        MoveTo(W - 1 + i, 12 + i);
        LineTo(W + 7 - i, 12 + i);
      }
  }
  for (int i = 0; i < 5; ++i) {
    MoveTo(129 + i, 58 + i);
    LineTo(137 - i, 58 + i);
    MoveTo(W - 13 + i, 58 + i);
    LineTo(W - 5 - i, 58 + i);
  }
  TextSize(9);
  MoveTo(135, 57);
  // One letter per dot type; the clamp keeps an out-of-range setting from reading past the string.
  DrawChar("vam"[std::clamp(gDotType, 0, 2)]);
  // Target 0 draws "B" here and adds "S" beside it below, to show that both parts are coloured.
  // The surface uses "U" because "S" is the side chain's.
  const char* targets[6] = {"B", "B", "S", "R", "L", "U"};
  MoveTo(W, 57);
  DrawString(targets[std::clamp(gColorTarget, 0, 5)]);
  if (gColorTarget == 0) {
    MoveTo(W + 9, 57);
    DrawString("S");
  }
  MoveTo(3, 56);
  DrawChar(gTypeAheadChain);
  Rect icon;
  SetRect(&icon, 89, 25, 105, 41);
  PlotIconID(&icon, kAlignAbsoluteCenter, kTransformNone, 255);
  DrawSizeBox(static_cast<int16_t>(W), static_cast<int16_t>(H - 15));
}

// Draws the rows from first up to but not including last, limited to those visible. The pair 0, 0
// stands for the whole visible table, so row 0 alone has to be asked for as 0, 1. Does nothing
// while the window is closed or the layer is not loaded.
void DrawControlPanelRows(int layer, int first, int last) {
  WindowSlot& s = Slot();
  if (!s.window || !IsLoadedLayer(layer)) return;
  WindowDrawing drawing(s.window);
  const LayerRecord& L = gLayer[layer];
  const int scroll = PanelScrollValue();
  const bool all = first == 0 && last == 0;
  if (all) {
    first = scroll;
    last = scroll + s.visibleCount;
  }
  gPanelBackgroundIndex = Color2Index(&gBackgroundColor);
  TextFont(kFontIDGeneva);
  TextSize(9);
  const int W = TableWidth(), H = TableHeight();
  Rect strip;
  SetRect(&strip, 0, H - 4, W, H);
  EraseRect(&strip);
  static const int kGrid[] = {65, 85, 105, 125, 145};
  const uint32_t dotBit = PanelColumnFlag(PanelColumn::kDots);
  int row = std::max(first, scroll);
  for (; row < last && row < L.groupCount() && row < scroll + s.visibleCount; ++row) {
    // Position relative to the scroll: with the scroll at 3, row 5 has its top at 68 + 2 * 12 = 92
    // and its text baseline at 102.
    const int top = kFirstRowTop + kRowHeight * (row - scroll);
    const int baseline = top + 10;
    Rect r;
    SetRect(&r, 3, top, 172, top + kRowHeight);
    EraseRect(&r);
    SetRect(&r, 0, top, 3, top + kRowHeight);
    EraseRect(&r);
    const GroupRecord& g = *L.groups[row];
    // Red text marks a selected group; bold marks the one the view is centred on.
    RGBForeColor((g.flags & kGroupSelected) ? &gRedColor : &kBlack);
    TextFace(gCenterLayer == layer && gCenterGroup == row ? bold : normal);
    MoveTo(26, baseline);
    DrawString(GroupName(L, g));
    TextFace(normal);
    MoveTo(3, baseline);
    DrawChar(g.chain);
    if (g.flags & (kGroupHelix | kGroupStrand)) {
      MoveTo(16, baseline);
      DrawChar((g.flags & kGroupHelix) ? 'h' : 's');
    }
    DrawSeparators(kGrid, 5, top, top + kRowHeight);
    RGBForeColor(&kBlack);
    const std::pair<uint32_t, int> marks[] = {
        {kGroupShown, 70}, {kGroupSideChainShown, 90}, {kGroupLabelShown, 110}, {dotBit, 130}, {kGroupRibbon, 150}};
    for (const auto& [bit, h] : marks)
      if (g.flags & bit) DrawCheckMark(h, baseline);
    Rect swatch;
    SetRect(&swatch, 165, top, 177, top + 10);
    const int32_t index = ColorOf(g);
    if (index == gPanelBackgroundIndex) {
      EraseRect(&swatch);
      RGBForeColor(&kBlack);
      FrameRect(&swatch);
      MoveTo(169, baseline - 1);
      DrawChar('-');
    } else {
      RGBColor c{0, 0, 0};
      // -1 is the placeholder stored while a colour drag is under way. It is no valid index, so it
      // is not looked up and the swatch stays black.
      if (index != -1) Index2Color(index, &c);
      DrawSwatch(swatch, c);
    }
  }
  // A request for a single row leaves the area beneath alone, since the rows already drawn there
  // are still good. Larger requests erase what follows the last row drawn.
  if (all || last - first > 1) {
    const int top = kFirstRowTop + kRowHeight * (row - scroll);
    if (top < H) {
      Rect rest;
      // Down to the window's bottom: the last visible row reaches below
      // the size box's top, and a shorter layer must not keep its pixels.
      SetRect(&rest, 0, top, 178, H);
      EraseRect(&rest);
    }
  }
}

// Sorts a click by its height: layer name, help icon, option row, column titles, then group rows.
// Positions in none of these bands, and rows beyond the last group, do nothing.
void ControlPanelClick(int h, int v, int layer, uint16_t modifiers) {
  if (h > 177 || !IsLoadedLayer(layer)) return;
  const int W = TableWidth();
  if (v <= 17 && gLastLayer > 0) {
    const int chosen = PanelLayerPopup(h, v);
    if (chosen != gCurrentLayer) {
      // The layer is not switched here; the choice is left in gPendingCurrentLayer together with
      // the redraw flags.
      gPendingCurrentLayer = chosen;
      gRedrawFlags |= 0x26;
    }
    return;
  }
  if (v >= 26 && v <= 35 && h >= 91 && h <= 99) {
    OpenDataTextFile("CtrlPanl.hlp");
    WaitForRelease();
    return;
  }
  if (v >= 56 && v <= 64) {
    if (h > 162) {
      const int target = PanelOptionPopup(h, v, 6, 0);
      if (target != gColorTarget) {
        gColorTarget = target;
        // The first item of the Color menu names the colour target, so it has to change along with
        // gColorTarget.
        if (MenuHandle color = GetMenuHandle(kColorMenuId)) SetMenuItemText(color, 1, kTargetMenuTexts[target]);
        gPendingCurrentLayer = gCurrentLayer;
        gRedrawFlags |= 0xE | kRedrawPanelHeader;
      }
    } else if (h >= 127 && h <= 144) {
      const int dots = PanelOptionPopup(h, v, 3, 1);
      if (dots != gDotType) {
        gDotType = dots;
        gPendingCurrentLayer = gCurrentLayer;
        gRedrawFlags |= kRedrawPanelRows | kRedrawPanelHeader;
      }
    }
    return;
  }
  (void)W;
  // -1 stands for the title row. RowAt can also return negative or too large rows, which the next
  // test turns away before they are used as an index.
  const bool titleRow = v >= 45 && v <= 55;
  const int row = titleRow ? -1 : RowAt(v);
  if (!titleRow && (v < kFirstRowTop || row < 0 || row >= gLayer[layer].groupCount())) return;
  const PanelColumn column = PanelColumnAt(h);
  if (column == PanelColumn::kNone) return;
  const uint32_t bit = PanelColumnFlag(column);
  // Recorded before the flags change, so that the undo holds the old state. The colour column has
  // no flag and saves its colours separately; a click on the name title records nothing.
  if (bit != 0 && (column != PanelColumn::kName || !titleRow)) {
    RecordGroupFlagUndo(layer, bit);
  }
  if (titleRow) ClickTitleRow(column, h, layer, modifiers);
  else ClickGroupRow(column, h, row, layer, modifiers);
}

void SetControlPanelScrollRange(int layer) {
  ControlHandle bar = ScrollBar();
  if (!Slot().window || !bar) return;
  const int count = IsLoadedLayer(layer) ? gLayer[layer].groupCount() : 0;
  const int visible = Slot().visibleCount;
  // The maximum is the topmost row at the furthest scroll: 50 groups with 9 visible give 41. When
  // all groups fit it is 0 and the list cannot scroll.
  SetControlMaximum(bar, count > visible ? count - visible : 0);
}

// First visible row, 0 while the panel is closed. The scroll bar holds the position, so anything
// that turns rows into pixels depends on it.
int PanelScrollValue() {
  ControlHandle bar = ScrollBar();
  return Slot().window && bar ? GetControlValue(bar) : 0;
}

void SetPanelScrollValue(int value) {
  if (ControlHandle bar = ScrollBar(); Slot().window && bar) SetControlValue(bar, value);
}

// Sets a run of cells in the column at h: a colour index in the colour column, on or off (nonzero
// or zero) in a flag column. The ends may come in either order and are clamped to the layer's
// groups. Nothing is redrawn; the caller does that.
void SetPanelCells(int h, int from, int to, int value, int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int count = L.groupCount();
  if (count == 0) return;
  from = std::clamp(from, 0, count - 1);
  to = std::clamp(to, 0, count - 1);
  if (from > to) std::swap(from, to);
  const PanelColumn column = PanelColumnAt(h);
  const uint32_t bit = PanelColumnFlag(column);
  for (int i = from; i <= to; ++i) {
    GroupRecord& g = *L.groups[i];
    if (column == PanelColumn::kColor) SetColorOf(g, value);
    else if (bit) g.flags = value ? (g.flags | bit) : (g.flags & ~bit);
  }
}

// State of a cell: 1 or 0 for a flag, -1 for the colour column. Rows outside the layer, and
// columns without a flag, read as 0.
int PanelCellValue(int h, int row, int layer) {
  if (!IsLoadedLayer(layer) || row < 0 || row >= gLayer[layer].groupCount()) return 0;
  const PanelColumn column = PanelColumnAt(h);
  if (column == PanelColumn::kColor) return -1;
  return (gLayer[layer].groups[row]->flags & PanelColumnFlag(column)) ? 1 : 0;
}

int PanelLayerPopup(int, int v) {
  auto* window = static_cast<WindowPtr>(Slot().window);
  if (!window || gLastLayer < 1) return gCurrentLayer;
  // One name per layer in layer order, so the chosen row is the layer number itself.
  std::vector<std::string> names;
  for (int l = 0; l <= gLastLayer; ++l) names.push_back(gLayer[l].name);
  Point at;
  SetPt(&at, 5, static_cast<int16_t>(v));
  PopupListStyle style;
  style.font = kFontIDGeneva;
  style.size = 10;
  style.rowHeight = 12;
  style.width = static_cast<int16_t>(TableWidth() + 5);
  style.currentAtClick = true;
  const int row = PopupListSelect(window, at, names, gCurrentLayer, style);
  // A pop-up left without a valid choice returns the current layer, which the caller sees as no
  // change.
  return row >= 0 && row <= gLastLayer ? row : gCurrentLayer;
}

// Chooses the colour target when which is 0, otherwise the dot type. count must not exceed the
// matching name table: 6 for the targets, 3 for the dots. Returns the current setting when nothing
// valid is chosen.
int PanelOptionPopup(int, int v, int count, int which) {
  const int current = which == 0 ? gColorTarget : gDotType;
  auto* window = static_cast<WindowPtr>(Slot().window);
  if (!window) return current;
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) rows.push_back(which == 0 ? kTargetNames[i] : kDotNames[i]);
  Point at;
  SetPt(&at, static_cast<int16_t>(TableWidth() - 90), static_cast<int16_t>(v));
  PopupListStyle style;
  style.font = kFontIDGeneva;
  style.size = 10;
  style.rowHeight = 12;
  style.width = 100;
  style.currentAtClick = true;
  const int row = PopupListSelect(window, at, rows, current, style);
  return row >= 0 && row < count ? row : current;
}

void ScrollControlPanel(int step) {
  ControlHandle bar = ScrollBar();
  if (!Slot().window || !bar) return;
  const int before = GetControlValue(bar);
  const int after = std::clamp(before + step, 0, GetControlMaximum(bar));
  if (after == before) return;
  // Must come before the drawing, because DrawControlPanelRows takes the scroll position from the
  // bar.
  SetControlValue(bar, after);
  const int moved = after - before;
  // A step of one row shifts the pixels already there and draws only the row uncovered: scrolling
  // down to position 4 with 9 rows visible draws row 12, scrolling up draws the new top row.
  // Longer jumps redraw the whole table.
  if (moved == 1 || moved == -1) {
    WindowDrawing drawing(Slot().window);
    Rect area;
    const int visible = Slot().visibleCount;
    SetRect(&area, 0, kFirstRowTop, 178, kFirstRowTop + kRowHeight * visible);
    ScrollRect(&area, 0, -kRowHeight * moved, nullptr);
    if (moved == 1) DrawControlPanelRows(gCurrentLayer, after + visible - 1, after + visible);
    else DrawControlPanelRows(gCurrentLayer, after, after + 1);
  } else {
    RedrawRows(gCurrentLayer);
  }
}

void ControlPanelGrown(int, int height) {
  WindowSlot& s = Slot();
  if (!s.window) return;
  // Rounded down to a multiple of the row height, so 200 becomes 192; the minimum of 180 is itself
  // such a multiple.
  height = std::max(180, height / kRowHeight * kRowHeight);
  const int W = TableWidth();
  SizeWindow(static_cast<WindowPtr>(s.window), W + 15, height, true);
  s.bounds = SizeRect(W, height);
  // The row count has to be renewed before the scroll range below is set, since the range is
  // computed from it.
  s.visibleCount = (height - 78) / kRowHeight + 1;
  // The bar runs from 58 to 14 above the bottom, as when the window was opened, hence the 72.
  if (ControlHandle bar = ScrollBar()) SizeControl(bar, 16, height - 72);
  SetControlPanelScrollRange(gCurrentLayer);
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawPanelRows | kRedrawPanelHeader;
}

// Connects the header and row redraw flags to their drawing functions. Much of the code above only
// raises these flags and relies on the services to draw later.
void InstallControlPanel() {
  SetRedrawService(kRedrawPanelHeader, HeaderService);
  SetRedrawService(kRedrawPanelRows, RowsService);
}
