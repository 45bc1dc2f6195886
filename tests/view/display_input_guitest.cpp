// Input of the display window under Xvfb: X events sent to the drawing
// area go through its translation table to the actions, which drive the
// drags and route keys to the shell's handlers: a drag of N pixels turns the
// view N degrees, Shift-drag moves the slab and the mode comes back, the
// middle and right buttons translate and zoom, a click while a pick tool
// runs goes to the pick dispatcher and records no view change, Alt+W is a
// menu shortcut, Ctrl+key and plain keys go to the key handler, and input
// while busy has no effect. Also the expose coalescing, the mutation
// pop-up and the move away from the screen's bottom edge.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "model/frames.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/dialogs.h"
#include "view/display_input.h"
#include "view/display_window.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/view_hooks.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct KeyCall {
  char character;
  int modifiers, shift, control;
  bool menu;
};
std::vector<KeyCall> gKeys;
int gPicks = 0;

class DisplayInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    gViewHooks.DoMenuKey = [](char c, int m) { gKeys.push_back({c, m, 0, 0, true}); };
    gViewHooks.HandleKeyDown = [](char c, int s, int ctl, int) { gKeys.push_back({c, 0, s, ctl, false}); };
    gViewHooks.DispatchPick = [](int, int, int, int, int, int) { ++gPicks; };
    gKeys.clear();
    gPicks = 0;
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
    layer_ = AddUbiquitin(1, 10);
  }
  void TearDown() override {
    gPickStep = 999;
    gViewHooks = ViewHooks{};
    CloseDisplayForTest();
  }

  int layer_ = -1;

  Display* Dpy() { return DisplayConnection(); }
  Window Area() { return XtWindow(gDisplayArea); }

  void SendButton(int type, unsigned button, int x, int y, unsigned state) {
    SendDisplayButton(type, button, x, y, state);
  }
  void SendMotion(int x, int y, unsigned state) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = Dpy();
    e.xmotion.window = Area();
    e.xmotion.root = DefaultRootWindow(Dpy());
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    XSendEvent(Dpy(), Area(), False, ButtonMotionMask, &e);
  }
  // Press at (x0, y0), move in steps to (x1, y1), release; then let Xt run
  // the actions.
  void DragWith(unsigned button, unsigned state, int x0, int y0, int x1, int y1) {
    const unsigned held = state | (Button1Mask << (button - 1));
    SendButton(ButtonPress, button, x0, y0, state);
    for (int i = 1; i <= 4; ++i) SendMotion(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, held);
    SendButton(ButtonRelease, button, x1, y1, held);
    XFlush(Dpy());
    PumpDisplay(80);
  }
  void SendKey(KeySym sym, unsigned state) {
    SendDisplayKeyStroke(sym, state);
    XFlush(Dpy());
    PumpDisplay(40);
  }
};

double TurnAboutY(const ReferenceFrame& before, const ReferenceFrame& after) {
  // The model direction that was view x, seen in the new view.
  const Point3 d = MapPointFromFrame({1, 0, 0}, before) - MapPointFromFrame({0, 0, 0}, before);
  const Point3 v = MapVectorToFrame(d, after);
  return std::atan2(-v.z, v.x) * 180 / kPi;
}

TEST_F(DisplayInput, DragOfNPixelsTurnsTheViewNDegrees) {
  const ReferenceFrame before = gViewFrame;
  DragWith(Button1, 0, 100, 100, 140, 100);
  EXPECT_NEAR(std::fabs(TurnAboutY(before, gViewFrame)), 40.0, 1e-6);
  EXPECT_EQ(gUndoKind, 2);
  EXPECT_EQ(gInMotion, 0);
  EXPECT_EQ(gMotionHandler, RotateDrag);
}

TEST_F(DisplayInput, ButtonsAndShiftChooseTheDragForOneDragOnly) {
  gSlabDepth = 5;
  gSlabCenter = 0;
  DragWith(Button1, ShiftMask, 100, 100, 100, 130);  // slab: 0.1 A per pixel down
  EXPECT_NEAR(gSlabCenter, 3.0, 1e-9);
  EXPECT_EQ(gMotionHandler, RotateDrag);

  const double zoom = gZoom;
  DragWith(Button3, 0, 100, 100, 100, 110);  // zoom in by about 10 %
  EXPECT_NEAR(gZoom / zoom, 1.1, 0.02);
  EXPECT_EQ(gUndoKind, 3);

  const double tx = gViewFrame.m[4][0];
  DragWith(Button2, 0, 100, 100, 120, 100);
  EXPECT_GT(gViewFrame.m[4][0], tx);
  EXPECT_EQ(gUndoKind, 1);
  EXPECT_EQ(gMotionHandler, RotateDrag);
}

// Buttons pressed and released in any order: the mode chosen before the
// first press is back after the last release, so the next plain left drag
// does what it did before.
TEST_F(DisplayInput, NoButtonOrderLeavesTheMouseInAnotherMode) {
  constexpr unsigned kB1 = Button1Mask, kB2 = Button2Mask, kB3 = Button3Mask;
  struct Step {
    int type;  // ButtonPress or ButtonRelease
    unsigned button, state;  // the state as X gives it: the buttons down before the event
  };
  struct Case {
    const char* what;
    DragHandler mode;  // chosen by the toolbar before
    std::vector<Step> steps;
  } cases[] = {
      {"left alone", RotateDrag, {{ButtonPress, Button1, 0}, {ButtonRelease, Button1, kB1}}},
      {"right, left, left up, right up", RotateDrag,
       {{ButtonPress, Button3, 0}, {ButtonPress, Button1, kB3}, {ButtonRelease, Button1, kB1 | kB3},
        {ButtonRelease, Button3, kB3}}},
      {"right, left, right up, left up", RotateDrag,
       {{ButtonPress, Button3, 0}, {ButtonPress, Button1, kB3}, {ButtonRelease, Button3, kB1 | kB3},
        {ButtonRelease, Button1, kB1}}},
      {"middle, left, releases", RotateDrag,
       {{ButtonPress, Button2, 0}, {ButtonPress, Button1, kB2}, {ButtonRelease, Button1, kB1 | kB2},
        {ButtonRelease, Button2, kB2}}},
      {"all three", RotateDrag,
       {{ButtonPress, Button1, 0}, {ButtonPress, Button2, kB1}, {ButtonPress, Button3, kB1 | kB2},
        {ButtonRelease, Button2, kB1 | kB2 | kB3}, {ButtonRelease, Button1, kB1 | kB3},
        {ButtonRelease, Button3, kB3}}},
      {"the toolbar's translation survives right and left", TranslateDrag,
       {{ButtonPress, Button3, 0}, {ButtonPress, Button1, kB3}, {ButtonRelease, Button1, kB1 | kB3},
        {ButtonRelease, Button3, kB3}}},
      {"a right drag whose release was lost", RotateDrag, {{ButtonPress, Button3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gMotionHandler = c.mode;
    for (const Step& step : c.steps) SendButton(step.type, step.button, 100, 100, step.state);
    XFlush(Dpy());
    PumpDisplay(60);
    const ReferenceFrame before = gViewFrame;
    const double zoom = gZoom;
    DragWith(Button1, 0, 100, 100, 140, 100);  // a plain left drag
    EXPECT_EQ(gMotionHandler, c.mode);
    EXPECT_EQ(gZoom, zoom);
    if (c.mode == RotateDrag) EXPECT_NEAR(std::fabs(TurnAboutY(before, gViewFrame)), 40.0, 1e-6);
    else EXPECT_GT(gViewFrame.m[4][0], before.m[4][0]);
    EXPECT_EQ(gInMotion, 0);
  }
  gMotionHandler = RotateDrag;
}

TEST_F(DisplayInput, PickToolTakesTheClickAndNoViewChangeIsRecorded) {
  gPickStep = 0;
  gUndoKind = 0;
  const ReferenceFrame before = gViewFrame;
  DragWith(Button1, 0, 50, 50, 90, 50);
  EXPECT_EQ(gPicks, 1);
  EXPECT_EQ(std::memcmp(&before, &gViewFrame, sizeof before), 0);
  EXPECT_EQ(gUndoKind, 0);
}

TEST_F(DisplayInput, InputWhileBusyHasNoEffectAndLeavesNoModifiers) {
  const ReferenceFrame before = gViewFrame;
  gDrawingBusy = 1;
  DragWith(Button1, 0, 100, 100, 160, 100);
  SendKey(XK_w, Mod1Mask);
  gDrawingBusy = 0;
  EXPECT_EQ(std::memcmp(&before, &gViewFrame, sizeof before), 0);
  EXPECT_TRUE(gKeys.empty());
  // The modifiers of a key hold only while it is handled.
  EXPECT_EQ(gKeyModifiers, 0);
}

// A release whose press the view never saw (the Return that closed a
// dialog over the view) does nothing; nor does a key whose press came
// before a modal box came up. A Shift released over the view leaves no
// Shift for later commands.
TEST_F(DisplayInput, OnlyKeysPressedAndReleasedInTheViewAct) {
  Display* d = Dpy();
  auto send = [&](int type, KeySym sym, unsigned state) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = d;
    e.xkey.window = Area();
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.state = state;
    e.xkey.keycode = XKeysymToKeycode(d, sym);
    e.xkey.same_screen = True;
    XSendEvent(d, Area(), False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(d);
    PumpDisplay(40);
  };
  send(KeyRelease, XK_Return, 0);
  EXPECT_TRUE(gKeys.empty()) << "a release alone";

  send(KeyPress, XK_Shift_L, 0);
  send(KeyRelease, XK_Shift_L, ShiftMask);
  EXPECT_TRUE(gKeys.empty());
  EXPECT_EQ(gKeyModifiers, 0) << "Shift released over the view";

  send(KeyPress, XK_Return, 0);
  NoteModalBoxOpened();  // a box came up and took the key's release
  send(KeyRelease, XK_Return, 0);
  EXPECT_TRUE(gKeys.empty()) << "a press from before a box came up";

  send(KeyPress, XK_Return, 0);
  send(KeyRelease, XK_Return, 0);
  ASSERT_EQ(gKeys.size(), 1u);
  EXPECT_EQ(gKeys[0].character, '\r');
  send(KeyRelease, XK_Return, 0);
  EXPECT_EQ(gKeys.size(), 1u) << "one press, one action";
}

// A press whose release never reaches the view: taken by a dialog that a
// pick opened, or by a pop-up's grab. The next redraw of the program (no
// button held on the server) or the release seen after a box came up ends
// it, and the view is no longer drawn in motion.
TEST_F(DisplayInput, ADragWhoseReleaseWentElsewhereEnds) {
  struct Case {
    const char* what;
    int pickStep;
    bool boxCameUp;
    bool releaseArrives;
  } cases[] = {
      {"drag, release lost, program redraws", 999, false, false},
      {"pick opened a box, release after it", 0, true, true},
      {"pick opened a box, release lost", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gPickStep = c.pickStep;
    gMotionHandler = RotateDrag;
    SendButton(ButtonPress, Button3, 100, 100, 0);
    XFlush(Dpy());
    PumpDisplay(40);
    EXPECT_EQ(gInMotion, 1);
    if (c.boxCameUp) NoteModalBoxOpened();
    if (c.releaseArrives) {
      const ReferenceFrame before = gViewFrame;
      SendButton(ButtonRelease, Button3, 100, 140, Button3Mask);
      XFlush(Dpy());
      PumpDisplay(40);
      EXPECT_EQ(std::memcmp(&before, &gViewFrame, sizeof before), 0);
    } else {
      RedrawDisplayWindow();
    }
    EXPECT_EQ(gInMotion, 0);
    EXPECT_EQ(gMotionHandler, RotateDrag);
  }
  gPickStep = 999;
}

TEST_F(DisplayInput, KeysGoToTheMenusOrTheKeyHandler) {
  SendKey(XK_w, Mod1Mask);              // Alt+W: Command-W
  SendKey(XK_a, ControlMask);           // Ctrl+A
  SendKey(XK_r, ShiftMask);             // Shift+R
  SendKey(XK_minus, 0);                 // a plain key
  SendKey(XK_Shift_L, 0);               // no character: ignored
  ASSERT_EQ(gKeys.size(), 4u);
  EXPECT_TRUE(gKeys[0].menu);
  EXPECT_EQ(gKeys[0].character, 'w');
  EXPECT_EQ(gKeys[0].modifiers, kCommandModifier);
  EXPECT_FALSE(gKeys[1].menu);
  EXPECT_EQ(gKeys[1].control, 1);
  EXPECT_EQ(gKeys[2].character, 'R');
  EXPECT_EQ(gKeys[2].shift, 1);
  EXPECT_EQ(gKeys[3].character, '-');
  EXPECT_EQ(gKeys[3].shift + gKeys[3].control, 0);
}

TEST_F(DisplayInput, SeveralQueuedExposesGiveOneRedraw) {
  PumpDisplay(50);
  gGroupsEmitted = 0;
  for (int i = 0; i < 3; ++i) {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = Dpy();
    e.xexpose.window = Area();
    e.xexpose.width = 10;
    e.xexpose.height = 10;
    XSendEvent(Dpy(), Area(), False, ExposureMask, &e);
  }
  XSync(Dpy(), False);  // all three queued before Xt sees the first
  PumpDisplay(80);
  EXPECT_EQ(gGroupsEmitted, 10);  // one frame of the ten groups
}

TEST_F(DisplayInput, MutationPopUpChoosesAResidue) {
  int x = 0, y = 0;
  MutationMenuPosition(5, 10, x, y);  // near the corner: never negative
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  gStereoOn = 1;
  gStereoMode = 1;
  MutationMenuPosition(200, 200, x, y);
  EXPECT_EQ(x, 180);
  EXPECT_EQ(y, 16);
  gStereoOn = 0;

  // The Mutate tool on Leu 8 of ubiquitin opens the pop-up; the building
  // library reads the pop-up's choice when it closes (both connected as
  // the program connects them).
  const BuildHooks kept = gBuildHooks;
  gBuildHooks.ShowMutationMenu = ShowMutationMenu;
  gBuildHooks.ChosenMutationCode = [] { return gMutationNewCode; };
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  const int group = 7;
  ASSERT_EQ(gLayer[layer_].groups[group]->code, 'L');
  PickMutateGroup(1, -1);
  gBuildPicks[0] = {layer_, group, 1};
  PickMutateGroup(1, -1);
  ASSERT_NE(gMutationShell, nullptr);
  PumpDisplay(40);
  // The pop-up is as tall as its twenty buttons: the last one (VAL) lies
  // wholly inside it, and the whole pop-up on the screen.
  Widget val = XtNameToWidget(gMutationShell, "*VAL");
  ASSERT_NE(val, nullptr);
  Position valX = 0, valY = 0, shellX = 0, shellY = 0;
  Dimension valH = 0, shellW = 0, shellH = 0;
  XtTranslateCoords(val, 0, 0, &valX, &valY);
  XtTranslateCoords(gMutationShell, 0, 0, &shellX, &shellY);
  XtVaGetValues(val, XmNheight, &valH, nullptr);
  XtVaGetValues(gMutationShell, XmNwidth, &shellW, XmNheight, &shellH, nullptr);
  EXPECT_GT(valH, 0);
  EXPECT_LE(valY + valH, shellY + shellH) << "VAL is cut off";
  EXPECT_GE(shellX, 0);
  EXPECT_GE(shellY, 0);
  EXPECT_LE(shellX + shellW, DisplayWidth(Dpy(), DefaultScreen(Dpy())));
  EXPECT_LE(shellY + shellH, DisplayHeight(Dpy(), DefaultScreen(Dpy())));
  Widget trp = XtNameToWidget(gMutationShell, "*TRP");
  ASSERT_NE(trp, nullptr);
  XtCallCallbacks(trp, XmNactivateCallback, nullptr);
  EXPECT_EQ(gMutationNewCode, 'W');
  EXPECT_EQ(gMutationShell, nullptr);
  // The residue is now a tryptophan with its side chain placed, waiting
  // for Accept or Discard; the pop-up no longer holds the drawing.
  const GroupRecord& g = *gLayer[layer_].groups[group];
  EXPECT_EQ(g.code, 'W');
  EXPECT_STREQ(g.resName, "TRP");
  EXPECT_EQ(g.atomCount, 14);
  EXPECT_TRUE(gMutationActive);
  EXPECT_EQ(gDrawingBusy & 0x10, 0u);  // the pop-up's busy bit
  RevertMutation();
  EXPECT_EQ(gLayer[layer_].groups[group]->code, 'L');
  gBuildHooks = kept;
}

TEST_F(DisplayInput, WindowNearTheScreenBottomMovesUpAndStopsFollowing) {
  gLinkToolbarToDisplay = 1;
  gScreenHeight = 1024;
  ResizeDisplayWindow(420, 1000);
  PumpDisplay(120);
  EXPECT_EQ(gLinkToolbarToDisplay, 0);
  Position x = 0, y = 0;
  XtVaGetValues(gDisplayShell, XmNx, &x, XmNy, &y, nullptr);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 32);
}

}  // namespace
