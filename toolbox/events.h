// Event Manager: one queue of event records in the manner of the Toolbox,
// filled from X by WaitNextEvent, which pumps the Xt application context (so
// widgets of other subsystems, such as the 3D display window, get their
// callbacks inside the wait) and converts the X input of the layer's windows.
//
// Ticks are 60 per second from the start of the layer. Points are global,
// vertical first. The character of a key event is in the low byte of the
// message, the key's code (the classic keyboard's virtual key code, the same
// code GetKeys reports) in the next byte.
//
// The command key. The 3D display window's key bindings make Alt the command
// key (Alt+W closes, Alt+O opens), so the layer does the same for every
// window: on a key event, Alt (X Mod1) is the command key. Mouse clicks take
// the display window's other convention, where Alt held during a drag is the
// option key: on a button event (a click, or a menu choice made with the
// mouse) Alt is the option key. The Super key (Mod4) takes the remaining
// role in each case: option on keys, command on clicks. Shift and Control
// are themselves; Caps Lock is alphaLock.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct EventRecord {
  int16_t what = 0;
  uintptr_t message = 0;  // holds a WindowPtr in update and activate events
  uint32_t when = 0;
  Point where;
  uint16_t modifiers = 0;
};

// Event kinds.
constexpr int16_t nullEvent = 0;
constexpr int16_t mouseDown = 1;
constexpr int16_t mouseUp = 2;
constexpr int16_t keyDown = 3;
constexpr int16_t keyUp = 4;
constexpr int16_t autoKey = 5;
constexpr int16_t updateEvt = 6;
constexpr int16_t diskEvt = 7;
constexpr int16_t activateEvt = 8;
constexpr int16_t osEvt = 15;
constexpr int16_t kHighLevelEvent = 23;

// Masks: bit n stands for event kind n.
constexpr uint16_t mDownMask = 1 << mouseDown;
constexpr uint16_t mUpMask = 1 << mouseUp;
constexpr uint16_t keyDownMask = 1 << keyDown;
constexpr uint16_t keyUpMask = 1 << keyUp;
constexpr uint16_t autoKeyMask = 1 << autoKey;
constexpr uint16_t updateMask = 1 << updateEvt;
constexpr uint16_t diskMask = 1 << diskEvt;
constexpr uint16_t activMask = 1 << activateEvt;
constexpr uint16_t osMask = 1 << osEvt;
constexpr uint16_t highLevelEventMask = 0x0400;  // kind 23 has this bit of its own
constexpr uint16_t everyEvent = 0xFFFF;

// Modifier bits.
constexpr uint16_t activeFlag = 0x0001;  // activate (set) or deactivate
constexpr uint16_t btnState = 0x0080;    // set while the mouse button is UP
constexpr uint16_t cmdKey = 0x0100;
constexpr uint16_t shiftKey = 0x0200;
constexpr uint16_t alphaLock = 0x0400;
constexpr uint16_t optionKey = 0x0800;
constexpr uint16_t controlKey = 0x1000;

constexpr uint32_t charCodeMask = 0x000000FF;
constexpr uint32_t keyCodeMask = 0x0000FF00;

// Character codes of the keys that have no printing character.
constexpr uint8_t kHomeChar = 0x01, kEnterChar = 0x03, kEndChar = 0x04, kHelpChar = 0x05,
                  kBackspaceChar = 0x08, kTabChar = 0x09, kPageUpChar = 0x0B,
                  kPageDownChar = 0x0C, kReturnChar = 0x0D, kFunctionKeyChar = 0x10,
                  kEscapeChar = 0x1B, kLeftArrowChar = 0x1C, kRightArrowChar = 0x1D,
                  kUpArrowChar = 0x1E, kDownArrowChar = 0x1F, kDeleteChar = 0x7F;

// The character code of an X key event: the codes above for keys without a
// printing character, else the character typed; -1 for none (a modifier
// key alone). keysym, when given, gets the key's symbol.
union _XEvent;
int KeyEventCharacter(union _XEvent* event, unsigned long* keysym = nullptr);

// Waits at most sleepTicks for an event of the mask; false with a null event
// when none came. Pending update and activate events count as events.
bool WaitNextEvent(uint16_t mask, EventRecord* event, uint32_t sleepTicks, const void* mouseRgn = nullptr);
// Does not wait; pumps what X has already delivered.
bool GetNextEvent(uint16_t mask, EventRecord* event);
// As GetNextEvent but leaves the event in the queue.
bool EventAvail(uint16_t mask, EventRecord* event);
// Removes queued events of whichMask up to the first of stopMask.
void FlushEvents(uint16_t whichMask, uint16_t stopMask);
// Puts an event at the end of the queue (where and modifiers from now).
OSErr PostEvent(int16_t what, uint32_t message);
// Key-up events are not reported unless the mask says so (as at start).
void SetEventMask(uint16_t mask);
// A task run on every pass over the X events, inside modal loops and
// progress boxes too (the program's hand-over poll). It must not show
// windows or wait; null for none.
void SetEventPassTask(void (*task)());

uint32_t TickCount();
void Delay(uint32_t ticks, uint32_t* finalTicks);
uint32_t GetDblTime();    // double-click interval in ticks
uint32_t GetCaretTime();  // caret blink interval in ticks
void SysBeep(int duration);

// The held keys, one bit per virtual key code: byte code / 8, bit code % 8.
struct KeyMap {
  uint8_t bytes[16] = {};
  bool IsDown(int keyCode) const { return keyCode >= 0 && keyCode < 128 && (bytes[keyCode >> 3] >> (keyCode & 7)) & 1; }
  // Word i of the map read as a big-endian 32-bit number.
  uint32_t Word(int i) const {
    return (uint32_t(bytes[4 * i]) << 24) | (uint32_t(bytes[4 * i + 1]) << 16) |
           (uint32_t(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
  }
};
void GetKeys(KeyMap* keys);

bool Button();       // the mouse button is down now
bool StillDown();    // down, and no mouse-up waits in the queue
bool WaitMouseUp();  // as StillDown, and removes that mouse-up when there is one
// Takes the first press of a button on window w that waits in the queue off
// it, with the release that follows it; false when none waits. Work that
// polls Button() between long steps sees a click made between two polls
// only this way.
bool TakeQueuedClick(WindowPtr w);
void GetMouse(Point* local);  // in the current port's local coordinates
// Moves the pointer to a global point (a scripted mouse moves with it).
void MovePointerTo(Point global);
