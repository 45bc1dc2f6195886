// The 3D display window under Xvfb with Mesa's software OpenGL, checked by
// properties of the pictures the TGA export reads back: the background at
// the corners, one atom at the origin drawn centred with a radius that
// follows the zoom, two pictures in side-by-side stereo, a fitted
// structure inside the window. Also the window's life: shrinking rebuilds
// the drawing area, the window manager's close keeps every layer, a redraw
// without a window or while busy does nothing, a key press of another
// window is never taken, and the export's refusals. Pictures of ubiquitin
// as lines and as spheres are left under the build folder for a person.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "view/camera.h"
#include "view/color_index.h"
#include "view/display_window.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/tga_export.h"
#include "view/video_modes.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"

namespace {

const RGBColor kBackground{0, 0, 8192};  // the default background

class DisplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    ASSERT_TRUE(SameColor(gBackgroundColor, kBackground));
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
  }
  void TearDown() override {
    gStereoOn = 0;
    gViewHooks = ViewHooks{};
    CloseDisplayForTest();
  }
};

// Centre on the origin and fix the zoom so that 1 A is a known size.
void LookAtOrigin(double zoom) {
  SetIdentityFrame(gViewFrame);
  UpdateEyeDistance();
  gZoom = zoom;
}

TEST_F(DisplayWindow, BackgroundAtTheCorners) {
  gBackgroundColor = RGBColor{65535, 32768, 0};
  const TgaPicture p = Snapshot();
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 300);
  for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}, {200, 150}})
    EXPECT_TRUE(SameColor(p.At(x, y), gBackgroundColor)) << x << "," << y;
}

TEST_F(DisplayWindow, OneAtomAtTheOriginIsCentredAndScalesWithTheZoom) {
  gRender3D = 1;
  AddSingleAtomLayer(0, 0, 0);
  LookAtOrigin(4.0);
  const Blob small = FindBlob(Snapshot(), kBackground);
  ASSERT_GT(small.count, 20);
  EXPECT_NEAR(small.centreX(), 199.5, 1.0);
  EXPECT_NEAR(small.centreY(), 149.5, 1.0);

  gZoom = 8.0;
  const Blob large = FindBlob(Snapshot(), kBackground);
  EXPECT_NEAR(large.centreX(), 199.5, 1.0);
  EXPECT_NEAR(large.centreY(), 149.5, 1.0);
  const double r1 = (small.maxX - small.minX + 1) / 2.0, r2 = (large.maxX - large.minX + 1) / 2.0;
  EXPECT_NEAR(r2 / r1, 2.0, 0.15);
  // The radius in pixels is the projected van der Waals radius (N, 1.55 A):
  // f = half height / tan(half the field of view) pixels per A at the
  // camera distance, times the zoom.
  const double expected = 1.55 * 150 / std::tan(gFieldOfView * M_PI / 360) / gCameraDistance * 8.0;
  EXPECT_NEAR(r2, expected, expected * 0.12);
}

// The brightest channel value of the picture.
int Brightest(const TgaPicture& p) {
  int best = 0;
  for (const RGBColor& c : p.pixels) best = std::max({best, c.red >> 8, c.green >> 8, c.blue >> 8});
  return best;
}

// Also frame after frame: the second sphere is drawn in a later frame.
TEST_F(DisplayWindow, SpheresOfAnyRadiusShadeAlike) {
  gRender3D = 1;
  AddSingleAtomLayer(0, 0, 0);
  const float radius = ElementTable[7].radius;
  LookAtOrigin(1.0);
  int brightest[2];
  const double radii[2] = {3.0, 0.6};
  for (int i = 0; i < 2; ++i) {
    ElementTable[7].radius = static_cast<float>(radii[i]);
    gZoom = 12.0 / radii[i];  // about the same size on the screen
    brightest[i] = Brightest(Snapshot("shade" + std::to_string(i) + ".tga"));
  }
  ElementTable[7].radius = radius;
  EXPECT_GT(brightest[0], 40);
  EXPECT_NEAR(brightest[0], brightest[1], 6);
}

TEST_F(DisplayWindow, BondAlongTheViewAxisDrawsCleanly) {
  // Two atoms of one HET group, one straight behind the other.
  gRender3D = 1;
  gShowAtoms = 1;
  const int layer = AddSingleAtomLayer(0, 0, 0);
  GroupRecord& g = *gLayer[layer].groups[0];
  g.flags = kGroupShown;
  g.atomCount = 2;
  g.atom(1)[0] = 0;
  g.atom(1)[1] = 0;
  g.atom(1)[2] = -1.5;
  gLayer[layer].atomInfos[0][1].element = 6;
  g.bonds.push_back(GroupBond{0, 1, 0, 1, 0});
  LookAtOrigin(40.0);
  const Blob b = FindBlob(Snapshot(), kBackground);
  ASSERT_GT(b.count, 20);
  EXPECT_NEAR(b.centreX(), 199.5, 1.5);
  EXPECT_NEAR(b.centreY(), 149.5, 1.5);
  EXPECT_LT(b.maxX - b.minX, 200);  // a round end-on picture, no streaks across the window
}

TEST_F(DisplayWindow, SideBySideStereoGivesTwoPictures) {
  gRender3D = 1;
  AddSingleAtomLayer(0, 0, 0);
  LookAtOrigin(4.0);
  gStereoOn = 1;
  gStereoMode = 0;
  const TgaPicture p = Snapshot();
  const Blob left = FindBlob(p, kBackground, 0, 200);
  const Blob right = FindBlob(p, kBackground, 200, 400);
  ASSERT_GT(left.count, 10);
  ASSERT_GT(right.count, 10);
  EXPECT_NEAR(left.centreX(), 100, 6);
  EXPECT_NEAR(right.centreX(), 300, 6);
  EXPECT_NEAR(left.centreY(), right.centreY(), 1.0);
  // Each half is squeezed to half the width, so both halves are round.
  EXPECT_NEAR(left.maxX - left.minX, left.maxY - left.minY, 3);
}

// Ubiquitin read by the program's own loader into a new layer.
void LoadUbiquitin() {
  ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
  ASSERT_GT(gLayer[gLastLayer].groupCount(), 76);  // with its waters
}

TEST_F(DisplayWindow, AdjustViewFitsTheStructureInsideTheWindow) {
  LoadUbiquitin();
  CenterViewOnDisplayed();
  const Blob b = FindBlob(Snapshot(), kBackground);
  ASSERT_GT(b.count, 1000);
  EXPECT_GT(b.minX, 0);
  EXPECT_LT(b.maxX, 399);
  EXPECT_GT(b.minY, 0);
  EXPECT_LT(b.maxY, 299);
  EXPECT_GT(b.maxY - b.minY, 150);  // and fills a good part of it
}

TEST_F(DisplayWindow, FarAndHugeScenesAreNotClippedByFixedPlanes) {
  // Two atoms 600 A apart: the fit puts the eye over 1000 A away, past the
  // classic far plane; both must still be drawn.
  gRender3D = 1;
  AddSingleAtomLayer(-300, 0, 0);
  AddSingleAtomLayer(300, 0, 0);
  CenterViewOnDisplayed();
  ASSERT_GT(gCameraDistance / gZoom, 1000);
  const TgaPicture p = Snapshot();
  EXPECT_GT(FindBlob(p, kBackground, 0, 200).count, 0);
  EXPECT_GT(FindBlob(p, kBackground, 200, 400).count, 0);
}

TEST_F(DisplayWindow, LoneIonAfterAFitIsVisible) {
  gRender3D = 1;
  AddSingleAtomLayer(12, -7, 30);
  CenterViewOnDisplayed();
  const Blob b = FindBlob(Snapshot(), kBackground);
  EXPECT_GT(b.count, 100);
  EXPECT_NEAR(b.centreX(), 199.5, 2);
}

TEST_F(DisplayWindow, ShrinkingRebuildsTheDrawingAreaAndKeepsDrawing) {
  const Window before = XtWindow(gDisplayArea);
  ResizeDisplayWindow(300, 200);
  PumpDisplay(100);
  EXPECT_EQ(gDisplayWidth, 300);
  EXPECT_EQ(gDisplayHeight, 200);
  EXPECT_NE(XtWindow(gDisplayArea), before);
  const TgaPicture p = Snapshot();
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 200);
  // Growing in one direction keeps the drawing area.
  const Window kept = XtWindow(gDisplayArea);
  ResizeDisplayWindow(360, 200);
  PumpDisplay(100);
  EXPECT_EQ(XtWindow(gDisplayArea), kept);
  EXPECT_EQ(gDisplayWidth, 360);
}

void SendDeleteWindow() {
  Display* dpy = DisplayConnection();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = XtWindow(gDisplayShell);
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, XtWindow(gDisplayShell), False, NoEventMask, &e);
  XFlush(dpy);
}

TEST_F(DisplayWindow, WindowManagerCloseKeepsTheLayers) {
  AddUbiquitin(1, 5);
  // The window only closes; the layer stays loaded.
  SendDeleteWindow();
  PumpDisplay(60);
  EXPECT_EQ(gDisplayWindowSlot.window, nullptr);
  EXPECT_EQ(gGlContext, nullptr);
  EXPECT_EQ(gLastLayer, 0);
  EXPECT_EQ(gLayer[0].groupCount(), 5);
  // A redraw without a window does nothing (and does not crash).
  gGlFrameDrawn = 0;
  RenderDisplayWindow();
  ClearDisplayWindow();
  EXPECT_EQ(gGlFrameDrawn, 0);
  // Reopening places it where it was.
  OpenDisplayWindow(400, 300);
  PumpDisplay(60);
  EXPECT_NE(gDisplayWindowSlot.window, nullptr);
  EXPECT_EQ(gDisplayWindowSlot.left, 30);
  EXPECT_EQ(gDisplayWindowSlot.top, 140);
}

TEST_F(DisplayWindow, BusyRedrawDoesNothing) {
  gGlFrameDrawn = 0;
  gDrawingBusy = 1;
  RenderDisplayWindow();
  EXPECT_EQ(gGlFrameDrawn, 0);
  gDrawingBusy = 0;
  RenderDisplayWindow();
  EXPECT_EQ(gGlFrameDrawn, 1);
}

void SendKeyPress(Window w) {
  Display* dpy = DisplayConnection();
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.window = w;
  e.xkey.display = dpy;
  e.xkey.keycode = XKeysymToKeycode(dpy, 'a');
  XSendEvent(dpy, w, False, KeyPressMask, &e);
  XSync(dpy, False);
}

TEST_F(DisplayWindow, KeyPressesOfOtherWindowsAreNeverTaken) {
  Display* dpy = DisplayConnection();
  const Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(dpy, other, KeyPressMask);
  SendKeyPress(other);
  EXPECT_FALSE(KeyPressPending());
  XEvent e;
  EXPECT_TRUE(XCheckTypedWindowEvent(dpy, other, KeyPress, &e));  // still there for its owner
  SendKeyPress(XtWindow(gDisplayArea));
  EXPECT_TRUE(KeyPressPending());
  EXPECT_FALSE(KeyPressPending());  // taken
  XDestroyWindow(dpy, other);
}

TEST_F(DisplayWindow, KeyDuringAFrameStopsTheLayersGroups) {
  AddUbiquitin();
  CenterViewOnDisplayed();
  gGroupsEmitted = 0;
  RenderDisplayWindow();
  EXPECT_EQ(gGroupsEmitted, 76);
  SendKeyPress(XtWindow(gDisplayArea));
  gGroupsEmitted = 0;
  RenderDisplayWindow();
  EXPECT_LT(gGroupsEmitted, 76);
  EXPECT_FALSE(KeyPressPending());  // the frame consumed it
}

TEST_F(DisplayWindow, HeavyLayerShowsEveryStrideGroupWhileDragging) {
  AddUbiquitin();
  CenterViewOnDisplayed();
  gRealTimeLineLimit = 76 * 15 - 1;  // 15 lines per group: just heavy
  gRealTimeGroupStride = 3;
  gInMotion = 1;
  gGroupsEmitted = 0;
  RenderDisplayWindow();
  EXPECT_EQ(gGroupsEmitted, 76 / 3);
  gRealTimeLineLimit = 76 * 15;  // equal to the estimate: not heavy
  gGroupsEmitted = 0;
  RenderDisplayWindow();
  EXPECT_EQ(gGroupsEmitted, 76);
  gRealTimeGroupStride = 0;  // a broken setting counts as 1
  gRealTimeLineLimit = 0;
  gGroupsEmitted = 0;
  RenderDisplayWindow();
  EXPECT_EQ(gGroupsEmitted, 76);
  gInMotion = 0;
}

TEST_F(DisplayWindow, ExportRefusals) {
  ClearAlertLog();
  const std::string longPath = TestOutputDir() + "/" + std::string(300, 'x') + ".tga";
  EXPECT_EQ(SaveImageAsTga(longPath), 1);
  EXPECT_EQ(SaveImageAsTga("/nonexistent-folder/picture.tga"), 1);
  ASSERT_EQ(AlertLog().size(), 2u);
  EXPECT_EQ(AlertLog()[0].text, "Could not open output file.");
  EXPECT_EQ(AlertLog()[1].text, "Could not open output file.");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/picture.tga"));
  // Without the window there is nothing to read; no file is left behind.
  CloseDisplayWindow();
  const std::string path = TestOutputDir() + "/closed.tga";
  std::filesystem::remove(path);
  ClearAlertLog();
  EXPECT_EQ(SaveImageAsTga(path), 1);
  EXPECT_EQ(AlertLog().at(0).text, "There was an error while reading the GL buffer");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DisplayWindow, VideoModeSwitchSaysWhyWithoutTheExtension) {
  ClearAlertLog();
  EXPECT_EQ(SwitchToStereoVideoMode(), 0);
  EXPECT_TRUE(AlertLog().empty()) << "the caller tells the user, once";
  EXPECT_EQ(LastVideoModeFailure(), VideoModeFailure::kNoExtension);
  EXPECT_NE(std::string(VideoModeFailureText(LastVideoModeFailure())).find("cannot change the video mode"),
            std::string::npos);
  EXPECT_EQ(RestoreVideoMode(), 0);  // nothing was recorded
  EXPECT_FALSE(HasStereoVisual()) << "Mesa's software visuals have no left and right buffers";
}

TEST_F(DisplayWindow, AtomLabelsShowInTheirColour) {
  AddUbiquitin(1, 3);
  CenterViewOnDisplayed();
  const RGBColor magenta{65535, 0, 65535};
  gLabelColor = magenta;
  auto countMagenta = [&magenta](const TgaPicture& p) {
    int n = 0;
    for (const RGBColor& c : p.pixels) n += SameColor(c, magenta);
    return n;
  };
  gLabelKind = 2;  // atom names
  EXPECT_EQ(countMagenta(Snapshot()), 0);  // no group has its label bit yet
  gLayer[0].groups[1]->flags |= kGroupLabelShown;
  const int backbone = countMagenta(Snapshot());
  EXPECT_GT(backbone, 30);  // " N  ", " CA ", " C  " (O hidden)
  gLayer[0].groups[1]->labelColor = Color2Index(RGBColor{0, 65535, 0});
  EXPECT_EQ(countMagenta(Snapshot()), 0);  // the group's own label colour wins
}

// A second process finds the start-up picture by its title and size, as a
// user's eye would, and releases a key on it.
void ReleaseKeyOnSplashFromAnotherProcess() {
  if (fork() != 0) return;
  Display* dpy = XOpenDisplay(nullptr);
  for (int attempt = 0; dpy && attempt < 200; ++attempt) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(dpy, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(dpy, children[i], &name) && name && std::strcmp(name, "Talmira accellerated with OpenGL") == 0 &&
          XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width == 516) {
        usleep(200000);  // let it draw, then keep a picture of the screen for a person
        const std::string shot = "import -window root '" + TestOutputDir() + "/view_splash.png' 2>/dev/null";
        if (std::system(shot.c_str()) != 0) std::fputs("import is missing: no screenshot\n", stderr);
        XEvent e{};
        e.xkey.type = KeyRelease;
        e.xkey.window = children[i];
        e.xkey.root = root;
        e.xkey.same_screen = True;
        XSendEvent(dpy, children[i], False, 0, &e);
        XSync(dpy, False);  // processed before this connection closes
        XCloseDisplay(dpy);
        _exit(0);
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
    usleep(20000);
  }
  _exit(1);
}

TEST_F(DisplayWindow, SplashScreenShowsUntilAKeyIsReleased) {
  Display* dpy = DisplayConnection();
  CloseDisplayWindow();  // the only window of that title is then the picture
  XSync(dpy, False);
  ReleaseKeyOnSplashFromAnotherProcess();
  ShowSplashScreen();
  int status = 0;
  wait(&status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  OpenDisplayWindow(400, 300);  // and the display window works after it
  PumpDisplay(60);
  EXPECT_TRUE(SameColor(Snapshot().At(5, 5), kBackground));
}

// The first solid frame of a new window is coloured like the next one (it
// once drew the first bonds of the scene in the dark bare material).
TEST_F(DisplayWindow, FirstSolidFrameEqualsTheSecond) {
  for (const char* file : {"HEM.pdb", "small01.mol"}) {
    SCOPED_TRACE(file);
    CloseDisplayForTest();
    ResetSceneState();
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
    ASSERT_EQ(LoadStructureFile(StructurePath(file), nullptr), 1);
    CenterViewOnDisplayed();
    gRender3D = 1;
    const TgaPicture first = Snapshot("first_frame.tga");
    const TgaPicture second = Snapshot("second_frame.tga");
    ASSERT_EQ(first.pixels.size(), second.pixels.size());
    ASSERT_GT(FindBlob(first, kBackground).count, 500);
    int differ = 0;
    for (size_t i = 0; i < first.pixels.size(); ++i) differ += !SameColor(first.pixels[i], second.pixels[i]);
    EXPECT_EQ(differ, 0);
  }
}

// Pictures for a person: ubiquitin as lines and as spheres.
TEST_F(DisplayWindow, UbiquitinPicturesForAPerson) {
  LoadUbiquitin();
  CenterViewOnDisplayed();
  struct Picture {
    const char* name;
    uint8_t render3D;
    uint32_t extraFlags;
  } pictures[] = {{"view_1ubq_lines", 0, 0}, {"view_1ubq_spheres", 1, kGroupVdwDots},
                  {"view_1ubq_labels", 0, kGroupLabelShown}};
  for (const Picture& pic : pictures) {
    gRender3D = pic.render3D;
    if (pic.extraFlags == kGroupLabelShown) {  // atom names on the first residue, zoomed in on it
      gLabelKind = 2;
      gLabelTextSize = 12;
      for (auto& g : gLayer[0].groups) g->flags &= ~(kGroupVdwDots | kGroupLabelShown);
      gLayer[0].groups[0]->flags |= kGroupLabelShown;
      CenterViewOnGroups(0, kGroupLabelShown);
      gZoom *= 3;
    }
    if (pic.extraFlags != kGroupLabelShown)
      for (auto& g : gLayer[0].groups) g->flags = (g->flags & ~kGroupVdwDots) | pic.extraFlags;
    const std::string tga = TestOutputDir() + "/" + pic.name + ".tga";
    ASSERT_EQ(SaveImageAsTga(tga), 0);
    TgaPicture p;
    ASSERT_TRUE(ReadTga(tga, p));
    EXPECT_GT(FindBlob(p, kBackground).count, 2000) << pic.name;
    const std::string png = TestOutputDir() + "/" + pic.name + ".png";
    const std::string command = "convert '" + tga + "' '" + png + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert is missing: %s stays a TGA\n", tga.c_str());
  }
  // And the screen as the user sees it, window and all.
  RenderDisplayWindow();
  XSync(DisplayConnection(), False);
  PumpDisplay(100);
  const std::string screen = TestOutputDir() + "/view_screen.png";
  const std::string command = "import -window root '" + screen + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "import is missing: no screenshot\n");
}

}  // namespace

