// Start-up of the Toolbox layer: opens the X display through Xt with the
// program's class name and fallback resources, makes the (unmapped)
// application shell every window hangs from, loads the resource text of the
// launch record and puts up the menu-bar window. StopLatitude undoes it all,
// so that tests can start the layer more than once in one process.
#include "toolbox/kit.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolbox/kit_private.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {
KitState gKit;
}

KitState& Kit() { return gKit; }
// Drawing and input code asks this before it uses the display; several calls in the event and icon
// code work without one.
bool KitReady() { return gKit.started && gKit.display != nullptr; }

// Returns 0 when the layer runs and 1 when it could not start. A call while it is running changes
// nothing and ignores the launch record. After a failure started is still false, so another try is
// possible.
int StartLatitude(int& argc, char** argv, const LaunchRecord& launch) {
  if (gKit.started) return 0;
  const EmbeddedResourceFile* appFile = nullptr;
  for (const auto& f : launch.files) {
    // With several such files the last one is used.
    if (f.type == FourCC("APPL") && f.data) appFile = &f;
  }
  if (appFile) {
    std::string error;
    // Read before X is opened, so a broken file ends the start with no connection to undo.
    if (!LoadResourceText(appFile->data, appFile->length, &error)) {
      std::fprintf(stderr, "talmira: the resource file \"%s\" is broken: %s\n", appFile->name.c_str(),
                   error.c_str());
      return 1;
    }
    // Icons are cached by number, and pictures from the previous text would otherwise be drawn for
    // the same numbers.
    ForgetIcons();
  }
  XtToolkitInitialize();
  gKit.app = XtCreateApplicationContext();
  // Must come before XtOpenDisplay, which builds the resource database and takes the fallbacks
  // into it.
  if (launch.fallbackResources)
    XtAppSetFallbackResources(gKit.app, const_cast<String*>(launch.fallbackResources));
  std::string name = launch.appName.empty() ? "talma" : launch.appName;
  std::string cls = launch.className.empty() ? "Latitude" : launch.className;
  // argc goes by address because Xt removes the options it understands from the argument list.
  gKit.display = XtOpenDisplay(gKit.app, nullptr, name.c_str(), cls.c_str(), nullptr, 0, &argc, argv);
  if (!gKit.display) {
    std::fprintf(stderr, "talmira: cannot open the X display\n");
    XtDestroyApplicationContext(gKit.app);
    gKit.app = nullptr;
    return 1;
  }
  gKit.screen = DefaultScreen(gKit.display);
  gKit.visual = DefaultVisual(gKit.display, gKit.screen);
  gKit.colormap = DefaultColormap(gKit.display, gKit.screen);
  gKit.depth = DefaultDepth(gKit.display, gKit.screen);
  gKit.root = RootWindow(gKit.display, gKit.screen);
  gKit.screenWidth = DisplayWidth(gKit.display, gKit.screen);
  gKit.screenHeight = DisplayHeight(gKit.display, gKit.screen);
  gKit.wmDeleteWindow = XInternAtom(gKit.display, "WM_DELETE_WINDOW", False);
  gKit.wmProtocols = XInternAtom(gKit.display, "WM_PROTOCOLS", False);
  // Xt refuses to realize a shell of zero size, hence 1 by 1; being unmapped, it does not appear
  // on the screen.
  gKit.appShell = XtVaAppCreateShell(name.c_str(), cls.c_str(), applicationShellWidgetClass, gKit.display,
                                     XmNmappedWhenManaged, False, XmNwidth, 1, XmNheight, 1, nullptr);
  XtRealizeWidget(gKit.appShell);
  // KitReady is true from here on, while the screen port and the menu bar are still to be made.
  gKit.started = true;
  gKit.screenPort = NewPortOfSize(1, 1);
  // The port is made 1 by 1, and its rectangles are then widened to the screen, so it has screen
  // coordinates without a pixmap of that size being asked for.
  SetRect(&gKit.screenPort->portRect, 0, 0, gKit.screenWidth, gKit.screenHeight);
  gKit.screenPort->clipRect = gKit.screenPort->portRect;
  gKit.screenPort->visRect = gKit.screenPort->portRect;
  gKit.currentPort = gKit.screenPort;
  CreateMenuBarShell();
  return 0;
}

bool LatitudeStarted() { return gKit.started; }

// Order matters: windows go first, then what they may use, and the display last, since releasing X
// resources needs an open connection.
void StopLatitude() {
  if (!gKit.started) return;
  while (!gKit.windows.empty()) DisposeWindow(gKit.windows.front());
  ClearMenuBar();
  DisposeAllMenus();
  ReleaseFonts();
  ReleaseCursors();
  ReleasePatterns();
  ForgetIcons();
  ScriptResetEvents();
  if (gKit.screenPort) {
    DisposePortStorage(gKit.screenPort);
    delete gKit.screenPort;
  }
  XtDestroyWidget(gKit.appShell);
  XtDestroyApplicationContext(gKit.app);  // closes the display
  // Back to the initial state, so KitReady is false and StartLatitude can run again.
  gKit = KitState{};
}

Widget GetTopLevelShell() { return gKit.appShell; }
// The address stays the same over a restart, but the context stored there is replaced.
XtAppContext* GetXtAppContextPtr() { return &gKit.app; }
Display* GetLatitudeDisplay() { return gKit.display; }

Widget GetWindowCanvasWidget(WindowPtr window) { return window ? window->canvas : nullptr; }

void GetScreenSize(int* width, int* height) {
  *width = gKit.screenWidth;
  *height = gKit.screenHeight;
}

void ExitToShell() {
  StopLatitude();
  std::exit(0);
}
