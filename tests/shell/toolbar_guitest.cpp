// The toolbar window under Xvfb: opened once in its slot, drawn in full
// from the tool state, its icons in the cells the click handler expects,
// the view name following a choice in the View submenu, and a screenshot
// of the menu bar and the toolbar (out/toolbar.png) for a person to check.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/toolbar.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"

namespace {

const RGBColor kGrey{49152, 49152, 49152};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kBlack{0, 0, 0};

// The bar as the start-up inserts it (0: in the bar, -1: a submenu).
const int kMenuBar[][2] = {{128, 0},  {129, 0},  {139, -1}, {140, -1}, {11, -1}, {150, -1}, {141, -1},
                           {13, -1},  {130, 0},  {135, 0},  {41, -1},  {144, -1}, {143, -1}, {137, 0},
                           {131, 0},  {54, -1},  {142, -1}, {138, 0},  {132, 0},  {146, -1}, {52, -1},
                           {51, -1},  {136, 0},  {133, 0},  {134, 0},  {145, 0}};

class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    if (ScriptBarMenuIDs().empty()) {
      for (auto [id, before] : kMenuBar) InsertMenu(GetMenu(static_cast<int16_t>(id)), static_cast<int16_t>(before));
      DrawMenuBar();
    }
    gToolbarSlot.left = 20;
    gToolbarSlot.top = 60;
    gToolbarTool = 0;
    gPickTool = 999;
    gMutationActive = 0;
    gTorsionActive = 0;
    gLastLayer = -1;
    gToolbarCycleState = 0;
    gViewOrientation = 0;
    ASSERT_EQ(OpenToolbar(), 0);
    Redraw();
  }
  void TearDown() override { DisposeWindowRef(&gToolbarSlot); }

  WindowPtr Window() { return static_cast<WindowPtr>(gToolbarSlot.window); }

  // What the event loop does for the toolbar: updates draw it.
  void Redraw() {
    ScriptPump(30);
    EventRecord e;
    while (GetNextEvent(updateMask | activMask, &e)) {
      if (e.what != updateEvt) continue;
      auto* w = reinterpret_cast<WindowPtr>(e.message);
      BeginUpdate(w);
      if (w == Window()) DrawToolbar();
      EndUpdate(w);
    }
    DrawToolbar();
    ScriptPump(30);
  }

  std::vector<RGBColor> Cell(int top, int left, int bottom, int right) {
    std::vector<RGBColor> px;
    Rect r;
    SetRect(&r, left, top, right, bottom);
    EXPECT_TRUE(ScriptReadPortPixels(Window(), r, &px));
    return px;
  }

  // The icon as PlotIconID draws it alone, on the toolbar grey.
  std::vector<RGBColor> Icon(int16_t id, int size, int16_t transform = kTransformNone) {
    GrafPtr keep;
    GetPort(&keep);
    GrafPtr off = NewOffscreenPort(size, size);
    SetPort(off);
    Rect r;
    SetRect(&r, 0, 0, size, size);
    RGBForeColor(&kGrey);
    PaintRect(&r);
    PlotIconID(&r, kAlignAbsoluteCenter, transform, id);
    std::vector<RGBColor> px;
    ScriptReadPortPixels(off, r, &px);
    SetPort(keep);
    DisposeOffscreenPort(off);
    return px;
  }

  static bool Same(const std::vector<RGBColor>& a, const std::vector<RGBColor>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameColor(a[i], b[i])) return false;
    return true;
  }

  RGBColor Pixel(int h, int v) { return Cell(v, h, v + 1, h + 1)[0]; }
};

TEST_F(Toolbar, OpensOnceInItsSlotAt670By55) {
  WindowPtr w = Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(OpenToolbar(), 0);
  EXPECT_EQ(Window(), w);  // a second open makes no second window
  Rect b;
  GetWindowPortBounds(w, &b);
  EXPECT_EQ(b.right - b.left, kToolbarWidth);
  EXPECT_EQ(b.bottom - b.top, kToolbarHeight);
  EXPECT_EQ(gToolbarSlot.bounds.right, 670);
  EXPECT_EQ(gToolbarSlot.bounds.bottom, 55);
  Rect g;
  GetWindowContentGlobal(w, &g);
  EXPECT_EQ(g.left, 20);
  EXPECT_EQ(g.top, 60);
  std::string title;
  GetWTitle(w, &title);
  EXPECT_EQ(title, "Talmira");
  EXPECT_EQ(GetWindowProcID(w), noGrowDocProc);
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(Toolbar, BandsSeparatorsAndBottomLine) {
  struct Probe {
    int h, v;
    RGBColor color;
    const char* where;
  } probes[] = {
      {300, 1, kGrey, "top band"},           {1, 20, kGrey, "left band"},
      {38, 20, kGrey, "first separator"},    {140, 20, kGrey, "second separator"},
      {434, 20, kGrey, "third separator"},   {600, 10, kGrey, "right area"},
      {300, 45, kGrey, "status band"},       {669, 52, kGrey, "status band end"},
      {300, 53, kWhite, "row above the line"}, {300, 54, kBlack, "bottom line"},
      {0, 54, kBlack, "bottom line start"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(SameColor(Pixel(p.h, p.v), p.color)) << p.where;
}

TEST_F(Toolbar, IconsSitInTheirCellsAndFollowTheToolState) {
  EXPECT_TRUE(Same(Cell(3, 3, 35, 35), Icon(300, 32))) << "program icon";
  for (int i = 1; i <= 3; ++i) {
    int left = 41 + 32 * (i - 1);
    EXPECT_TRUE(Same(Cell(3, left, 35, left + 32), Icon(static_cast<int16_t>(300 + i), 32))) << "mode " << i;
  }
  for (int i = 0; i <= 8; ++i) {
    int left = 143 + 32 * i;
    std::vector<RGBColor> want = i == 6 ? Icon(310, 32, kTransformDisabled) : Icon(static_cast<int16_t>(304 + i), 32);
    EXPECT_TRUE(Same(Cell(3, left, 35, left + 32), want)) << "pick tool " << i;
  }
  EXPECT_TRUE(Same(Cell(5, 440, 21, 456), Icon(255, 16))) << "help";
  EXPECT_TRUE(Same(Cell(36, 5, 52, 21), Icon(251, 16))) << "cycle button, state 0";
  EXPECT_TRUE(Same(Cell(36, 25, 52, 41), Icon(253, 16))) << "layer-file button";

  // The rotate tool chosen, the distance tool running, two layers loaded,
  // a mutation under way, the cycle button in state 1.
  gToolbarTool = 3;
  gPickTool = 0;
  gLastLayer = 1;
  gMutationActive = 1;
  gToolbarCycleState = 1;
  Redraw();
  EXPECT_TRUE(Same(Cell(3, 105, 35, 137), Icon(403, 32))) << "rotate pressed";
  EXPECT_TRUE(Same(Cell(3, 41, 35, 73), Icon(301, 32))) << "translate not pressed";
  EXPECT_TRUE(Same(Cell(3, 143, 35, 175), Icon(404, 32))) << "distance pressed";
  EXPECT_TRUE(Same(Cell(3, 335, 35, 367), Icon(310, 32))) << "superpose no longer dimmed";
  EXPECT_TRUE(Same(Cell(3, 367, 35, 399), Icon(411, 32))) << "mutate pressed while a mutation runs";
  EXPECT_TRUE(Same(Cell(36, 5, 52, 21), Icon(250, 16))) << "cycle button, state 1";
  gToolbarCycleState = 2;
  Redraw();
  EXPECT_TRUE(Same(Cell(36, 5, 52, 21), Icon(252, 16))) << "cycle button, state 2";
}

TEST_F(Toolbar, DemoMenuChoiceChangesTheViewNameAndAClickLandsInAToolCell) {
  Rect nameArea;
  SetRect(&nameArea, 441, 22, 500, 35);
  std::vector<RGBColor> front;
  ASSERT_TRUE(ScriptReadPortPixels(Window(), nameArea, &front));
  int ink = 0;
  for (const RGBColor& c : front) ink += SameColor(c, kBlack);
  EXPECT_GT(ink, 5) << "\"Front\" is written";

  // Display > Rotate View to See From > Top, chosen in the menu bar.
  ASSERT_TRUE(ScriptChooseMenuItem(52, 2));
  EventRecord e;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 30));
  ASSERT_EQ(e.what, mouseDown);
  WindowPtr hit = nullptr;
  ASSERT_EQ(FindWindow(e.where, &hit), inMenuBar);
  int32_t choice = MenuSelect(e.where);
  ASSERT_EQ(choice, (52 << 16) | 2);
  HiliteMenu(0);
  gViewOrientation = (choice & 0xFFFF) - 1;
  Redraw();
  std::vector<RGBColor> top;
  ASSERT_TRUE(ScriptReadPortPixels(Window(), nameArea, &top));
  EXPECT_NE(Same(front, top), true) << "the name changed";
  // "Top" is narrower than "Front": no ink where the "nt" of "Front" was.
  GrafPtr keep;
  GetPort(&keep);
  SetPort(Window());
  TextFont(applFont);
  TextSize(9);
  int topWidth = StringWidth("Top");
  SetPort(keep);
  for (int v = 0; v < 13; ++v)
    for (int h = topWidth + 2; h < 59; ++h) EXPECT_FALSE(SameColor(top[v * 59 + h], kBlack)) << h << "," << v;

  // A click on the angle button, sent by X to the toolbar, arrives at the
  // local point the click handler reads.
  Display* d = GetLatitudeDisplay();
  XEvent xe{};
  xe.xbutton.type = ButtonPress;
  xe.xbutton.display = d;
  xe.xbutton.window = XtWindow(GetWindowCanvasWidget(Window()));
  xe.xbutton.button = Button1;
  xe.xbutton.x = 190;
  xe.xbutton.y = 20;
  xe.xbutton.x_root = 20 + 190;
  xe.xbutton.y_root = 60 + 20;
  XSendEvent(d, xe.xbutton.window, False, ButtonPressMask, &xe);
  XFlush(d);
  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 60));
  ASSERT_EQ(FindWindow(e.where, &hit), inContent);
  EXPECT_EQ(hit, Window());
  SetPort(hit);
  Point local = e.where;
  GlobalToLocal(&local);
  EXPECT_EQ(local.h, 190);  // 175..206: the angle tool
  EXPECT_EQ(local.v, 20);
}

TEST_F(Toolbar, ScreenshotForAPerson) {
  gToolbarTool = 3;
  gLastLayer = 0;
  Redraw();
  // What the user sees: the toolbar window on the screen.
  std::vector<RGBColor> px;
  Rect all;
  SetRect(&all, 0, 0, kToolbarWidth, kToolbarHeight);
  ASSERT_TRUE(ScriptReadScreenPixels(Window(), all, &px));
  std::vector<RGBColor> port;
  ASSERT_TRUE(ScriptReadPortPixels(Window(), all, &port));
  EXPECT_TRUE(Same(px, port)) << "the screen shows the backing pixmap";
  EXPECT_TRUE(WritePng(TestOutputDir() + "/toolbar.png", kToolbarWidth, kToolbarHeight, px));
  // The menu bar and the toolbar together, as at start-up.
  Rect screen;
  SetRect(&screen, 0, 0, 720, 130);
  ASSERT_TRUE(ScriptReadRootPixels(screen, &px));
  EXPECT_TRUE(WritePng(TestOutputDir() + "/toolbar_and_menubar.png", 720, 130, px));
}

}  // namespace
