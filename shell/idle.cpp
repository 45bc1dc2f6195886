// The idle service and the dirty-flag word. The classic service tested the
// word bit by bit and cleared it at the end, so a bit set while it ran was
// lost when it came earlier in the order; here the word is taken and
// cleared first (a snapshot), and every bit set during the pass is kept for
// the next one.
#include "shell/idle.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analysis/pick_state.h"
#include "analysis/request_forms.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/control_panel.h"
#include "shell/menu_state.h"
#include "shell/rama_window.h"
#include "shell/toolbar.h"
#include "ui/window_slots.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "view/redraw.h"
#include "model/frames.h"
#include "shell/shell_services.h"

// Turns the bits of gRedrawFlags into calls of installed redraw routines, and runs the timed work
// that happens between events. The routines sit in a table indexed by bit position, which
// SetDefaults fills on first use, and this array fixes the order in which they are called.
// ServiceIdle takes the whole word, while ServeRedrawsWhileModal shares the table and order but
// leaves the bits that must wait. The type-ahead jump and the rocking come after the redraws and
// only set bits, so what they change is drawn in a later pass.
const uint32_t kIdleOrder[kIdleOrderCount] = {
    kRedrawMenus,       kRedrawToolbar,     kRedrawRotamerStatus, kRedrawTorsionStatus, kRedrawPromptLine,
    kRedrawDisplay,     kRedrawPanelHeader, kRedrawPanelRows,     kRedrawAlign,         kRedrawRama,
    kRedrawTextWindow,  kRedrawLayerInfo,   kRedrawMapInfo,       kRedrawSurfaceInfo};

std::string gTypeAheadDigits;
uint32_t gTypeAheadTick = 0;
uint32_t gRockDeadline = 0;

namespace {

// Gives -1 unless exactly one bit is set: 0x8 gives 3, while 0 and 0x6 give -1.
int BitIndex(uint32_t bit) {
  for (int i = 0; i < 32; ++i)
    if (bit == (1u << i)) return i;
  return -1;
}

void RedrawDisplay() { RedrawDisplayWindowIfLoaded(); }
void RedrawPromptLine() {
  DrawPromptLine();
}

RedrawService gServicesByBit[32] = {};
bool gDefaultsSet = false;

// SetRedrawService also calls this before it stores, so the defaults can't later overwrite a
// routine a window has installed.
void SetDefaults() {
  if (gDefaultsSet) return;
  gDefaultsSet = true;
  gServicesByBit[BitIndex(kRedrawDisplay)] = RedrawDisplay;
  gServicesByBit[BitIndex(kRedrawToolbar)] = DrawToolbar;
  gServicesByBit[BitIndex(kRedrawPromptLine)] = RedrawPromptLine;
  gServicesByBit[BitIndex(kRedrawMenus)] = UpdateMenuState;
}

void SetScroll(void* control, int value) {
  if (auto* c = static_cast<ControlHandle>(control); c && IsValidControl(c)) SetControlValue(c, value);
}

bool ControlKeyHeld() {
  KeyMap keys;
  GetKeys(&keys);
  constexpr int kControlKeyCode = 0x3B;
  return keys.IsDown(kControlKeyCode);
}

// The jump to the residue typed on the keyboard. True when it jumped.
bool TypeAheadJump() {
  if (gTypeAheadDigits.empty() || !gControlPanelSlot.window) return false;
  // Waits until more than 30 ticks, about half a second, have passed since gTypeAheadTick, so that
  // a number of several digits can be completed.
  if (TickCount() - gTypeAheadTick <= 30) return false;
  if (!std::isalpha(static_cast<unsigned char>(gTypeAheadChain))) gTypeAheadChain = ' ';
  const std::string digits = gTypeAheadDigits;
  // Cleared before the search, so digits that match nothing are dropped instead of being tried
  // again on each pass.
  gTypeAheadDigits.clear();
  if (!IsLoadedLayer(gCurrentLayer)) return false;
  LayerRecord& layer = gLayer[gCurrentLayer];
  for (int g = 0; g < layer.groupCount(); ++g) {
    GroupRecord& group = *layer.groups[g];
    if (group.chain != gTypeAheadChain) continue;
    // The length is bounded because the text may fill its array without a terminating zero.
    const std::string number(group.resNumText, strnlen(group.resNumText, sizeof group.resNumText));
    // Compares only the leading characters, and the first group in layer order wins: "12" stops at
    // 12 or at 120, whichever comes first.
    if (number.compare(0, digits.size(), digits) != 0) continue;
    if (layer.groupCount() > gControlPanelSlot.visibleCount)
      SetScroll(gControlPanelSlot.scrollBar2, g - gControlPanelSlot.visibleCount / 2);
    ScrollAlignToGroup(gCurrentLayer, g);
    // Without the Control key the jump replaces the selection; with it the residue is added. The
    // key is read now, not when the digits were typed.
    if (!ControlKeyHeld())
      for (auto& other : layer.groups) other->flags &= ~kGroupSelected;
    group.flags |= kGroupSelected;
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= 0x2E;
    return true;
  }
  return false;
}

void RockAndRoll() {
  if (!gRockAndRollOn || gLastLayer < 0 || TickCount() <= gRockDeadline) return;
  if (!gRockReverse) gRockDirection = 1.0;
  gRockAngle += gRockDirection * gRockAngleStep;
  if (gRockReverse) {
    // The direction is tested along with the angle, so a step past the limit turns it only once.
    // With a limit of 10 and a step of 3, the angle climbs from 0 to 12 before the direction
    // changes.
    if (gRockDirection > 0 && gRockAngle > gRockMaxAngle) gRockDirection = -1.0;
    else if (gRockDirection < 0 && gRockAngle < -gRockMaxAngle) gRockDirection = 1.0;
  } else if (gRockAngle > 360.0) {
    gRockAngle -= 360.0;
  }
  RotateFrameY(*gViewFramePtr, gRockDirection * gRockAngleStep * std::numbers::pi / 180.0);
  gUndoKind = 0;
  gRedoKind = 0;
  // Converts milliseconds to ticks, rounding down: 40 gives 2. A delay below 17 gives 0, yet the
  // next step still waits for a later tick.
  gRockDeadline = TickCount() + static_cast<uint32_t>(gRockFrameDelay * 60 / 1000);
  gRedrawFlags |= kRedrawDisplay;
}

}  // namespace

void SetRedrawService(uint32_t bit, RedrawService service) {
  SetDefaults();
  if (int i = BitIndex(bit); i >= 0) gServicesByBit[i] = service;
}

RedrawService GetRedrawService(uint32_t bit) {
  SetDefaults();
  int i = BitIndex(bit);
  return i >= 0 ? gServicesByBit[i] : nullptr;
}

void ServiceIdle() {
  SetDefaults();
  // Comes first so that the bits a layer change sets are served in this same pass.
  SetCurrentLayer(gPendingCurrentLayer, -1);
  RedrawToolbarIfToolsChanged();
  // The H-bond tables of models edited since they were searched are made to
  // hold again before anything shows them.
  for (int l = 0; gDrawingBusy == 0 && l <= gLastLayer && l < kMaxLayers; ++l) {
    if (HBondsCurrent(gLayer[l])) continue;
    // The old table must be tested before it is renewed.
    if (!gLayer[l].hbonds.empty()) gRedrawFlags |= kRedrawDisplay;
    RenewHBondTable(l);
  }
  if (gDrawingBusy == 0 && gRedrawFlags != 0) {
    const uint32_t pending = gRedrawFlags;
    gRedrawFlags = 0;
    // Each entry must be a single bit, since BitIndex's result is used as an index unchecked.
    for (uint32_t bit : kIdleOrder)
      if (pending & bit)
        if (RedrawService service = gServicesByBit[BitIndex(bit)]) service();
  }
  CheckPovRayRenders();
  // A jump ends the pass, so the animation waits for the next one.
  if (TypeAheadJump()) return;
  RockAndRoll();
}

namespace {

// Bits whose windows show the current layer.
constexpr uint32_t kCurrentLayerBits =
    kRedrawPanelHeader | kRedrawPanelRows | kRedrawRama | kRedrawRotamerStatus | kRedrawTorsionStatus;

// With a load starting at layer 2, the panel bits wait when layer 2 is current but not when layer
// 1 is.
uint32_t BitsWaitingWhileModal() {
  uint32_t waits = kRedrawMenus;
  if (gFirstLayerInLoad >= 0) {
    waits |= kRedrawAlign;
    if (gCurrentLayer >= gFirstLayerInLoad) waits |= kCurrentLayerBits;
  }
  return waits;
}

}  // namespace

void ServeRedrawsWhileModal() {
  SetDefaults();
  const uint32_t pending = gRedrawFlags & ~BitsWaitingWhileModal();
  gRedrawFlags &= ~pending;
  for (uint32_t bit : kIdleOrder) {
    if (!(pending & bit)) continue;
    // The usual routine is not called during a drawing. If the substitute fails the bit is set
    // again; with no window or layer it is dropped.
    if (bit == kRedrawDisplay && gDrawingBusy) {
      if (gDisplayWindowSlot.window && gLastLayer >= 0 && !RedrawDisplayWhileBusy()) gRedrawFlags |= kRedrawDisplay;
      continue;
    }
    if (RedrawService service = gServicesByBit[BitIndex(bit)]) service();
  }
}

bool SlotDrawableWhileModal(const WindowSlot* slot) {
  const uint32_t waits = BitsWaitingWhileModal();
  // The panel rows bit can stand for the plot too, because all of kCurrentLayerBits wait together.
  if (slot == &gControlPanelSlot || slot == &gRamaSlot) return !(waits & kRedrawPanelRows);
  if (slot == &gAlignSlot) return !(waits & kRedrawAlign);
  return true;
}

void ScrollAlignToGroup(int layer, int group) {
  if (!gAlignSlot.window || !IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  // Column 100 with 40 columns visible scrolls to 80.
  SetScroll(gAlignSlot.scrollBar, static_cast<int>(gLayer[layer].groups[group]->alignColumn) -
                                      gAlignSlot.visibleCount / 2);
}

void ScrollControlPanelToGroup(int row) {
  if (!gControlPanelSlot.window) return;
  SetScroll(gControlPanelSlot.scrollBar2, row - gControlPanelSlot.visibleCount / 2);
}

void SetCurrentLayer(int layer, int row) {
  if (gLastLayer < 0) return;
  if (layer > gLastLayer) layer = gLastLayer;
  if (layer < 0) return;
  if (layer == gCurrentLayer) return;
  gTypeAheadChain = ' ';
  // Every layer keeps the panel where it was left.
  if (IsLoadedLayer(gCurrentLayer) && gControlPanelSlot.window) gLayer[gCurrentLayer].panelScroll = PanelScrollValue();
  // A row number kept from the previous layer would point at an unrelated group in this one.
  gPanelAnchorRow = -1;
  gCurrentLayer = layer;
  gDisplayWindowSlot.title = gLayer[layer].name.substr(0, 63);
  RebuildViewsMenu(layer);
  DisposeWindowRef(&gSurfaceInfoSlot);
  if (gRamaSlot.window) OpenRamaPlot(layer);
  if (gAlignSlot.window && gModellingSettings && gModellingSettings->alignPlot) gRedrawFlags |= kRedrawAlign;
  gRedrawFlags |= 0x2C;
  if (gControlPanelSlot.window) {
    // The range is set for the new layer before its saved position is restored; a requested row
    // then overrides that position.
    SetControlPanelScrollRange(layer);
    SetPanelScrollValue(gLayer[layer].panelScroll);
    if (row != -1 && gLayer[layer].groupCount() > gControlPanelSlot.visibleCount) ScrollControlPanelToGroup(row);
    gRedrawFlags |= 0x82;
  }
}
