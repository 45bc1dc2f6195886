// The Align window. Departures from the classic window, each a mended fault:
// - only drawn cells act: a click or a pointer in the plot, between rows,
//   left of the first cell or right of the last visible one finds no
//   residue (rows and columns are found by rounding down, not toward zero);
// - the plot toggle reopens the window whenever the flag changes; the
//   curve says "not computed" when the energy is not there;
// - the smoothing prompt keeps the old value on an empty or unreadable
//   field and takes values from 0 to the layer's group count; the curve is
//   kept inside the plot and skips values that are not numbers;
// - a drag passes 1-based amino-acid positions to the range selectors;
// - a row drag rebuilds the row order, so the top row is the reference;
// - every redraw refits the height and the scroll range to the layers, so
//   a closed layer or an edit of a layer's groups leaves no blank or stale
//   row (closing a layer rebuilds the row order).
#include "shell/align_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/measure_tools.h"
#include "build/force_field.h"
#include "build/mutation.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/dictionary.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/prompts.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/table_drawing.h"
#include "shell/text_windows.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

// The plot, when shown, takes the top 150 pixels and pushes every row down by that much. The
// curve's zero line at 75 and the axis from 5 to 145 are written as plain numbers that assume this
// height.
constexpr int kPlotHeight = 150;
constexpr int kCellWidth = 10;
constexpr int kFirstCell = 88;   // left edge of the first visible column's cell
constexpr int kLetterLeft = 90;  // its letter
const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kStatusGrey{53248, 53248, 53248};

// The flash of a residue in the 3D view.
int gFlashLayer = -1;
// Kept apart from the drawing so that a full redraw can put the status line back, and so that the
// hover code can tell whether there is anything to clear.
std::string gStatusText;
int gPreviewCounter = 0;

WindowSlot& Slot() { return gAlignSlot; }
WindowPtr AlignWnd() { return static_cast<WindowPtr>(Slot().window); }
ControlHandle ScrollBar() { return static_cast<ControlHandle>(Slot().scrollBar); }

// C++ division rounds toward zero, which would put a pointer just above a row into that row.
// FloorDiv(-1, 10) is -((1 + 9) / 10) = -1, where -1 / 10 would be 0. The divisor must be
// positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// At least one row is counted, so the window keeps room for a row when no structure layer is
// loaded.
int StructureRows() { return std::max(1, CountStructureLayers()); }
// The bottom of the row area (the status strip and scroll bar lie below).
int RowBottom() { return AlignPlotHeight() + 10 * (StructureRows() - 1) + 39; }
// AlignHitAt derives its click bands from the baselines of the raw sequence and the rows, so
// moving a baseline moves what can be clicked with it. RowBottom has to be changed along with
// them.
int RawBaseline() { return AlignPlotHeight() + 11; }
int SimilarityBaseline() { return AlignPlotHeight() + 21; }
int RowBaseline(int row) { return AlignPlotHeight() + 32 + 10 * row; }
// The 90 pixels are the name area left of the letters. A window 250 wide shows (250 - 90) / 10 =
// 16 columns, and one narrower than 90 gives 0 rather than a negative count.
int VisibleColumns() { return std::max(0, (Slot().bounds.right - 90) / kCellWidth); }

const RGBColor& Background() { return gAlignBlackBackground ? kBlack : kWhite; }
const RGBColor& Ink() { return gAlignBlackBackground ? kWhite : kBlack; }

// Used after one-shot controls such as the plot toggle, so the click handler does not return while
// the button is still held.
void WaitForRelease() {
  while (WaitMouseUp()) {
  }
}

// The stored screen size is used when both numbers are positive; otherwise the size is asked for
// again, width and height together.
int ScreenHeight() {
  int w = gScreenWidth, h = gScreenHeight;
  if (w <= 0 || h <= 0) GetScreenSize(&w, &h);
  return h;
}

// The 1-based position of a group among its layer's amino acids; 0 for a
// group that is not one.
int AminoAcidPosition(int layer, uint32_t group) {
  // An index past the layer's groups also gives 0, so a group index from a failed search can be
  // passed in. In a layer of amino acid, other group, amino acid, the group with index 2 has
  // position 2, not 3.
  const LayerRecord& L = gLayer[layer];
  if (group >= L.groups.size() || !IsAlignedAminoAcid(*L.groups[group])) return 0;
  int position = 0;
  for (uint32_t g = 0; g <= group; ++g) position += IsAlignedAminoAcid(*L.groups[g]) ? 1 : 0;
  return position;
}

// The layer shown on a row (-1: the raw-sequence row).
int LayerOfRow(int row) {
  if (row == -1) return RawSequenceLayer();
  if (row < 0 || row >= CountStructureLayers()) return -1;
  const int layer = gAlignRowOrder[row];
  // The entry in the row order is checked against the layer's present state, so a row whose layer
  // has been closed or is now the raw sequence gives -1 instead of a wrong layer.
  return IsLoadedLayer(layer) && !(gLayer[layer].flags & kLayerRawSequence) ? layer : -1;
}

// The colour of a group of the colour target, for coloured letters.
int32_t TargetColor(const GroupRecord& g) {
  switch (gColorTarget) {
    case 1: return g.backboneColor;
    case 3: return g.ribbonColor;
    case 4: return g.labelColor;
    case 5: return g.surfaceColor;
    default: return g.sideChainColor;
  }
}

// The foreground colour is left at c, so a caller that writes text afterwards must set its ink
// again.
void EraseTo(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  PaintRect(&r);
}

// The similarity mark of two letters.
char SimilarityMark(char a, char b) {
  // Gaps, unknown letters and brackets are sorted out before the equality test; otherwise two gaps
  // facing each other would be marked as an identical pair.
  if (a == 'X' || b == 'X' || a == '-' || b == '-' || a == ' ' || b == ' ' || a == '<' || a == '>' || b == '<' ||
      b == '>')
    return ' ';
  if (a == b) return '|';
  int score = 0;
  if (!SubstitutionScore(a, b, &score)) return ' ';
  // A score of 2 gives ':', 0 or -1 gives '.', and -2 gives a blank. A pair without a score was
  // already left blank above.
  return score >= 1 ? ':' : score >= -1 ? '.' : ' ';
}

// The lower three texts double as buttons: ClickPlotControls has fixed bands ending one pixel
// above the baselines 22, 34 and 46. Moving a text means moving its band too.
void DrawPlotTexts(int layer) {
  const LayerRecord& L = gLayer[layer];
  TextFont(kFontIDMonaco);
  TextSize(10);
  RGBForeColor(&gRedColor);
  MoveTo(2, 10);
  DrawString(L.name.substr(0, 8));
  RGBForeColor(&Ink());
  // Any value other than 1 counts as kind 0, which keeps the index into the energy arrays at 0 or
  // 1.
  const int kind = gEnergyKind == 1 ? 1 : 0;
  std::string energy = "not computed";
  if (L.energies && !L.energies->groupEnergies[kind].empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "E = %.1f", L.energies->totals[kind]);
    energy = text;
  }
  MoveTo(2, 22);
  DrawString(energy);
  MoveTo(2, 34);
  DrawString("smooth = " + std::to_string(gEnergySmoothWindow));
  MoveTo(2, 46);
  DrawString(kind == 1 ? "Force Field" : MeanForceTableName());
}

// One segment of the energy curve of the residue drawn at x, kept inside
// the plot; values that are not numbers are not drawn.
void CurveSegment(int x0, double e0, int x1, double e1, double scale) {
  // This test must come before the clamp: a NaN passes through std::clamp unchanged, and
  // converting it to int is undefined.
  if (!std::isfinite(e0) || !std::isfinite(e1)) return;
  // Positive energies go up from the zero line at 75. With a scale of 10, an energy of 2 is drawn
  // at 75 - 20 = 55, while -10 would land at 175 and is held at 149.
  auto v = [scale](double e) { return static_cast<int>(std::clamp(75.0 - e * scale, 1.0, kPlotHeight - 1.0)); };
  MoveTo(x0, v(e0));
  LineTo(x1, v(e1));
}

// The letters of one row from column first for count columns.
void DrawRow(int layer, int baseline, int firstColumn, int count, bool curve) {
  // firstColumn is a column of the alignment, not of the window; the scroll value is taken off
  // when x is worked out. The curve is drawn column by column together with the letters, so
  // redrawing one column also redraws its piece of the curve.
  const LayerRecord& L = gLayer[layer];
  CheckAlignmentOrder(layer);
  const int scroll = AlignScrollValue();
  const int kind = gEnergyKind == 1 ? 1 : 0;
  const std::vector<float>* energies =
      curve && L.energies && !L.energies->groupEnergies[kind].empty() ? &L.energies->groupEnergies[kind] : nullptr;
  const double scale = L.energies ? L.energies->plotScales[kind] : 0;
  const RGBColor& select = gAlignBlackBackground ? gAlignSelectColorOnBlack : gAlignSelectColorOnWhite;
  const int32_t background = Color2Index(&gBackgroundColor);
  uint32_t cursor = 0;
  // The cursor counts the groups passed so far, and gaps do not move it. It can't be worked out
  // from the column number, so the columns left of the first drawn one are walked through even
  // though their letters are thrown away.
  for (int c = 0; c < firstColumn; ++c) AlignmentCharAt(layer, static_cast<uint32_t>(c), cursor);
  for (int k = 0; k < count; ++k) {
    const int column = firstColumn + k;
    const int x = kLetterLeft + kCellWidth * (column - scroll);
    const uint32_t before = cursor;
    char letter = AlignmentCharAt(layer, static_cast<uint32_t>(column), cursor);
    const GroupRecord* g = nullptr;
    uint32_t gi = 0xFFFFFFFF;
    // A moved cursor means that this column holds a group, the one just passed. A bracket may be
    // shown without moving the cursor, so its group is searched for by column; a plain gap keeps g
    // null and gets neither selection nor colour.
    if (cursor != before) {
      gi = cursor - 1;
      g = L.groups[gi].get();
    } else if (letter == '<' || letter == '>') {
      gi = FindGroupByColumn(layer, static_cast<uint32_t>(column), before);
      if (gi < L.groups.size()) g = L.groups[gi].get();
    }
    if (g && gDrawIgnoredAsStar && (g->flags & (kGroupIgnored | kGroupLocked)) && letter != '<' && letter != '>')
      letter = '*';
    // The selection is painted before the letter, since painting the cell afterwards would cover
    // it.
    if (g && (g->flags & kGroupSelected)) {
      Rect cell;
      SetRect(&cell, kFirstCell + kCellWidth * (column - scroll), baseline - 9, kFirstCell + kCellWidth * (column - scroll) + 10,
              baseline + 2);
      EraseTo(cell, select);
    }
    RGBColor ink = Ink();
    if (g && gAlignColorSequence) {
      const int32_t index = TargetColor(*g);
      // A group whose colour equals the 3D view's background keeps the plain ink, because that
      // colour stands for "by element" and is not a colour of its own.
      if (index != background) Index2Color(index, &ink);
    }
    RGBForeColor(&ink);
    MoveTo(x, baseline);
    DrawChar(letter);
    // Each group has two values in the array and the curve uses the second. The size is checked
    // because the energies may cover fewer groups than the layer now has.
    if (energies && g && gi < L.groups.size() && 2 * gi + 1 < energies->size()) {
      const double e = (*energies)[2 * gi + 1];
      double previous = e, next = e;
      // At either end of the layer the group stands in for its missing neighbour, so the outer
      // half of its curve is flat.
      const uint32_t p = gi > 0 ? gi - 1 : gi, n = gi + 1 < L.groups.size() ? gi + 1 : gi;
      if (2 * p + 1 < energies->size()) previous = (*energies)[2 * p + 1];
      if (2 * n + 1 < energies->size()) next = (*energies)[2 * n + 1];
      RGBForeColor(&gRedColor);
      // Each residue draws two halves that meet its neighbours midway. With energies 1 and 3 side
      // by side, the first ends at 2 on x + 7, and the second starts at 2 on its own x - 3, which
      // is the same pixel column.
      CurveSegment(x - 3, (previous + e) / 2, x + 2, e, scale);
      CurveSegment(x + 2, e, x + 7, (e + next) / 2, scale);
    }
  }
}

// The marks compare the raw sequence with the reference layer, so both must be there and differ.
// Without such a pair a plain line takes the place of the marks.
bool HasSimilarityPair() {
  const int raw = RawSequenceLayer();
  return raw >= 0 && gLastLayer >= 1 && IsLoadedLayer(gReferenceLayer) && gReferenceLayer != raw;
}

void DrawSimilarityLine(int firstColumn, int count) {
  const int baseline = SimilarityBaseline();
  const int scroll = AlignScrollValue();
  RGBForeColor(&Ink());
  if (!HasSimilarityPair()) {
    MoveTo(kFirstCell, baseline - 4);
    LineTo(kFirstCell + kCellWidth * VisibleColumns(), baseline - 4);
    return;
  }
  const std::string marks = AlignSimilarityLine(firstColumn, count);
  for (int k = 0; k < static_cast<int>(marks.size()); ++k) {
    MoveTo(kLetterLeft + 2 + kCellWidth * (firstColumn + k - scroll), baseline);
    DrawChar(marks[static_cast<size_t>(k)]);
  }
}

void DrawSizeCorner() {
  const int W = Slot().bounds.right, B = RowBottom();
  Rect r;
  SetRect(&r, W - 15, B + 2, W, B + 15);
  EraseTo(r, kStatusGrey);
  if (FrontWindow() == AlignWnd()) DrawSizeBox(static_cast<int16_t>(W - 15), static_cast<int16_t>(B + 1));
}

void DrawWholeWindow() { DrawAlignWindow(0, VisibleColumns()); }
// Edits that add or remove groups, and closed layers, ask for this redraw:
// the height and the scroll range follow the layers first.
void AlignService() {
  if (!Slot().window) return;
  // The slot's bounds hold the row bottom of the last fit, so a difference means that the number
  // of rows or the plot has changed. The scroll range is set on each pass, as an edit can change
  // the lengths without changing the height.
  if (Slot().bounds.bottom != RowBottom()) FitAlignWindow();
  SetAlignScrollRange();
  DrawWholeWindow();
}

void TrackScrollBarOf(ControlHandle bar, Point local) {
  // At least one column, so that a click beside the thumb still scrolls when no column fits the
  // window.
  const int page = std::max(1, Slot().visibleCount);
  const int16_t part = FindControl(local, AlignWnd(), &bar);
  TrackControl(bar, local, [page](ControlHandle, int16_t p) {
    switch (p) {
      case kControlUpButtonPart: ScrollAlignWindow(-1); break;
      case kControlDownButtonPart: ScrollAlignWindow(1); break;
      case kControlPageUpPart: ScrollAlignWindow(-page); break;
      case kControlPageDownPart: ScrollAlignWindow(page); break;
      default: break;
    }
  });
  // The callback has no step for the thumb, so ScrollAlignWindow is not called for it and the
  // redraw at the new value is asked for here.
  if (part == kControlIndicatorPart) gRedrawFlags |= kRedrawAlign;
}

void AlignClick(Point local, uint16_t modifiers) {
  if (!AlignWnd()) return;
  ControlHandle control = nullptr;
  FindControl(local, AlignWnd(), &control);
  if (control && control == ScrollBar()) {
    TrackScrollBarOf(control, local);
    return;
  }
  // Toggles, icons and names are dealt with inside AlignWindowClick and come back as -1. A layer
  // number means that the press began on a residue, and the selection drag starts from there.
  uint32_t group = 0;
  if (AlignWindowClick(local.h, local.v, &group) >= 0)
    TrackAlignSelection(local.h, local.v, modifiers & shiftKey, modifiers & controlKey, modifiers & optionKey);
}

void AlignHover(Point local, bool blink) { AlignWindowHover(local.h, local.v, blink); }

// The plot's controls left of its axis.
void ClickPlotControls(int v) {
  // The bands leave gaps of one pixel at 22 and 34. A click in a gap changes nothing and returns
  // before the redraw is asked for.
  if (!IsLoadedLayer(gCurrentLayer)) return;
  if (v >= 12 && v <= 21) {
    if (gEnergyKind != 1) {
      ComputeThreadingEnergy(gCurrentLayer, gCurrentLayer, 0, 1);
    } else {
      // The whole layer, with its per-residue report.
      ComputeEnergy(gCurrentLayer, 0, gLayer[gCurrentLayer].groupCount(), gEnergyTerms | 0x80 | 0x100 | 0x200);
      gRedrawFlags |= 0x4;
    }
  } else if (v >= 23 && v <= 33) {
    double value = gEnergySmoothWindow;
    RealRange range;
    range.minimum = 0;
    range.maximum = std::max(0, gLayer[gCurrentLayer].groupCount());
    range.emptyKeeps = true;
    if (AskReal("Curve smoothing factor", "nb of aa to average", value, range) == 0 && value != kKeepValue &&
        std::isfinite(value)) {
      // The conversion cuts off a fraction, so 2.7 becomes 2. The smoothing is then done for the
      // current layer, the one whose curve the plot shows.
      gEnergySmoothWindow = static_cast<int32_t>(std::clamp(value, range.minimum, range.maximum));
      SmoothGroupEnergies(gCurrentLayer);
    }
  } else if (v >= 35 && v <= 45) {
    gEnergyKind = gEnergyKind == 1 ? 0 : 1;
  } else {
    return;
  }
  gRedrawFlags |= kRedrawAlign;
}

void OpenPreview() {
  std::string path;
  // A fresh number is taken for each preview. A name still in use by an older file is accepted if
  // that file can be deleted; if not, the next number is tried, up to the limit that keeps the
  // loop from running on for ever.
  do {
    path = PathFor(kPathTemp, "AlignPrv" + std::to_string(++gPreviewCounter) + ".txt");
  } while (!path.empty() && FileExists(path) && std::remove(path.c_str()) != 0 && gPreviewCounter < 100000);
  if (path.empty() || WriteAlignmentText(path, gAlignCharsPerLine) != 0) {
    ShowAlert("Cannot write the alignment preview.");
    return;
  }
  OpenTextFileWindow(path);
}

// Drag of a name: a marker line (between rows, nearest the pointer)
// follows the pointer; released elsewhere the layer moves there.
void DragName(int layer, int row) {
  const int n = CountStructureLayers();
  // The result is the row after which the layer would go, and -1 means above the first row.
  // Without the plot the first baseline is 32, so a pointer at 26 gives -1, 27 to 36 give 0 and 37
  // gives 1.
  auto markerAt = [n](int v) { return std::clamp(FloorDiv(v - RowBaseline(0) + 5, 10), -1, n - 1); };
  auto drawMarker = [](int at) {
    WindowDrawing drawing(AlignWnd());
    // In exclusive-or mode, drawing the same line twice brings back what was under it, so a marker
    // is erased by drawing it again. The mode is set back afterwards so that later drawing is not
    // inverted.
    PenMode(patXor);
    MoveTo(0, RowBaseline(at) + 1);
    LineTo(90, RowBaseline(at) + 1);
    PenMode(patCopy);
  };
  GrafPtr keep;
  GetPort(&keep);
  Point p;
  SetPort(AlignWnd());
  GetMouse(&p);
  SetPort(keep);
  const int start = markerAt(p.v);
  // The value -2 means that no marker is on the screen, since -1 is a real position above the
  // first row.
  int target = start, drawn = -2;
  bool moved = false;
  while (StillDown()) {
    // GetMouse answers in the coordinates of the current port, so the Align window is made current
    // for the reading and the caller's port is put back straight after.
    SetPort(AlignWnd());
    GetMouse(&p);
    SetPort(keep);
    const int at = markerAt(p.v);
    if (at == target) continue;
    target = at;
    moved = true;
    if (drawn >= -1) drawMarker(drawn);
    drawMarker(at);
    drawn = at;
  }
  if (drawn >= -1) drawMarker(drawn);
  // A press that moves nowhere, or comes back to where it began, counts as a plain click on the
  // name and makes the layer current.
  if (!moved || target == start) {
    gPendingCurrentLayer = layer;
    gRedrawFlags |= 0x26;
    return;
  }
  MoveAlignRow(layer, target);
  (void)row;
}

void LeaveAlignWindow() {
  // Clearing redraws the 3D view, so it is skipped when there is neither a flash nor a status text
  // to remove.
  if (gFlashLayer >= 0 || !gStatusText.empty()) ClearAlignHighlight();
}

}  // namespace

int AlignPlotHeight() { return gModellingSettings && gModellingSettings->alignPlot ? kPlotHeight : 0; }

int AlignScrollValue() {
  ControlHandle bar = ScrollBar();
  // With no window open the value is 0, whatever the slot still holds as its scroll bar.
  return Slot().window && bar ? GetControlValue(bar) : 0;
}

namespace {

// The window's handlers; its height is fixed by the rows (bottom B).
void SetAlignHandlers(WindowSlot& s, int B) {
  WindowHandlers h;
  h.draw = DrawWholeWindow;
  h.click = AlignClick;
  h.grown = AlignWindowGrown;
  h.hover = AlignHover;
  h.leave = LeaveAlignWindow;
  h.minWidth = 250;
  h.maxWidth = 9999;
  // Equal limits fix the height, so the user can change the width alone. The limits come from the
  // row bottom, and these handlers must be set again whenever it changes.
  h.minHeight = h.maxHeight = static_cast<int16_t>(B + 16);
  SetWindowHandlers(&s, h);
}

}  // namespace

int OpenAlignWindow(int firstColumn) {
  WindowSlot& s = Slot();
  if (s.window) DisposeWindowRef(&s);
  const int P = AlignPlotHeight();
  // The width is cut to whole cells, so 337 becomes 330, and is never less than 250.
  const int W = std::max(250, s.bounds.right / kCellWidth * kCellWidth);
  const int B = RowBottom();
  s.bounds = SizeRect(W, B);
  int top = s.top;
  // The window opens higher by the plot's height so that the rows stay in place when the plot is
  // switched on: a slot top of 400 opens at 250, and the rows again begin at 400.
  if (P > 0 && top >= 111) top -= P;
  Rect r;
  SetRect(&r, 0, 0, W, B + 15);
  OffsetRect(&r, s.left, top);
  PlaceWindowOnScreen(s, r);
  // The right and bottom edges are worked out again from the corner, so the window has its full
  // size wherever the placement has put it.
  r.right = static_cast<int16_t>(r.left + W);
  r.bottom = static_cast<int16_t>(r.top + B + 15);
  WindowPtr w = NewCWindow(nullptr, &r, "Align", false, documentProc, kFirstWindowOfClass, true, 0);
  if (!w) return 1;
  s.window = w;
  Rect bar;
  SetRect(&bar, 165, B, W - 15, B + 16);
  s.scrollBar = NewControl(w, &bar, "", true, 0, 0, 100, scrollBarProc, 0);
  s.visibleCount = (W - 90) / kCellWidth;
  SetAlignHandlers(s, B);
  // The range needs visibleCount, and the scroll value needs the range: the bar starts with a
  // maximum of 100, which would hold back a column beyond that.
  SetAlignScrollRange();
  SetControlValue(static_cast<ControlHandle>(s.scrollBar), firstColumn);
  ShowWindow(w);
  gRedrawFlags |= kRedrawAlign;
  return 0;
}

void FitAlignWindow() {
  WindowSlot& s = Slot();
  auto* w = AlignWnd();
  if (!w) return;
  const int W = s.bounds.right, B = RowBottom();
  SizeWindow(w, W, B + 15, true);
  s.bounds = SizeRect(W, B);
  if (ControlHandle bar = ScrollBar()) MoveControl(bar, 165, B);
  SetAlignHandlers(s, B);
  Rect content;
  GetWindowContentGlobal(w, &content);
  // When the lower edge would come closer than 8 pixels to the bottom of the screen, the window
  // goes up by 10 pixels, the height of one row, and the slot's top goes with it.
  if (content.top + B + 15 > ScreenHeight() - 8) {
    MoveWindow(w, content.left, content.top - 10, false);
    s.top -= 10;
  }
  gRedrawFlags |= kRedrawAlign;
}

void SetAlignScrollRange() {
  ControlHandle bar = ScrollBar();
  if (!AlignWnd() || !bar) return;
  uint32_t longest = 0;
  for (int l = 0; l <= gLastLayer; ++l) longest = std::max(longest, gLayer[l].alignLength);
  const int visible = Slot().visibleCount;
  // At the maximum the last column stands at the right edge: 200 columns with 41 visible give 159.
  // If they all fit, the maximum is 0 and the window cannot scroll.
  SetControlMaximum(bar, static_cast<int>(longest) > visible ? static_cast<int>(longest) - visible : 0);
}

void DrawAlignWindow(int first, int count) {
  if (!AlignWnd()) return;
  WindowDrawing drawing(AlignWnd());
  const int P = AlignPlotHeight(), W = Slot().bounds.right, B = RowBottom();
  const int scroll = AlignScrollValue();
  const int visible = VisibleColumns();
  // Both numbers count visible columns, not alignment columns. The clamp also takes care of a
  // window with no visible column, for which ScrollAlignWindow would pass -1 as the first.
  first = std::clamp(first, 0, visible);
  count = std::clamp(count, 0, visible - first);
  // A partial redraw erases and draws a strip of columns and leaves the names, icons, plot texts
  // and status line as they are. Anything added left of the cells therefore belongs in the whole
  // case.
  const bool whole = first == 0 && count == visible;
  TextFont(kFontIDMonaco);
  TextSize(10);
  TextFace(normal);
  Rect area;
  if (whole) SetRect(&area, 0, 0, W, B);
  else SetRect(&area, kFirstCell + kCellWidth * first, 0, kFirstCell + kCellWidth * (first + count), B);
  EraseTo(area, Background());
  if (whole) {
    Rect icon;
    // The two icon squares, at P to P + 16 and below it to P + 32, match the areas that
    // AlignWindowClick tests for the help text and the preview.
    SetRect(&icon, 0, P, 16, P + 16);
    PlotIconID(&icon, kAlignAbsoluteCenter, kTransformNone, 255);
    SetRect(&icon, 0, P + 16, 16, P + 32);
    PlotIconID(&icon, kAlignAbsoluteCenter, kTransformNone, 254);
    // Plot toggle, over the icons' right rim: up (hide) when shown, right
    // (show) when not.
    RGBForeColor(&Ink());
    for (int i = 0; i < 4; ++i) {
      if (P > 0) {
        MoveTo(15 - i, P + 4 + i);
        LineTo(15 + i, P + 4 + i);
      } else {
        MoveTo(13 + i, P + 2 + i);
        LineTo(13 + i, P + 8 - i);
      }
    }
    if (P > 0) {
      MoveTo(89, 5);
      LineTo(89, 145);
      MoveTo(90, 75);
      LineTo(W, 75);
      if (IsLoadedLayer(gCurrentLayer)) DrawPlotTexts(gCurrentLayer);
      RGBForeColor(&Ink());
      MoveTo(90, 75);
      LineTo(W, 75);
    }
  }
  TextFont(kFontIDMonaco);
  TextSize(10);
  const int firstColumn = scroll + first;
  auto drawLayer = [&](int layer, int baseline) {
    if (!IsLoadedLayer(layer) || gLayer[layer].alignLength == 0) return;
    if (whole) {
      RGBForeColor(layer == gCurrentLayer ? &gRedColor : &Ink());
      MoveTo(18, baseline);
      DrawString(gLayer[layer].name.substr(0, 8));
    }
    const bool curve = P > 0 && layer == gCurrentLayer;
    DrawRow(layer, baseline, firstColumn, count, curve);
  };
  if (const int raw = RawSequenceLayer(); raw >= 0) drawLayer(raw, RawBaseline());
  for (int r = 0; r < CountStructureLayers(); ++r) drawLayer(gAlignRowOrder[r], RowBaseline(r));
  DrawSimilarityLine(firstColumn, count);
  if (whole) DrawAlignStatus(gStatusText);
  (void)W;
}

const std::string& AlignStatusText() { return gStatusText; }

std::string AlignSimilarityLine(int firstColumn, int count) {
  std::string marks;
  if (!HasSimilarityPair()) return marks;
  const int raw = RawSequenceLayer();
  // Each layer has its own cursor, because gaps can put the two at different group numbers in the
  // same column. Both are first brought up to firstColumn.
  uint32_t a = 0, b = 0;
  for (int c = 0; c < firstColumn; ++c) {
    AlignmentCharAt(raw, static_cast<uint32_t>(c), a);
    AlignmentCharAt(gReferenceLayer, static_cast<uint32_t>(c), b);
  }
  for (int k = 0; k < count; ++k) {
    const uint32_t column = static_cast<uint32_t>(firstColumn + k);
    marks += SimilarityMark(AlignmentCharAt(raw, column, a), AlignmentCharAt(gReferenceLayer, column, b));
  }
  return marks;
}

void DrawAlignStatus(const std::string& text) {
  // The text is stored even when the window is closed, and the next full redraw shows it.
  gStatusText = text;
  if (!AlignWnd()) return;
  WindowDrawing drawing(AlignWnd());
  const int B = RowBottom();
  Rect strip;
  SetRect(&strip, 0, B + 1, 165, B + 16);
  EraseTo(strip, kStatusGrey);
  RGBForeColor(&kBlack);
  MoveTo(0, B);
  LineTo(165, B);
  TextFont(kFontIDGeneva);
  TextSize(10);
  TextFace(normal);
  MoveTo(2, B + 13);
  DrawString(text);
  DrawSizeCorner();
}

AlignHit AlignHitAt(int h, int v) {
  AlignHit hit;
  const int P = AlignPlotHeight();
  // Without the plot, 2 to 12 is the raw sequence, 13 to 22 is the similarity line and belongs to
  // no row, 23 to 32 is row 0 and 33 to 42 is row 1.
  if (v >= RawBaseline() - 9 && v <= RawBaseline() + 1) {
    hit.row = -1;
  } else if (v >= RowBaseline(0) - 9) {
    const int row = FloorDiv(v - (RowBaseline(0) - 9), 10);
    if (row < CountStructureLayers()) hit.row = row;
  }
  (void)P;
  if (hit.row < -1) return hit;
  hit.layer = LayerOfRow(hit.row);
  if (hit.layer < 0) return hit;
  // Left of the cells the hit still carries its row and layer but gets no column, which is what a
  // click on a name needs.
  if (h >= kFirstCell) {
    const int k = FloorDiv(h - kFirstCell, kCellWidth);
    if (k < VisibleColumns()) {
      hit.column = AlignScrollValue() + k;
      hit.group = FindGroupByColumn(hit.layer, static_cast<uint32_t>(hit.column));
    }
  }
  return hit;
}

int AlignWindowClick(int h, int v, uint32_t* group) {
  const int P = AlignPlotHeight();
  // The toggle is tested before the rows because its area reaches into the name of the raw
  // sequence, from 18 to 21 across; tested later, a click there would pick the layer instead.
  if (h >= 13 && h <= 21 && v > P + 2 && v < P + 12) {
    if (gModellingSettings) gModellingSettings->alignPlot = !gModellingSettings->alignPlot;
    if (IsLoadedLayer(gCurrentLayer)) ComputeThreadingEnergy(gCurrentLayer, gCurrentLayer, 0, 1);
    // The scroll value is read before reopening, since OpenAlignWindow disposes of the old window
    // and makes a new scroll bar.
    const int scroll = AlignScrollValue();
    OpenAlignWindow(scroll);
    WaitForRelease();
    return -1;
  }
  if (P > 0 && h <= 49 && v < P) {
    ClickPlotControls(v);
    WaitForRelease();
    return -1;
  }
  if (h <= 12 && v >= P && v < P + 32) {
    if (v < P + 16) OpenDataTextFile("AlignWnd.hlp");
    else OpenPreview();
    WaitForRelease();
    return -1;
  }
  const AlignHit hit = AlignHitAt(h, v);
  if (hit.layer < 0) return -1;
  if (h >= 18 && h <= 81) {
    // The raw sequence has a fixed place above the structure rows, so a click on its name makes it
    // current without starting a drag.
    if (hit.row >= 0) {
      DragName(hit.layer, hit.row);
    } else {
      gPendingCurrentLayer = hit.layer;
      gRedrawFlags |= 0x26;
    }
    return -1;
  }
  if (hit.group == kNotAligned || hit.column < 0) return -1;
  *group = hit.group;
  return hit.layer;
}

void TrackAlignSelection(int h, int v, bool shift, bool control, bool option) {
  if (!AlignWnd()) return;
  // No pointer position can equal this lastH, so the first pass is handled even if the mouse has
  // not moved. An end of 0 serves the same purpose, as real positions start at 1.
  int rowLayer = -1, anchor = 0, end = 0, lastH = -100000;
  uint32_t anchorGroup = 0;
  bool firstPass = true, selecting = true, released = false;
  GrafPtr keep;
  GetPort(&keep);
  Point p;
  SetPt(&p, h, v);
  do {
    if (p.h != lastH) {
      lastH = p.h;
      const AlignHit hit = AlignHitAt(p.h, p.v);
      const int position = hit.layer >= 0 ? AminoAcidPosition(hit.layer, hit.group) : 0;
      // The first residue hit ties the drag to its layer. Later hits on other rows are ignored,
      // and the anchor stays where the drag began.
      if (position > 0 && (rowLayer < 0 || hit.layer == rowLayer)) {
        gAlignSelectionLayer = hit.layer;
        gAlignSelectionKind = (gLayer[hit.layer].flags & kLayerRawSequence) ? 1 : hit.layer == gReferenceLayer ? -1 : 0;
        if (rowLayer < 0) {
          rowLayer = hit.layer;
          anchor = position;
          anchorGroup = hit.group;
        }
        if (position != end) {
          end = position;
          // With the option key the drag ends here at once: the view is centred on the residue and
          // no selection is changed.
          if (option) {
            CenterViewOnGroup(static_cast<int>(anchorGroup), rowLayer, 1, false, false);
            gPendingCurrentLayer = rowLayer;
            gRedrawFlags |= 0x2F;
            SetPort(keep);
            return;
          }
          if (firstPass) {
            // The answer to the first call settles the whole drag. Nonzero means that later
            // positions extend the selection; zero means that they deselect the range, and the
            // shift case follows the same choice.
            selecting = SelectAminoAcidRange(rowLayer, anchor, end, control, !control) != 0;
            firstPass = false;
          } else if (selecting) {
            SelectAminoAcidRange(rowLayer, anchor, end, false, !control);
          } else {
            DeselectAminoAcidRange(rowLayer, anchor, end);
          }
          if (shift) {
            if (selecting) SelectColumnRangeInOtherLayers(rowLayer, anchor, end, !control);
            else DeselectColumnRangeInOtherLayers(rowLayer, anchor, end);
          }
          DrawWholeWindow();
        }
      }
    }
    // After the button comes up the loop makes one more pass, with the mouse read once again, and
    // then leaves here.
    if (released) break;
    // The position where the button came up still counts.
    released = !StillDown();
    SetPort(AlignWnd());
    GetMouse(&p);
    SetPort(keep);
    if (released) continue;
    if (p.h <= 92) ScrollAlignWindow(-1);
    else if (p.h > Slot().bounds.right - 1) ScrollAlignWindow(1);
  } while (true);
  SetPort(keep);
  // If no amino acid was touched, the current layer stays as it is.
  if (rowLayer >= 0) {
    gPendingCurrentLayer = rowLayer;
    gRedrawFlags |= 0x2E;
  }
}

void AlignWindowHover(int h, int v, bool blink) {
  if (!AlignWnd()) return;
  if (h < kFirstCell) {
    if (!gStatusText.empty()) DrawAlignStatus("");
    return;
  }
  const AlignHit hit = AlignHitAt(h, v);
  if (hit.layer < 0 || hit.group == kNotAligned) {
    if (gFlashLayer >= 0) ClearAlignHighlight();
    return;
  }
  LayerRecord& L = gLayer[hit.layer];
  GroupRecord& g = *L.groups[hit.group];
  if (!gRender3D) {
    if (gFlashLayer >= 0 && gFlashLayer != hit.layer) ClearAlignHighlight();
    const int32_t keepBackbone = g.backboneColor, keepSide = g.sideChainColor;
    const int32_t flash = blink ? gYellowColorIndex : gBlueColorIndex;
    // The flash colours are lent to the group for one redraw and put back at once, so the record
    // does not keep them. The view goes on showing them until it is redrawn, which
    // ClearAlignHighlight does.
    g.backboneColor = g.sideChainColor = flash;
    RedrawDisplayWindowIfLoaded();
    g.backboneColor = keepBackbone;
    g.sideChainColor = keepSide;
    gFlashLayer = hit.layer;
  }
  std::string text = L.name;
  if (g.chain != ' ') text += std::string(" (") + g.chain + ")";
  // The name is read up to five characters, so one that fills its field without a closing zero is
  // not read past that point.
  text += ": " + std::string(g.resName, strnlen(g.resName, 5)) + ResidueNumberText(g);
  if (IsLoadedLayer(gReferenceLayer) && gReferenceLayer != hit.layer) {
    const uint32_t other = FindGroupByColumn(gReferenceLayer, static_cast<uint32_t>(hit.column));
    if (other != kNotAligned) {
      const double rms = ComputeBackboneRmsd(hit.layer, static_cast<int>(hit.group), gReferenceLayer, static_cast<int>(other));
      if (rms < 9999) {
        char value[32];
        // The number of decimals falls as the value grows: 1.234 is shown as 1.234, 12.34 as 12.34
        // and 123.4 as 123.4.
        std::snprintf(value, sizeof value, "%.*f", rms >= 100 ? 1 : rms >= 10 ? 2 : 3, rms);
        text += std::string("  rms: ") + value;
      }
    }
  }
  DrawAlignStatus(text);
  if (gAlignMutateArmed && IsAminoAcidCode(g.code) && g.code != 'G') {
    // The flag is cleared before the mutation starts, so one arming gives one mutation. Pointing
    // at a group with code 'G', or at one that is not an amino acid, leaves it armed.
    gAlignMutateArmed = 0;
    StartAlignMutation(hit.layer, static_cast<int>(hit.group));
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= 0x907;
  }
}

void ClearAlignHighlight() {
  gFlashLayer = -1;
  DrawAlignStatus("");
  RedrawDisplayWindowIfLoaded();
}

void ScrollAlignWindow(int step) {
  ControlHandle bar = ScrollBar();
  if (!AlignWnd() || !bar) return;
  const int before = GetControlValue(bar);
  // At the ends of the range the step is cut short: from 155 with a maximum of 159, a page of 41
  // moves 4 columns. A step that moves nothing draws nothing.
  const int after = std::clamp(before + step, 0, GetControlMaximum(bar));
  if (after == before) return;
  // The bar must have its new value before anything is drawn, because DrawAlignWindow takes the
  // first column from it.
  SetControlValue(bar, after);
  const int moved = after - before;
  const int visible = VisibleColumns();
  if (moved == 1 || moved == -1) {
    {
      WindowDrawing drawing(AlignWnd());
      Rect area;
      SetRect(&area, kFirstCell, 0, kFirstCell + kCellWidth * visible, RowBottom());
      // For a move of one column the pixels are shifted by a cell and the single uncovered column
      // is drawn: the last one when scrolling forward, the first when scrolling back.
      ScrollRect(&area, -kCellWidth * moved, 0, nullptr);
    }
    if (moved == 1) DrawAlignWindow(visible - 1, 1);
    else DrawAlignWindow(0, 1);
  } else {
    DrawWholeWindow();
  }
}

void AlignWindowGrown(int width, int) {
  WindowSlot& s = Slot();
  if (!AlignWnd()) return;
  width = std::max(250, width / kCellWidth * kCellWidth);
  const int B = RowBottom();
  SizeWindow(AlignWnd(), width, B + 15, true);
  s.bounds = SizeRect(width, B);
  s.visibleCount = (width - 90) / kCellWidth;
  // The bar runs from 165 to 15 pixels before the right edge, hence a length of width - 180.
  // visibleCount is renewed first, as the scroll range depends on it.
  if (ControlHandle bar = ScrollBar()) SizeControl(bar, width - 180, 16);
  SetAlignScrollRange();
  gRedrawFlags |= kRedrawAlign;
}

void MoveAlignRow(int layer, int target) {
  if (!IsLoadedLayer(layer) || (gLayer[layer].flags & kLayerRawSequence)) return;
  const int n = CountStructureLayers();
  // The target is the row after which the layer goes, as DragName measures it, with -1 for the
  // top.
  target = std::clamp(target, -1, n - 1);
  const int o = gLayer[layer].alignRow;
  auto isStructure = [](int l) { return !(gLayer[l].flags & kLayerRawSequence); };
  // Moving up, the rows in between go down by one and the layer lands just below the target. With
  // A, B, C, D on rows 0 to 3, moving D to target 0 gives A, D, B, C. A target of one less than
  // the layer's own row changes nothing.
  if (target < o) {
    for (int l = 0; l <= gLastLayer; ++l)
      if (l != layer && isStructure(l) && gLayer[l].alignRow >= target + 1 && gLayer[l].alignRow <= o - 1)
        ++gLayer[l].alignRow;
    gLayer[layer].alignRow = target + 1;
  } else if (target > o) {
    for (int l = 0; l <= gLastLayer; ++l)
      if (l != layer && isStructure(l) && gLayer[l].alignRow >= o + 1 && gLayer[l].alignRow <= target)
        --gLayer[l].alignRow;
    gLayer[layer].alignRow = target;
  }
  // The drawing and the click code read gAlignRowOrder, not alignRow, so the new numbers take
  // effect once the order is rebuilt.
  BuildAlignmentRowOrder();
  gRedrawFlags |= kRedrawAlign;
}

void InstallAlignWindow() {
  // The code above mostly sets kRedrawAlign instead of drawing at once; this ties that flag to
  // AlignService, which refits the window before it draws.
  SetRedrawService(kRedrawAlign, AlignService);
}
