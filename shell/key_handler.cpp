// The keyboard handler (see key_handler.h). Each key goes to the first rule
// that matches it and the window it acts on.
#include "shell/key_handler.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "analysis/gap_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/measure_tools.h"
#include "analysis/pick_state.h"
#include "build/command_checks.h"
#include "build/mutation.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/file_menu.h"
#include "shell/idle.h"
#include "shell/info_windows.h"
#include "shell/quit.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "ui/window_slots.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"

namespace {

// These are character codes, not key positions, so they can be compared directly with the
// printable characters in Dispatch.
constexpr char kHomeKey = 0x01;
constexpr char kEnterKey = 0x03;
constexpr char kEndKey = 0x04;
constexpr char kHelpKey = 0x05;
constexpr char kBackspaceKey = 0x08;
constexpr char kTabKey = 0x09;
constexpr char kPageUpKey = 0x0B;
constexpr char kPageDownKey = 0x0C;
constexpr char kReturnKey = 0x0D;
constexpr char kEscapeKey = 0x1B;
constexpr char kLeftKey = 0x1C;
constexpr char kRightKey = 0x1D;
constexpr char kUpKey = 0x1E;
constexpr char kDownKey = 0x1F;
constexpr char kDeleteKey = 0x7F;

// Where a key was typed.
enum class Over { kOther, kDisplay, kToolbar, kPanel, kAlign, kRama, kEdmInfo, kLayerInfo, kText };

// One keystroke with everything the rules below need. textSlot is meaningful only when over is
// kText and is -1 otherwise, so check over before indexing the text window tables with it.
struct Key {
  Over over = Over::kOther;
  int textSlot = -1;
  char c = 0;
  bool shift = false, control = false, option = false;
  // Packs the modifiers into the click bits that TextWindowClick takes, which lets StepMarkedLine
  // pass a key on as a click.
  int modifierBits() const { return (shift ? kClickShift : 0) | (option ? kClickOption : 0) | (control ? kClickControl : 0); }
};

// The window as the debug build's fault lines name it.
std::string KindName(Over over) {
  switch (over) {
    case Over::kDisplay: return "the 3D view";
    case Over::kToolbar: return "the toolbar";
    case Over::kPanel: return "the Control Panel";
    case Over::kAlign: return "the Align window";
    case Over::kRama: return "the Ramachandran plot";
    case Over::kEdmInfo: return "the EDM Infos window";
    case Over::kLayerInfo: return "the Layers Infos window";
    case Over::kText: return "a text window";
    default: return "a window";
  }
}

// Classifies by comparing window pointers with the slots. The null test must come first, since a
// closed window's slot may hold null and would match a null w. textSlot is written on every path:
// the slot index for a text window, -1 for the rest.
Over WindowKind(WindowPtr w, int& textSlot) {
  textSlot = -1;
  if (!w) return Over::kOther;
  if (w == gDisplayWindowSlot.window) return Over::kDisplay;
  if (w == gToolbarSlot.window) return Over::kToolbar;
  if (w == gControlPanelSlot.window) return Over::kPanel;
  if (w == gAlignSlot.window) return Over::kAlign;
  if (w == gRamaSlot.window) return Over::kRama;
  if (w == gMapInfoSlot.window) return Over::kEdmInfo;
  if (w == gLayerInfoSlot.window) return Over::kLayerInfo;
  textSlot = FindTextWindowSlot(w);
  return textSlot >= 0 ? Over::kText : Over::kOther;
}

// gLastLayer is the highest index in use, so this does not promise that a given slot is loaded;
// loops and the current layer still need IsLoadedLayer.
bool AnyLayer() { return gLastLayer >= 0; }

// --- Drag tools and layers ----------------------------------------------------

void SetToolbarTool(int tool) {
  // The tool number and the drag handler have to change together, or the toolbar would show one
  // tool while the mouse performs another. 1 translates, 2 zooms and any other number rotates.
  gToolbarTool = tool;
  gMotionHandler = tool == 1 ? TranslateDrag : tool == 2 ? ZoomDrag : RotateDrag;
  gRedrawFlags |= kRedrawToolbar;
}

// Shows the next layer marked "cyc" alone, starting after the one shown
// alone last (or after the current layer).
int32_t gSoloLayer = -1;
void CycleSoloLayer() {
  if (!AnyLayer()) return;
  const int count = gLastLayer + 1;
  const int start = IsLoadedLayer(gSoloLayer) ? gSoloLayer : gCurrentLayer;
  // k stops at count, so the starting layer is tried last: if it is the only one marked, it is
  // shown alone again, and if none is marked nothing changes. With 4 layers and start 2 the order
  // is 3, 0, 1, 2.
  for (int k = 1; k <= count; ++k) {
    // The second modulo keeps the index in range for a negative start: with count 3, start -5 and
    // k 1, -4 % 3 is -1, which becomes 2.
    const int l = ((start + k) % count + count) % count;
    if (!IsLoadedLayer(l) || !(gLayer[l].flags & kLayerCycle)) continue;
    gSoloLayer = l;
    for (int o = 0; o <= gLastLayer; ++o)
      if (IsLoadedLayer(o)) gLayer[o].flags &= ~kLayerVisible;
    // Must follow the loop above, which hides this layer along with the others.
    gLayer[l].flags |= kLayerVisible;
    // The switch is requested through gPendingCurrentLayer; gCurrentLayer itself is not written
    // here.
    gPendingCurrentLayer = l;
    gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
    return;
  }
}

bool TabKey(const Key& k) {
  if (k.over == Over::kRama && !k.control) {
    // Cycles 0, 1, 2 and back to 0.
    gRamaDisplayMode = (gRamaDisplayMode + 1) % 3;
    gRedrawFlags |= kRedrawRama;
  }
  if (k.control) {
    CycleSoloLayer();
  } else if (k.shift) {
    // Steps backwards through 3, 2, 1 and round to 3; with no tool chosen (0) it also lands on 3.
    SetToolbarTool(gToolbarTool <= 1 ? 3 : gToolbarTool - 1);
  } else if (k.over == Over::kPanel) {
    if (!AnyLayer()) return true;
    gPendingCurrentLayer = gCurrentLayer + 1 > gLastLayer ? 0 : gCurrentLayer + 1;
    gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
  } else if (k.over == Over::kToolbar || k.over == Over::kDisplay) {
    // Steps forwards through 1, 2, 3 and round to 1; a number outside that range starts again at
    // 1.
    SetToolbarTool(gToolbarTool >= 3 || gToolbarTool < 1 ? 1 : gToolbarTool + 1);
  }
  return true;
}

// Delete closes the current layer (Option: every layer) after the same
// question as File > Close; No changes nothing.
void DeleteKey(const Key& k) {
  if (k.option) {
    // The question comes before anything is cleared, so a refusal leaves the result text and the
    // layers as they were.
    if (!ConfirmDiscardAllLayers(false)) return;
    gResultText.clear();
    CloseAllLayers();
    gToolbarTool = 0;
    gRedrawFlags |= kRedrawToolbar;
    return;
  }
  // The loaded test is first, so no question is asked about an empty slot.
  if (!IsLoadedLayer(gCurrentLayer) || !ConfirmDiscardLayer(gCurrentLayer)) return;
  CloseCurrentLayer();
}

// --- Align window --------------------------------------------------------------

void GapKey(const Key& k, int count) {
  // count is 1 from Space or a capital letter and -1 from Backspace. Shift outranks Control, and
  // the kind of selection matters only when neither is held. A capital typed with Shift therefore
  // goes to all layers.
  if (k.shift) {
    InsertGapInAllLayers(count);
  } else if (k.control) {
    InsertGapInLayer(gCurrentLayer, count);
  } else if (gAlignSelectionKind == -1) {
    InsertGapInStructures(count);
  } else if (gAlignSelectionKind == 1) {
    InsertGapInRawSequence(count);
  } else {
    SysBeep(1);
  }
}

// --- Type-ahead and the selection ------------------------------------------------

void DigitKey(char c) {
  const uint32_t now = TickCount();
  // Digits build one number while each follows the last within 30 ticks, half a second: 1 then 2
  // gives "12", but after a longer pause just "2". A full buffer starts over with the new digit.
  // The unsigned subtraction stays right when the tick counter wraps.
  if (now - gTypeAheadTick > 30 || gTypeAheadDigits.size() >= kTypeAheadCapacity) gTypeAheadDigits.clear();
  gTypeAheadDigits.push_back(c);
  gTypeAheadTick = now;
}

void ChainKey(char c) {
  // The cast is needed because toupper is undefined for negative char values. A space passes
  // through unchanged.
  gTypeAheadChain = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  gRedrawFlags |= kRedrawPanelHeader;
}

// Pending digits jump before the selection is shown.
void FlushTypeAhead() {
  // A zero tick makes the last digit look long past, so the next digit typed starts a new number
  // instead of extending this one.
  gTypeAheadTick = 0;
  ServiceIdle();
}

// Without modifiers, exactly the selected groups end up shown. Shift or Control alone adds the
// selected groups to those already shown, and both together hide the selected ones. Over the Align
// window this covers every loaded layer, elsewhere only the current one. The type-ahead is flushed
// before the layer range is read, because the idle service may act on pending input.
void ShowSelection(const Key& k) {
  FlushTypeAhead();
  const bool every = k.over == Over::kAlign;
  const int first = every ? 0 : gCurrentLayer;
  const int last = every ? gLastLayer : gCurrentLayer;
  if (!every && !IsLoadedLayer(gCurrentLayer)) return;
  // Recorded before the loop, while the shown flags still hold their old values.
  RecordGroupFlagUndo(every ? kUndoAllLayers : gCurrentLayer, kGroupShown);
  for (int l = first; l <= last; ++l) {
    if (!IsLoadedLayer(l)) continue;
    for (auto& g : gLayer[l].groups) {
      const bool selected = g->flags & kGroupSelected;
      if (k.control && k.shift) {
        if (selected) g->flags &= ~kGroupShown;
      } else if (selected) {
        g->flags |= kGroupShown;
      } else if (!k.control && !k.shift) {
        g->flags &= ~kGroupShown;
      }
    }
  }
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawRama | kRedrawLayerInfo;
}

// Flips each selected group on its own, so a mixed selection stays mixed: shown ones vanish and
// hidden ones appear. A second press restores the first state, and unselected groups are not
// touched.
void ToggleSelection(const Key& k) {
  FlushTypeAhead();
  const bool every = k.over == Over::kAlign;
  for (int l = every ? 0 : gCurrentLayer; l <= (every ? gLastLayer : gCurrentLayer); ++l) {
    if (!IsLoadedLayer(l)) continue;
    for (auto& g : gLayer[l].groups)
      if (g->flags & kGroupSelected) g->flags ^= kGroupShown;
  }
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawRama | kRedrawLayerInfo;
}

void HideUnmatched() {
  // A nonzero result only adds the panel, Align, plot and layer table redraws; the view is centred
  // and redrawn either way.
  if (HideUnmatchedModelResidues() != 0) {
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
  }
  CenterViewOnDisplayed();
  gRedrawFlags |= kRedrawDisplay;
}

void ToggleRockAndRoll() {
  gRockAndRollOn = gRockAndRollOn ? 0 : 1;
  // Turns the delay from milliseconds into 60ths of a second, rounding down: 100 ms gives 6 ticks
  // and 16 ms gives 0. A negative delay counts as 0, which keeps the unsigned cast from producing
  // a huge deadline.
  gRockDeadline = TickCount() + static_cast<uint32_t>(gRockFrameDelay > 0 ? gRockFrameDelay : 0) * 60 / 1000;
}

// --- Residue stepping ------------------------------------------------------------

void StepResidue(const Key& k, int step) {
  // Over the Align window the arrows move the selected segment; over the view, the panel and the
  // plot they move the centre instead.
  if (k.over == Over::kAlign) {
    ShiftSelectedSegment(step, gCurrentLayer);
    return;
  }
  if (k.over != Over::kDisplay && k.over != Over::kPanel && k.over != Over::kRama) return;
  // The walk follows the layer last centred on, which may differ from the current layer.
  if (!IsLoadedLayer(gCenterLayer)) return;
  LayerRecord& L = gLayer[gCenterLayer];
  const int count = L.groupCount();
  if (count == 0) return;
  int g = gCenterGroup;
  if (g < 0 || g >= count) g = step > 0 ? -1 : count;  // the layer shrank: start again at an end
  g += step;
  // Wraps at both ends. With 10 groups, a right step from 9 gives 10 and then 0, and a left step
  // from 0 gives -1 and then 9. A stale centre of 25 restarts at 0 going right or 9 going left.
  if (g < 0) g = count - 1;
  if (g >= count) g = 0;
  gCenterGroup = g;
  // In these layers a step shows one group at a time and leaves the view where it is. The mask has
  // to come first, or it would hide the new group too.
  if (L.flags & kLayerLongGroupNames) {
    MaskGroupFlags(gCenterLayer, gCenterLayer, ~kGroupShown);
    L.groups[g]->flags |= kGroupShown;
  } else {
    CenterViewOnGroup(g, gCenterLayer, 1, true, true);
  }
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
}

// --- Contour levels and scrolling ----------------------------------------------

bool CurrentMapHoldsGrid() {
  // The index tests must precede the slot access. StepContourLevels indexes gMapSlots without
  // checking and relies on its caller having asked this.
  return gCurrentMap >= 0 && gCurrentMap < kMapSlotCount && !gMapSlots[gCurrentMap].data.empty();
}

void StepContourLevels(const Key& k, int sign) {
  MapSlot& m = gMapSlots[gCurrentMap];
  // Kind 0 moves a single level by 0.05, the second one with Shift. Other kinds move both levels
  // by 0.25 in opposite directions, so 3.0 and -3.0 become 3.25 and -3.25.
  if (m.kind == 0) {
    float& level = k.shift ? m.level2 : m.level1;
    level += static_cast<float>(sign * 0.05);
    ShowSigmaStatus(level);
    gRedrawFlags |= kRedrawMapInfo;
  } else {
    m.level1 += static_cast<float>(sign * 0.25);
    m.level2 -= static_cast<float>(sign * 0.25);
    ShowSigmaStatus(m.level1);
    gRedrawFlags |= kRedrawMapInfo;
  }
  RedrawDisplayWindowIfLoaded();
}

bool IsResultList(int slot) {
  switch (TextWindowKind(slot)) {
    case 3: case 4: case 6: case 7: case 9: case 10: return true;
    default: return false;
  }
}

void StepMarkedLine(const Key& k, int step) {
  TextWindowData& d = gTextWindowData[k.textSlot];
  if (step < 0 && d.markedLine > 0 && d.markedLine <= d.lineCount) d.markedLine -= 1;
  else if (step > 0 && d.lineCount > 0 && d.markedLine < d.lineCount - 1) d.markedLine += 1;
  else return;
  TextWindowClick(k.textSlot, -1, 0, k.modifierBits());
}

void ScrollAlign(int value, bool relative) {
  // The second scroll bar takes precedence when the slot has one. SetControlValue keeps the value
  // within the control's range, so callers may overshoot.
  auto bar = static_cast<ControlHandle>(gAlignSlot.scrollBar2 ? gAlignSlot.scrollBar2 : gAlignSlot.scrollBar);
  if (bar) SetControlValue(bar, relative ? GetControlValue(bar) + value : value);
  gRedrawFlags |= kRedrawAlign;
}

void ScrollText(int slot, char key) {
  const TextWindowData& d = gTextWindowData[slot];
  const int64_t page = gTextWindows[slot].visibleCount;
  switch (key) {
    case kHomeKey: ScrollTextWindow(slot, -int64_t(d.firstLine)); break;
    case kEndKey: ScrollTextWindow(slot, int64_t(d.maxFirstLine) - d.firstLine); break;
    case kPageUpKey: ScrollTextWindow(slot, -page); break;
    default: ScrollTextWindow(slot, page); break;
  }
}

void ScrollPanel(int value, bool relative) {
  if (gControlPanelSlot.window) SetPanelScrollValue(relative ? PanelScrollValue() + value : value);
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawPanelRows;
}

// Over any window but Align and the text windows, including the 3D view, these keys scroll the
// Control Panel.
void ScrollKey(const Key& k) {
  const bool home = k.c == kHomeKey, end = k.c == kEndKey, up = k.c == kPageUpKey;
  if (k.over == Over::kAlign) {
    const int page = gAlignSlot.visibleCount;
    if (home) ScrollAlign(0, false);
    else if (end) ScrollAlign(32767, false);
    else ScrollAlign(up ? -page : page, true);
  } else if (k.over == Over::kText) {
    ScrollText(k.textSlot, k.c);
  } else {
    const int page = gControlPanelSlot.visibleCount;
    if (home) ScrollPanel(0, false);
    else if (end) ScrollPanel(32767, false);
    else ScrollPanel(up ? -page : page, true);
  }
}

// sign is 1 for Up and -1 for Down. It is negated for result lists because line numbers grow
// downwards while levels grow upwards.
bool ArrowUpDown(const Key& k, int sign) {
  if ((k.over == Over::kDisplay || k.over == Over::kEdmInfo) && CurrentMapHoldsGrid()) {
    StepContourLevels(k, sign);
    return true;
  }
  if (k.over == Over::kText && IsResultList(k.textSlot)) {
    StepMarkedLine(k, -sign);
    return true;
  }
  return false;
}

// The order of the rules is part of the behaviour. The Align rules come before the general ones,
// so a capital or Space there edits gaps, while a lower-case letter still chooses a chain in any
// window.
void Dispatch(const Key& k) {
  const char c = k.c;
  const bool align = k.over == Over::kAlign;
  if (align && (c == '-' || c == '+')) {
    MarkSelectionIgnored(gCurrentLayer, c == '-');
    return;
  }
  // With a mutation already active this rule is skipped, and the star reaches the switch below,
  // where it steps the rotamer.
  if (align && c == '*' && !gMutationActive) {
    gAlignMutateArmed = 1;
    return;
  }
  if (c == kTabKey) {
    TabKey(k);
    return;
  }
  if (c == kBackspaceKey && align) {
    GapKey(k, -1);
    return;
  }
  // Over the remaining windows, or with no layer, Delete matches no later rule and does nothing.
  if (c == kDeleteKey && AnyLayer()) {
    if (k.over == Over::kDisplay || k.over == Over::kPanel || align || k.over == Over::kLayerInfo) {
      DeleteKey(k);
      return;
    }
    if (k.over == Over::kEdmInfo) {
      if (gCurrentMap >= 0 && gCurrentMap < kMapSlotCount) CloseMapSlot(gCurrentMap);
      gRedrawFlags |= kRedrawDisplay | kRedrawMapInfo;
      return;
    }
  }
  // Ends the pick tool alone, so when an edit is also pending a second Escape is needed to settle
  // it.
  if (c == kEscapeKey && gPickTool != kNoPickTool) {
    EndPickTool();
    return;
  }
  // A mutation or torsion edit outlives its pick: Escape ends it as its
  // button does, asking whether to keep it.
  if (c == kEscapeKey && (gMutationActive || gTorsionActive)) {
    SettlePendingEdits();
    gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
    return;
  }
  if (c >= 'a' && c <= 'z') {
    ChainKey(c);
    return;
  }
  if ((c >= 'A' && c <= 'Z') || c == ' ') {
    if (align) GapKey(k, 1);
    else ChainKey(c);
    return;
  }
  if (c >= '0' && c <= '9') {
    DigitKey(c);
    return;
  }
  switch (c) {
    case kReturnKey: ShowSelection(k); return;
    case kEnterKey: ToggleSelection(k); return;
    case kHelpKey:
    case '=': HideUnmatched(); return;
    case '<':
    case '>': ToggleRockAndRoll(); return;
    case '*':
      if (gMutationActive) StepRotamer(k.shift ? -1 : 1);
      return;
    case kLeftKey: StepResidue(k, -1); return;
    case kRightKey: StepResidue(k, 1); return;
    case kUpKey: ArrowUpDown(k, 1); return;
    case kDownKey: ArrowUpDown(k, -1); return;
    case kHomeKey:
    case kEndKey:
    case kPageUpKey:
    case kPageDownKey: ScrollKey(k); return;
    default: return;
  }
}

}  // namespace

// Answers without acting, so it has to be kept in step with TabKey, StepResidue and ArrowUpDown.
// Up and Down count only while the current map holds a grid, the same test ArrowUpDown makes.
bool KeyActsInTheView(char character, bool shift, bool control) {
  switch (character) {
    case kTabKey: return !shift && !control;  // with either, Tab acts alike over every window
    case kLeftKey:
    case kRightKey: return true;
    case kUpKey:
    case kDownKey: return CurrentMapHoldsGrid();
    default: return false;
  }
}

void HandleKeyDown(WindowPtr window, char character, bool shift, bool control, bool option) {
  if (!gToolbarSlot.window || !gDisplayWindowSlot.window) return;
  if (gRockAndRollOn && AnyLayer()) gRockAndRollOn = 0;
  // The offset changes in addition to the key's normal action; the key still goes on to Dispatch.
  if (gStereoOn && gStereoMode == 1 && (character == kUpKey || character == kDownKey)) {
    gStereoVerticalOffset += character == kUpKey ? 1 : -1;
    gRedrawFlags |= kRedrawDisplay;
  }
  Key k;
  // Settled before Dispatch runs, so the window's name for the check afterwards does not depend on
  // the window still being open.
  k.over = WindowKind(window, k.textSlot);
  k.c = character;
  k.shift = shift;
  k.control = control;
  k.option = option;
  // A key is a user action like a menu command (a gap key threads the
  // model, Delete removes residues).
  NoteBeforeUserAction();
  Dispatch(k);
  CheckAfterUserAction("a key in " + KindName(k.over));
}

