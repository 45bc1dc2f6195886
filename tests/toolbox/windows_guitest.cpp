// Windows and their drawing, checked in pixels under Xvfb: update events
// from invalidated rectangles, redraw from the backing pixmap when windows
// overlap, window parts for clicks and for the window manager's requests,
// activation order, and the QuickDraw primitives the program's windows use.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "support/gui_support.h"
#include "toolbox/windows.h"

namespace {

const RGBColor kRed{65535, 0, 0};
const RGBColor kBlue{0, 0, 65535};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kBlack{0, 0, 0};

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
  }
  void TearDown() override {
    for (WindowPtr w : made_) DisposeWindow(w);
    DrainEvents(20);
  }
  WindowPtr Make(int left, int top, int width, int height, int16_t procID = noGrowDocProc, bool goAway = true) {
    Rect r;
    SetRect(&r, left, top, left + width, top + height);
    WindowPtr w = NewCWindow(nullptr, &r, "test", true, procID, kFirstWindowOfClass, goAway, 0);
    made_.push_back(w);
    return w;
  }
  void Fill(WindowPtr w, const RGBColor& c) {
    SetPort(w);
    RGBForeColor(&c);
    Rect all;
    GetWindowPortBounds(w, &all);
    PaintRect(&all);
    RGBForeColor(&kBlack);
  }
  RGBColor ScreenPixel(WindowPtr w, int h, int v) {
    std::vector<RGBColor> px;
    Rect r;
    SetRect(&r, h, v, h + 1, v + 1);
    EXPECT_TRUE(ScriptReadScreenPixels(w, r, &px));
    return px.empty() ? RGBColor{} : px[0];
  }
  RGBColor PortPixel(GrafPtr p, int h, int v) {
    std::vector<RGBColor> px;
    Rect r;
    SetRect(&r, h, v, h + 1, v + 1);
    EXPECT_TRUE(ScriptReadPortPixels(p, r, &px));
    return px.empty() ? RGBColor{} : px[0];
  }
  int UpdatesFor(const std::vector<EventRecord>& events, WindowPtr w) {
    int n = 0;
    for (const EventRecord& e : events) n += e.what == updateEvt && e.message == reinterpret_cast<uintptr_t>(w);
    return n;
  }
  std::vector<WindowPtr> made_;
};

TEST_F(Windows, InvalidatedRectanglesGiveOneUpdateEventLimitedToThem) {
  WindowPtr w = Make(100, 100, 200, 150);
  // A new window is wholly invalid: one update event.
  EventRecord e;
  ScriptPump(50);
  ASSERT_TRUE(GetNextEvent(updateMask, &e));
  EXPECT_EQ(e.message, reinterpret_cast<uintptr_t>(w));
  Rect upd;
  GetWindowUpdateRect(w, &upd);
  EXPECT_EQ(upd.right, 200);
  EXPECT_EQ(upd.bottom, 150);
  BeginUpdate(w);
  Fill(w, kWhite);
  EndUpdate(w);
  EXPECT_FALSE(GetNextEvent(updateMask, &e));

  // Two invalidated rectangles: one update event, for their union.
  SetPort(w);
  Rect a, b;
  SetRect(&a, 10, 10, 30, 30);
  SetRect(&b, 50, 60, 70, 80);
  InvalRect(&a);
  InvalRect(&b);
  int updates = 0;
  while (GetNextEvent(updateMask, &e) && updates < 5) {
    ++updates;
    EXPECT_EQ(e.message, reinterpret_cast<uintptr_t>(w));
    GetWindowUpdateRect(w, &upd);
    EXPECT_EQ(upd.left, 10);
    EXPECT_EQ(upd.top, 10);
    EXPECT_EQ(upd.right, 70);
    EXPECT_EQ(upd.bottom, 80);
    BeginUpdate(w);
    Fill(w, kRed);  // drawing is limited to the update area
    EndUpdate(w);
  }
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(SameColor(PortPixel(w, 40, 40), kRed));
  EXPECT_TRUE(SameColor(PortPixel(w, 100, 100), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 9, 9), kWhite));
  // After the update, drawing reaches the whole window again.
  Fill(w, kBlue);
  EXPECT_TRUE(SameColor(PortPixel(w, 100, 100), kBlue));

  // A rectangle made valid again before the update asks for nothing.
  InvalRect(&a);
  ValidRect(&a);
  EXPECT_FALSE(GetNextEvent(updateMask, &e));
  // Hidden windows get no update events until they show.
  InvalRect(&a);
  HideWindow(w);
  EXPECT_FALSE(GetNextEvent(updateMask, &e));
  ShowWindow(w);
  EXPECT_TRUE(GetNextEvent(updateMask, &e));
}

TEST_F(Windows, OverlappedWindowRedrawsFromItsBackingPixmap) {
  WindowPtr below = Make(200, 300, 200, 200);
  DrainEvents();
  Fill(below, kBlue);
  SetPort(below);
  Rect mark;
  SetRect(&mark, 20, 20, 60, 60);
  PaintRect(&mark);  // black square
  ScriptPump(50);
  EXPECT_TRUE(SameColor(ScreenPixel(below, 100, 100), kBlue));
  EXPECT_TRUE(SameColor(ScreenPixel(below, 30, 30), kBlack));

  // A second window covers part of it.
  WindowPtr above = Make(250, 320, 200, 200);
  DrainEvents();
  Fill(above, kRed);
  ScriptPump(50);
  EXPECT_TRUE(SameColor(ScreenPixel(below, 100, 100), kRed));  // covered
  EXPECT_TRUE(SameColor(ScreenPixel(below, 30, 30), kBlack));  // still uncovered

  // Moving and then hiding the cover: the window shows its drawing again
  // without being asked to redraw.
  MoveWindow(above, 700, 320, false);
  ScriptPump(100);
  EXPECT_TRUE(SameColor(ScreenPixel(below, 100, 100), kBlue));
  MoveWindow(above, 250, 320, false);
  ScriptPump(100);
  HideWindow(above);
  ScriptPump(100);
  EXPECT_TRUE(SameColor(ScreenPixel(below, 100, 100), kBlue));
  EXPECT_TRUE(SameColor(ScreenPixel(below, 30, 30), kBlack));
  std::vector<EventRecord> events = TakeAllEvents();
  EXPECT_EQ(UpdatesFor(events, below), 0);
}

TEST_F(Windows, FindWindowPartsAndOrder) {
  WindowPtr doc = Make(100, 600, 300, 200, documentProc);
  WindowPtr box = Make(500, 600, 100, 100, plainDBox, false);
  DrainEvents();
  EXPECT_EQ(FrontWindow(), box);
  struct Case {
    int h, v;
    int16_t part;
    WindowPtr window;
  } cases[] = {
      {150, 650, inContent, doc},  {395, 795, inGrow, doc},   {385, 785, inGrow, doc},
      {384, 785, inContent, doc},  {200, 590, inDrag, doc},   {114, 590, inGoAway, doc},
      {99, 650, inDesk, nullptr},  {550, 650, inContent, box}, {550, 590, inDesk, nullptr},
  };
  for (const Case& c : cases) {
    Point p;
    SetPt(&p, c.h, c.v);
    WindowPtr hit = nullptr;
    EXPECT_EQ(FindWindow(p, &hit), c.part) << c.h << "," << c.v;
    EXPECT_EQ(hit, c.window) << c.h << "," << c.v;
  }
  // Overlap: the front window wins; SendBehind changes that.
  WindowPtr top = Make(120, 620, 50, 50, noGrowDocProc);
  Point p;
  SetPt(&p, 130, 630);
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(p, &hit), inContent);
  EXPECT_EQ(hit, top);
  SendBehind(top, nullptr);
  FindWindow(p, &hit);
  EXPECT_EQ(hit, doc);
}

TEST_F(Windows, ClicksAndCloseRequestsFromX) {
  WindowPtr w = Make(300, 150, 120, 80, noGrowDocProc, true);
  DrainEvents();
  Display* d = GetLatitudeDisplay();
  // A click sent to the window's canvas arrives as a mouse-down that
  // FindWindow places in that window's content.
  XEvent xe{};
  xe.xbutton.type = ButtonPress;
  xe.xbutton.display = d;
  xe.xbutton.window = XtWindow(GetWindowCanvasWidget(w));
  xe.xbutton.button = Button1;
  xe.xbutton.state = ShiftMask;
  xe.xbutton.x = 10;
  xe.xbutton.y = 20;
  xe.xbutton.x_root = 310;
  xe.xbutton.y_root = 170;
  XSendEvent(d, xe.xbutton.window, False, ButtonPressMask, &xe);
  // The window manager's close request (WM_DELETE_WINDOW).
  XEvent cm{};
  cm.xclient.type = ClientMessage;
  cm.xclient.window = XtWindow(XtParent(GetWindowCanvasWidget(w)));
  cm.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  cm.xclient.format = 32;
  cm.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  cm.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, cm.xclient.window, False, NoEventMask, &cm);
  XFlush(d);

  EventRecord e;
  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 60));
  EXPECT_EQ(e.where.h, 310);
  EXPECT_EQ(e.where.v, 170);
  EXPECT_EQ(e.modifiers & shiftKey, shiftKey);
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(e.where, &hit), inContent);
  EXPECT_EQ(hit, w);
  SetPort(w);
  Point local = e.where;
  GlobalToLocal(&local);
  EXPECT_EQ(local.h, 10);
  EXPECT_EQ(local.v, 20);

  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 60));
  EXPECT_EQ(FindWindow(e.where, &hit), inGoAway);
  EXPECT_EQ(hit, w);
  EXPECT_TRUE(TrackGoAway(w, e.where));
}

TEST_F(Windows, ActivateEventsFollowSelection) {
  WindowPtr a = Make(50, 400, 80, 80);
  WindowPtr b = Make(200, 400, 80, 80);
  DrainEvents();
  SelectWindow(a);
  std::vector<EventRecord> ev = TakeAllEvents();
  std::vector<std::pair<WindowPtr, bool>> acts;
  for (const EventRecord& e : ev)
    if (e.what == activateEvt) acts.push_back({reinterpret_cast<WindowPtr>(e.message), e.modifiers & activeFlag});
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0], std::make_pair(b, false));
  EXPECT_EQ(acts[1], std::make_pair(a, true));
  EXPECT_EQ(FrontWindow(), a);
  // Disposing of the active window activates the next one.
  DisposeWindow(a);
  made_.erase(made_.begin());
  ev = TakeAllEvents();
  bool activated = false;
  for (const EventRecord& e : ev)
    activated |= e.what == activateEvt && e.message == reinterpret_cast<uintptr_t>(b) && (e.modifiers & activeFlag);
  EXPECT_TRUE(activated);
}

TEST_F(Windows, GrowAndDragFollowTheMouse) {
  WindowPtr w = Make(100, 100, 200, 100, documentProc);
  DrainEvents();
  Fill(w, kBlue);
  Point start, end;
  SetPt(&start, 295, 195);
  SetPt(&end, 345, 175);
  ScriptSetMouse(end, false);  // released there
  Rect limits;
  SetRect(&limits, 80, 60, 9999, 9999);
  long size = GrowWindow(w, start, &limits);
  EXPECT_EQ(size & 0xFFFF, 250);
  EXPECT_EQ(size >> 16, 80);
  SizeWindow(w, 250, 80, true);
  Rect bounds;
  GetWindowPortBounds(w, &bounds);
  EXPECT_EQ(bounds.right, 250);
  EXPECT_EQ(bounds.bottom, 80);
  // The old pixels stay; only the new strip is to be drawn.
  EXPECT_TRUE(SameColor(PortPixel(w, 10, 10), kBlue));
  Rect upd;
  GetWindowUpdateRect(w, &upd);
  EXPECT_EQ(upd.left, 200);
  EXPECT_EQ(upd.right, 250);
  // Below the minimum the size stops at it; an unchanged size gives 0.
  SetPt(&end, 0, 0);
  ScriptSetMouse(end, false);
  SetPt(&start, 245, 175);
  EXPECT_EQ(GrowWindow(w, start, &limits), (60L << 16) | 80);
  SetPt(&end, 245, 175);
  ScriptSetMouse(end, false);
  EXPECT_EQ(GrowWindow(w, start, &limits), 0);

  SetPt(&start, 150, 90);
  SetPt(&end, 170, 120);
  ScriptSetMouse(end, false);
  Rect screen;
  SetRect(&screen, 0, 20, 1280, 1024);
  DragWindow(w, start, &screen);
  Rect g;
  GetWindowContentGlobal(w, &g);
  EXPECT_EQ(g.left, 120);
  EXPECT_EQ(g.top, 130);
  ScriptReleaseMouse();
}

TEST_F(Windows, QuickDrawPrimitivesInPixels) {
  WindowPtr w = Make(600, 100, 200, 120);
  DrainEvents();
  SetPort(w);
  Fill(w, kWhite);
  PenNormal();
  Rect r;
  SetRect(&r, 10, 10, 50, 40);
  PenSize(2, 2);
  FrameRect(&r);
  PenNormal();
  EXPECT_TRUE(SameColor(PortPixel(w, 10, 10), kBlack));
  EXPECT_TRUE(SameColor(PortPixel(w, 11, 25), kBlack));  // pen 2 wide, inside
  EXPECT_TRUE(SameColor(PortPixel(w, 12, 25), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 48, 38), kBlack));
  EXPECT_TRUE(SameColor(PortPixel(w, 50, 40), kWhite));  // bottom-right outside

  // Grey pattern: a checkerboard aligned on the port.
  SetRect(&r, 60, 10, 68, 18);
  FillRect(&r, &kGrayPattern);
  EXPECT_TRUE(SameColor(PortPixel(w, 60, 10), kBlack));
  EXPECT_TRUE(SameColor(PortPixel(w, 61, 10), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 61, 11), kBlack));

  // Invert swaps black and white; erase gives the background.
  SetRect(&r, 10, 10, 14, 14);
  InvertRect(&r);
  EXPECT_TRUE(SameColor(PortPixel(w, 10, 10), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 13, 13), kBlack));
  EraseRect(&r);
  EXPECT_TRUE(SameColor(PortPixel(w, 13, 13), kWhite));

  // Lines hang below and right of the pen; LineTo moves it.
  MoveTo(100, 50);
  LineTo(120, 50);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 120);
  EXPECT_TRUE(SameColor(PortPixel(w, 100, 50), kBlack));
  EXPECT_TRUE(SameColor(PortPixel(w, 120, 50), kBlack));
  EXPECT_TRUE(SameColor(PortPixel(w, 110, 51), kWhite));

  // Text: widths grow with the string, bold is wider, ink lands above the baseline.
  TextFont(kFontIDMonaco);
  TextSize(9);
  int w1 = StringWidth("MMMM"), w2 = StringWidth("MMMMMMMM");
  EXPECT_GT(w1, 0);
  EXPECT_EQ(w2, 2 * w1);
  TextFont(applFont);
  TextSize(10);
  // A long run of heavy strokes: some bitmap faces give a short word the
  // same advance in bold and plain.
  const char* sample = "Front Window Settings WWWMMM";
  int plain = StringWidth(sample);
  TextFace(bold);
  EXPECT_GT(StringWidth(sample), plain);
  TextFace(normal);
  EXPECT_EQ(StringWidth("a…"), StringWidth("a..."));
  MoveTo(20, 100);
  DrawString("HHHH");
  GetPen(&pen);
  EXPECT_EQ(pen.h, 20 + StringWidth("HHHH"));
  std::vector<RGBColor> px;
  SetRect(&r, 20, 88, 20 + StringWidth("HHHH"), 100);
  ASSERT_TRUE(ScriptReadPortPixels(w, r, &px));
  int ink = 0;
  for (const RGBColor& c : px) ink += SameColor(c, kBlack);
  EXPECT_GT(ink, 10);

  // ScrollRect moves the bits and erases the strip left behind.
  SetRect(&r, 150, 10, 190, 30);
  Rect cell;
  SetRect(&cell, 150, 10, 160, 30);
  PaintRect(&cell);
  Rect uncovered;
  ScrollRect(&r, 10, 0, &uncovered);
  EXPECT_TRUE(SameColor(PortPixel(w, 150, 20), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 165, 20), kBlack));
  EXPECT_EQ(uncovered.left, 150);
  EXPECT_EQ(uncovered.right, 160);

  // SetOrigin shifts local coordinates onto the same pixels.
  SetOrigin(100, 0);
  SetRect(&r, 100, 110, 102, 112);
  PaintRect(&r);
  SetOrigin(0, 0);
  EXPECT_TRUE(SameColor(PortPixel(w, 0, 110), kBlack));
  // Clipping holds drawing inside the clip.
  SetRect(&r, 0, 0, 10, 10);
  ClipRect(&r);
  SetRect(&r, 5, 60, 40, 70);
  PaintRect(&r);
  SetRect(&r, -32767, -32767, 32767, 32767);
  ClipRect(&r);
  EXPECT_TRUE(SameColor(PortPixel(w, 20, 65), kWhite));

  // Colours: the foreground paints in its colour, GetCPixel reads it back.
  RGBColor grey{49152, 49152, 49152};
  RGBForeColor(&grey);
  SetRect(&r, 180, 100, 190, 110);
  PaintRect(&r);
  RGBColor got;
  GetCPixel(185, 105, &got);
  EXPECT_TRUE(SameColor(got, grey));
  RGBForeColor(&kBlack);
}

TEST_F(Windows, IconsAreDrawnCentredAndMissingOnesDrawNothing) {
  WindowPtr w = Make(600, 300, 100, 60);
  DrainEvents();
  Fill(w, kWhite);
  SetPort(w);
  Rect cell;
  SetRect(&cell, 10, 10, 50, 50);  // 40 x 40 around a 32 x 32 icon
  EXPECT_EQ(PlotIconID(&cell, kAlignAbsoluteCenter, kTransformNone, 301), noErr);
  // The button's white top-left edge starts 4 pixels in, its dark corner at 45.
  EXPECT_TRUE(SameColor(PortPixel(w, 14, 14), kWhite));
  EXPECT_FALSE(SameColor(PortPixel(w, 45, 45), kWhite));
  EXPECT_TRUE(SameColor(PortPixel(w, 13, 13), kWhite));
  RGBColor face = PortPixel(w, 16, 16);
  EXPECT_TRUE(SameColor(face, (RGBColor{0xDDDD, 0xDDDD, 0xDDDD})));
  // Dimmed: halfway to white.
  SetRect(&cell, 60, 10, 92, 42);
  EXPECT_EQ(PlotIconID(&cell, kAlignAbsoluteCenter, kTransformDisabled, 301), noErr);
  RGBColor dim = PortPixel(w, 62, 12);
  EXPECT_GT(dim.red, face.red);
  EXPECT_EQ(PlotIconID(&cell, kAlignAbsoluteCenter, kTransformNone, 408), resNotFound);
}

}  // namespace
