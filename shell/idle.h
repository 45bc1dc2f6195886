// The idle service: before every event it applies a pending change of the
// current layer, redraws what the dirty-flag word (gRedrawFlags,
// model/state.h) asks for in a fixed order, performs the type-ahead jump to
// a residue typed on the keyboard and advances the rock-and-roll animation.
// Handlers never redraw themselves: they OR bits into the word.
#pragma once

#include <cstdint>
#include <string>

struct WindowSlot;

// The order in which the bits are serviced.
constexpr int kIdleOrderCount = 14;
extern const uint32_t kIdleOrder[kIdleOrderCount];

// The routine that redraws what one bit asks for; the windows install
// theirs (null: nothing to draw, as when the window does not exist). At
// start the 3D view, the toolbar, the prompt line and the menu state have
// theirs.
using RedrawService = void (*)();
void SetRedrawService(uint32_t bit, RedrawService service);
RedrawService GetRedrawService(uint32_t bit);

// Type-ahead: digits typed over the control panel, their tick, and the
// chain letter typed before them (gTypeAheadChain, model/state.h).
constexpr int kTypeAheadCapacity = 16;
extern std::string gTypeAheadDigits;
extern uint32_t gTypeAheadTick;
// Rock and roll: tick of the next step.
extern uint32_t gRockDeadline;

// The idle service (see above). The dirty word is taken and cleared before
// any redraw, so bits that a redraw or anything it sets off asks for wait
// for the next pass instead of being lost.
void ServiceIdle();

// The redraws a dialog, alert, file box or progress box lets through while
// it is up: the windows draw what the word asks for, the 3D view from the
// model as it stands. The menu state waits for the box to close, and while
// a file is being read so do the windows that would show its layers (the
// Control Panel and the plot when the current layer is one of them, the
// Align window always); their bits stay set.
void ServeRedrawsWhileModal();
// Whether a window of this slot may be drawn now, by the rule above.
bool SlotDrawableWhileModal(const WindowSlot* slot);

// Bring a residue into view in the Align window (its column centred) and a
// row into view in the Control Panel, when those windows are open.
void ScrollAlignToGroup(int layer, int group);
void ScrollControlPanelToGroup(int row);

// Makes layer current: the display window's title, the Views menu and the
// layer windows follow. row is -1 or a group to scroll the Control Panel to.
// Nothing when no layer is loaded or the layer is current already; a layer
// above the last is taken as the last.
void SetCurrentLayer(int layer, int row);
