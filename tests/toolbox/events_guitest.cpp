// X input to event records: keys and buttons with every modifier the program
// reads, the characters of the keys without a printing character, the key
// codes GetKeys shares, and auto-repeat.
// gtest first: the X headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "support/gui_support.h"
#include "toolbox/x_events.h"

namespace {

class EventConversion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartKitForTests()); }

  XEvent Key(int type, KeySym sym, unsigned state) {
    XEvent xe{};
    xe.xkey.type = type;
    xe.xkey.display = GetLatitudeDisplay();
    xe.xkey.keycode = XKeysymToKeycode(GetLatitudeDisplay(), sym);
    xe.xkey.state = state;
    xe.xkey.x_root = 300;
    xe.xkey.y_root = 200;
    return xe;
  }
};

TEST_F(EventConversion, KeysWithModifiers) {
  struct Case {
    KeySym sym;
    unsigned state;
    int what;
    int ch;
    int keyCode;
    uint16_t modifiers;
  } cases[] = {
      {XK_a, 0, keyDown, 'a', 0, btnState},
      {XK_a, ShiftMask, keyDown, 'A', 0, shiftKey | btnState},
      // Alt is the command key on keys; the character stays unshifted.
      {XK_w, Mod1Mask, keyDown, 'w', 13, cmdKey | btnState},
      {XK_o, Mod1Mask | ShiftMask, keyDown, 'O', 31, cmdKey | shiftKey | btnState},
      // Super is the option key on keys.
      {XK_x, Mod4Mask, keyDown, 'x', 7, optionKey | btnState},
      // Control gives control characters, as on the classic keyboard.
      {XK_a, ControlMask, keyDown, 0x01, 0, controlKey | btnState},
      {XK_Tab, ControlMask, keyDown, kTabChar, 48, controlKey | btnState},
      {XK_Tab, ShiftMask, keyDown, kTabChar, 48, shiftKey | btnState},
      {XK_Return, 0, keyDown, kReturnChar, 36, btnState},
      {XK_KP_Enter, 0, keyDown, kEnterChar, 76, btnState},
      {XK_Escape, 0, keyDown, kEscapeChar, 53, btnState},
      {XK_BackSpace, 0, keyDown, kBackspaceChar, 51, btnState},
      {XK_Delete, 0, keyDown, kDeleteChar, 117, btnState},
      {XK_Left, 0, keyDown, kLeftArrowChar, 123, btnState},
      {XK_Right, 0, keyDown, kRightArrowChar, 124, btnState},
      {XK_Up, 0, keyDown, kUpArrowChar, 126, btnState},
      {XK_Down, 0, keyDown, kDownArrowChar, 125, btnState},
      {XK_Home, 0, keyDown, kHomeChar, 115, btnState},
      {XK_End, 0, keyDown, kEndChar, 119, btnState},
      {XK_Page_Up, 0, keyDown, kPageUpChar, 116, btnState},
      {XK_Page_Down, 0, keyDown, kPageDownChar, 121, btnState},
      // Digits carry the codes the torsion keys are read by (9, 0, 1-5).
      {XK_9, 0, keyDown, '9', 25, btnState},
      {XK_0, 0, keyDown, '0', 29, btnState},
      {XK_5, 0, keyDown, '5', 23, btnState},
      {XK_minus, Mod1Mask, keyDown, '-', 27, cmdKey | btnState},
      {XK_a, Button1Mask, keyDown, 'a', 0, 0},  // typed with the button held
      {XK_Caps_Lock, LockMask, keyDown, -1, 0, 0},  // no character: no event
      {XK_Shift_L, 0, keyDown, -1, 0, 0},
  };
  for (const Case& c : cases) {
    XEvent xe = Key(KeyPress, c.sym, c.state);
    EventRecord e;
    bool converted = ConvertXInputEvent(&xe, &e);
    if (c.ch < 0) {
      EXPECT_FALSE(converted) << XKeysymToString(c.sym);
      continue;
    }
    ASSERT_TRUE(converted) << XKeysymToString(c.sym);
    EXPECT_EQ(e.what, c.what) << XKeysymToString(c.sym);
    EXPECT_EQ(e.message & charCodeMask, static_cast<uint32_t>(c.ch)) << XKeysymToString(c.sym);
    EXPECT_EQ((e.message & keyCodeMask) >> 8, static_cast<uint32_t>(c.keyCode)) << XKeysymToString(c.sym);
    EXPECT_EQ(e.modifiers, c.modifiers) << XKeysymToString(c.sym) << " state " << c.state;
    EXPECT_EQ(e.where.h, 300);
    EXPECT_EQ(e.where.v, 200);
  }
  XEvent up = Key(KeyRelease, XK_b, 0);
  EventRecord e;
  ASSERT_TRUE(ConvertXInputEvent(&up, &e));
  EXPECT_EQ(e.what, keyUp);
  EXPECT_EQ(e.message & charCodeMask, 'b');
}

TEST_F(EventConversion, ButtonsWithModifiers) {
  struct Case {
    int type;
    unsigned button;
    unsigned state;
    bool converted;
    int what;
    uint16_t modifiers;
  } cases[] = {
      {ButtonPress, Button1, 0, true, mouseDown, 0},
      {ButtonPress, Button1, ShiftMask, true, mouseDown, shiftKey},
      // Alt is the option key on clicks (as in the 3D view's drags).
      {ButtonPress, Button1, Mod1Mask, true, mouseDown, optionKey},
      {ButtonPress, Button1, Mod4Mask, true, mouseDown, cmdKey},
      {ButtonPress, Button1, ControlMask | Mod1Mask, true, mouseDown, controlKey | optionKey},
      {ButtonPress, Button3, 0, true, mouseDown, 0},
      {ButtonRelease, Button1, Button1Mask, true, mouseUp, btnState},
      {ButtonRelease, Button1, Button1Mask | ShiftMask, true, mouseUp, btnState | shiftKey},
      {ButtonPress, Button4, 0, false, 0, 0},  // the wheel is no click
  };
  for (const Case& c : cases) {
    XEvent xe{};
    xe.xbutton.type = c.type;
    xe.xbutton.button = c.button;
    xe.xbutton.state = c.state;
    xe.xbutton.x_root = 17;
    xe.xbutton.y_root = 42;
    EventRecord e;
    ASSERT_EQ(ConvertXInputEvent(&xe, &e), c.converted) << c.button;
    if (!c.converted) continue;
    EXPECT_EQ(e.what, c.what);
    EXPECT_EQ(e.modifiers, c.modifiers) << "state " << c.state;
    EXPECT_EQ(e.where.h, 17);
    EXPECT_EQ(e.where.v, 42);
  }
}

TEST(EventQueue, MasksFlushAndTicks) {
  ASSERT_TRUE(StartKitForTests());
  ScriptResetEvents();
  PostEvent(keyDown, 'a');
  PostEvent(mouseDown, 0);
  PostEvent(keyDown, 'b');
  EventRecord e;
  ASSERT_TRUE(EventAvail(mDownMask, &e));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(ScriptQueuedEventCount(), 3);  // EventAvail leaves it
  ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
  EXPECT_EQ(e.message, 'a');
  FlushEvents(keyDownMask, 0);
  ASSERT_TRUE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_FALSE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, nullEvent);
  // Key-ups are not reported unless asked for.
  PostEvent(keyUp, 'c');
  EXPECT_FALSE(GetNextEvent(everyEvent, &e));
  SetEventMask(everyEvent);
  EXPECT_TRUE(GetNextEvent(everyEvent, &e));
  SetEventMask(everyEvent & ~keyUpMask);
  // WaitNextEvent waits about the ticks asked for, then gives a null event.
  uint32_t t0 = TickCount();
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 6));
  EXPECT_GE(TickCount() - t0, 5u);
  EXPECT_LE(TickCount() - t0, 30u);
}

TEST(EventQueue, HeldKeysAndScriptedMouse) {
  ASSERT_TRUE(StartKitForTests());
  Point p;
  SetPt(&p, 50, 60);
  ScriptSetMouse(p, true);
  ScriptSetKeysDown({25, 55});  // "9" and the command key
  KeyMap keys;
  GetKeys(&keys);
  // Read as the torsion handler does: the first word, big-endian.
  EXPECT_EQ(keys.Word(0) & 0x2, 0x2u);
  EXPECT_TRUE(keys.IsDown(55));
  EXPECT_TRUE(Button());
  EXPECT_TRUE(StillDown());
  PostEvent(mouseUp, 0);
  EXPECT_FALSE(StillDown());
  EXPECT_FALSE(WaitMouseUp());  // takes the mouse-up
  EXPECT_EQ(ScriptQueuedEventCount(), 0);
  EventRecord e;
  GetNextEvent(everyEvent, &e);
  EXPECT_EQ(e.modifiers & (cmdKey | btnState), cmdKey);
  ScriptSetKeysDown({});
  ScriptReleaseMouse();
}

}  // namespace
