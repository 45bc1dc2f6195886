// The 3D display window: a Motif popup shell with the drawing area
// "GLdrawingArea" and a GLX context (double-buffered RGBA with depth, else
// single-buffered; a stereo visual for hardware stereo), its expose,
// configure and close handling, placement under the toolbar, the start-up
// picture and the mutation pop-up.
//
// Departures:
// - The window manager's close does not destroy the window behind the
//   program's back and then close layers: it only closes the display window
//   as CloseDisplayWindow does (its place is remembered); every layer stays
//   loaded.
// - The shell is popped up without a grab, so the toolbar and the other
//   windows keep their input while the display window is open.
// - The position recorded at closing is the screen position of the
//   drawing area, not its offset inside the shell (always 0, 0), so the
//   window reopens where it was.
// - A pending key press is looked for only among the display window's own
//   events; the start-up picture waits only for its own window's events and
//   leaves every other event in the queue.
// - An expose that arrives while the program is busy asks the idle service
//   for a redraw instead of leaving the window unpainted.
// - A failed visual or context leaves the window closed (no half-built
//   shell), and a second open while a shell exists does nothing.
#include "view/display_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <Xm/DrawingA.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "build/command_checks.h"
#include "build/mutation.h"
#include "model/dictionary.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/kit.h"
#include "toolbox/windows.h"
#include "view/bitmap_fonts.h"
#include "view/color_index.h"
#include "view/display_input.h"
#include "view/gl_primitives.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/view_hooks.h"

Widget gDisplayParent = nullptr;
Widget gAppShell = nullptr;
Widget gDisplayShell = nullptr;
Widget gDisplayArea = nullptr;
GLXContext gGlContext = nullptr;
uint8_t gDoubleBuffered = 1;
Widget gMutationShell = nullptr;
int32_t gAwaitingExpose = 0;
char gMutationNewCode = 'A';

namespace {

// Mesa's software renderer mallocs its per-frame work (the bins of every
// primitive) and frees it at the end of the frame; with glibc's default
// trim threshold the freed top of the heap goes back to the system and the
// next frame faults every page in again, which took three quarters of a
// frame of 100,000 atoms as lines. Keeping up to 256 MB of freed heap in
// the process avoids that; large blocks still come from mmap and go back
// when freed.
void KeepFreedHeapMemory() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}


const char kShellTitle[] = "Talmira accellerated with OpenGL";
constexpr int kSplashWidth = 516;
constexpr int kSplashHeight = 278;

Widget gSplashShell = nullptr;
Widget gSplashArea = nullptr;
GLXContext gSplashContext = nullptr;
uint8_t gSplashDoubleBuffered = 1;
XtTranslations gTranslations = nullptr;
bool gActionsAdded = false;

int kDoubleList[] = {GLX_RGBA, GLX_DEPTH_SIZE, 8, GLX_DOUBLEBUFFER, None};
int kSingleList[] = {GLX_RGBA, GLX_DEPTH_SIZE, 8, None};
int kStereoList[] = {GLX_RGBA, GLX_DEPTH_SIZE, 8, GLX_DOUBLEBUFFER, GLX_STEREO, None};

Display* Connection() {
  if (gDisplayShell) return XtDisplay(gDisplayShell);
  return nullptr;
}

Window AreaWindow() { return gDisplayArea ? XtWindow(gDisplayArea) : 0; }

void DisplayExposeHandler(Widget, XtPointer, XEvent* event, Boolean*) {
  if (event->type == Expose) RedrawOnExpose();
}

void DisplayConfigureHandler(Widget, XtPointer, XEvent* event, Boolean*) {
  if (event->type != ConfigureNotify) return;
  if (ApplyConfigureSize(event->xconfigure.width, event->xconfigure.height)) {
    CreateGlContext();
  } else if (gScreenHeight - event->xconfigure.height < 40 && gDisplayShell) {
    gLinkToolbarToDisplay = 0;
    XtMoveWidget(gDisplayShell, 8, 32);
  }
  PlaceDisplayUnderToolbar();
}

// The shell is being destroyed by someone else than CloseDisplayWindow (its
// parent went away): forget the window and its context.
void DisplayShellDestroyed(Widget, XtPointer, XtPointer) {
  if (gDisplayWindowSlot.window == nullptr) return;
  gDisplayWindowSlot.window = nullptr;
  gRender3D = 0;
  if (gGlContext) {
    Display* dpy = XtDisplay(gDisplayShell);
    glXWaitGL();
    glXMakeCurrent(dpy, None, nullptr);
    ForgetSceneBuffers();  // they go with the context
    glXDestroyContext(dpy, gGlContext);
  }
  gGlContext = nullptr;
  gDisplayShell = nullptr;
  gDisplayArea = nullptr;
  if (gViewHooks.DisplayClosed) gViewHooks.DisplayClosed();
}

void DisplayCloseRequested(Widget, XtPointer, XtPointer) {
  CloseDisplayWindow();
}

void AddAreaHandlers() {
  XtAddEventHandler(gDisplayArea, ExposureMask, True, DisplayExposeHandler, nullptr);
  XtAddEventHandler(gDisplayArea, KeyPressMask, False, DisplayKeyPressHandler, nullptr);
  XtAddEventHandler(gDisplayShell, StructureNotifyMask, True, DisplayConfigureHandler, nullptr);
  XtOverrideTranslations(gDisplayArea, gTranslations);
}

void WaitForWindow(Widget w) {
  XtAppContext app = XtWidgetToApplicationContext(w);
  while (!XtWindowOfObject(w)) XtAppProcessEvent(app, XtIMAll);
}

// Chooses a visual from the lists in order; doubleBuffered tells which kind
// was found.
XVisualInfo* ChooseVisual(Display* dpy, bool stereoFirst, uint8_t& doubleBuffered) {
  XVisualInfo* vi = nullptr;
  doubleBuffered = 1;
  if (stereoFirst) vi = glXChooseVisual(dpy, DefaultScreen(dpy), kStereoList);
  if (!vi) vi = glXChooseVisual(dpy, DefaultScreen(dpy), kDoubleList);
  if (!vi) {
    vi = glXChooseVisual(dpy, DefaultScreen(dpy), kSingleList);
    doubleBuffered = 0;
  }
  return vi;
}

// ---------------------------------------------------------------------------
// Start-up picture

std::vector<unsigned char> MakeSplashImage() {
  std::vector<unsigned char> image(static_cast<size_t>(kSplashWidth) * kSplashHeight * 3);
  for (int y = 0; y < kSplashHeight; ++y)
    for (int x = 0; x < kSplashWidth; ++x) {
      unsigned char* p = &image[(static_cast<size_t>(y) * kSplashWidth + x) * 3];
      // A blue gradient with a double helix of spheres across the middle.
      p[0] = static_cast<unsigned char>(10 + y / 6);
      p[1] = static_cast<unsigned char>(20 + y / 4);
      p[2] = static_cast<unsigned char>(70 + y / 2);
      for (int strand = 0; strand < 2; ++strand) {
        const double phase = x * 0.045 + strand * 3.14159;
        const double cy = kSplashHeight * 0.55 + 45 * std::sin(phase);
        const double r = 7 + 3 * std::cos(phase);
        const double d = std::hypot(std::fmod(x, 14.0) - 7, y - cy);
        if (d < r) {
          const double shade = 1.0 - d / r * 0.6;
          p[0] = static_cast<unsigned char>((strand ? 230 : 250) * shade);
          p[1] = static_cast<unsigned char>((strand ? 120 : 200) * shade);
          p[2] = static_cast<unsigned char>((strand ? 60 : 90) * shade);
        }
      }
    }
  // The program's name in the 20-pixel font, near the top (rows run bottom to top).
  const char* name = "Talmira";
  int penX = kSplashWidth / 2 - 35, baseY = kSplashHeight - 50;
  for (const char* c = name; *c; ++c) {
    const BitmapGlyph* g = gFixedFont20.glyphs[static_cast<unsigned char>(*c)];
    if (!g) continue;
    const int bytesPerRow = (g->width + 7) / 8;
    for (int row = 0; g->rows && row < g->height; ++row)
      for (int col = 0; col < g->width; ++col) {
        if (!(g->rows[row * bytesPerRow + col / 8] & (0x80 >> (col % 8)))) continue;
        for (int s = 0; s < 4; ++s) {  // drawn twice as large
          const int x = penX + (col - g->xOrigin) * 2 + (s & 1);
          const int y = baseY + (row - g->yOrigin) * 2 + (s >> 1);
          if (x < 0 || y < 0 || x >= kSplashWidth || y >= kSplashHeight) continue;
          unsigned char* p = &image[(static_cast<size_t>(y) * kSplashWidth + x) * 3];
          p[0] = p[1] = p[2] = 255;
        }
      }
    penX += static_cast<int>(g->advance) * 2;
  }
  return image;
}

const std::vector<unsigned char>& SplashImage() {
  static const std::vector<unsigned char> image = MakeSplashImage();
  return image;
}

void DrawSplashImage() {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glRasterPos3f(-19.8f, -20.0f, 1.0f);
  glDrawPixels(kSplashWidth, kSplashHeight, GL_RGB, GL_UNSIGNED_BYTE, SplashImage().data());
  glFinish();
  if (gSplashDoubleBuffered) glXSwapBuffers(XtDisplay(gSplashShell), XtWindow(gSplashArea));
}

// Events of the start-up picture: its drawing area's, or a key or button
// sent to its shell.
Bool IsSplashEvent(Display*, XEvent* event, XPointer) {
  const Window w = event->xany.window;
  if (!gSplashArea || !gSplashShell) return False;
  if (w == XtWindow(gSplashArea))
    return event->type == Expose || event->type == KeyRelease || event->type == ButtonRelease;
  return w == XtWindow(gSplashShell) && (event->type == KeyRelease || event->type == ButtonRelease);
}

bool OpenSplashWindow() {
  Widget top = GetTopLevelShell();
  if (!top) return false;
  gAppShell = top;
  Display* dpy = XtDisplay(top);
  XVisualInfo* vi = ChooseVisual(dpy, false, gSplashDoubleBuffered);
  if (!vi) {
    std::fputs("Error: couldn't get an RGB, Double-buffered visual\n", stderr);
    return false;
  }
  gSplashContext = glXCreateContext(dpy, vi, nullptr, True);
  if (!gSplashContext) {
    XFree(vi);
    std::fputs("Error: glXCreateContext failed\n", stderr);
    return false;
  }
  const Colormap cmap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
  gSplashShell = XtVaCreatePopupShell(kShellTitle, topLevelShellWidgetClass, gAppShell, XmNtitle, kShellTitle,
                                      XmNmwmDecorations, 2, XmNmwmFunctions, 4, XmNallowShellResize, False,
                                      XmNwidth, kSplashWidth, XmNheight, kSplashHeight, XmNvisual, vi->visual,
                                      XmNdepth, vi->depth, XmNcolormap, cmap, nullptr);
  gSplashArea = XtVaCreateManagedWidget("splashWidget", xmDrawingAreaWidgetClass, gSplashShell, XmNwidth,
                                        kSplashWidth, XmNheight, kSplashHeight, XmNdepth, vi->depth,
                                        XmNcolormap, cmap, nullptr);
  XFree(vi);
  XtRealizeWidget(gSplashShell);
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  XtMoveWidget(gSplashShell, sw / 2 - 260, sh / 3 - 140);
  XtPopup(gSplashShell, XtGrabNone);
  WaitForWindow(gSplashArea);
  glXMakeCurrent(dpy, XtWindow(gSplashArea), gSplashContext);
  XSelectInput(dpy, XtWindow(gSplashArea), KeyReleaseMask | ButtonReleaseMask | ExposureMask);
  return true;
}

void CloseSplashWindow() {
  if (!gSplashShell) return;
  Display* dpy = XtDisplay(gSplashShell);
  glXMakeCurrent(dpy, None, nullptr);
  if (gSplashContext) glXDestroyContext(dpy, gSplashContext);
  gSplashContext = nullptr;
  XtPopdown(gSplashShell);
  XtDestroyWidget(gSplashShell);
  gSplashShell = gSplashArea = nullptr;
  if (gGlContext && AreaWindow()) glXMakeCurrent(dpy, AreaWindow(), gGlContext);
}

// ---------------------------------------------------------------------------
// Mutation pop-up

// A choice in the pop-up is a user action of its own: it mutates the
// residue, which the debug checks look at.
void MutationButton(Widget, XtPointer index, XtPointer) {
  NoteBeforeUserAction();
  MutationMenuChoice(static_cast<int>(reinterpret_cast<intptr_t>(index)));
  CheckAfterUserAction("a click in the mutation pop-up");
}

void MutationShellDestroyed(Widget, XtPointer, XtPointer) {
  // The window manager closed the pop-up: mutate to the letter in force.
  if (!gMutationShell) return;
  gMutationShell = nullptr;
  NoteBeforeUserAction();
  MutatePickedGroup();
  CheckAfterUserAction("the mutation pop-up closed");
}

}  // namespace

Display* DisplayConnection() { return Connection(); }

bool HasStereoVisual() {
  Display* dpy = Connection();
  if (!dpy) return false;
  XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), kStereoList);
  if (!vi) return false;
  XFree(vi);
  return true;
}

bool DisplayContextReady() {
  if (!gGlContext || !gDisplayShell || !AreaWindow() || gDisplayWindowSlot.window == nullptr) return false;
  if (glXGetCurrentContext() != gGlContext) glXMakeCurrent(Connection(), AreaWindow(), gGlContext);
  return true;
}

bool ApplyConfigureSize(int w, int h) {
  const bool shrank = w < gDisplayWidth && h < gDisplayHeight;
  gImageWidth = gDisplayWidth = w;
  gImageHeight = gDisplayHeight = h;
  gDisplayWindowSlot.bounds.right = static_cast<int16_t>(w);
  gDisplayWindowSlot.bounds.bottom = static_cast<int16_t>(h);
  return shrank;
}

void MutationMenuPosition(int pointerX, int pointerY, int& x, int& y) {
  x = std::max(pointerX - 20, 0);
  y = std::max(pointerY - 50, 0);
  if (gStereoOn && gStereoMode == 1) y = 16;
}

void OpenDisplayWindow(int width, int height) {
  if (gDisplayShell) return;
  if (!BuildDisplayWindow(width, height)) {
    std::fputs("could not determine an open window to draw to it with OpenGL!\n", stderr);
    return;
  }
  ResetDisplayPointer();
  ResetDisplayDrawState();
}

int BuildDisplayWindow(int width, int height) {
  gDisplayParent = LatitudeStarted() ? GetWindowCanvasWidget(static_cast<WindowPtr>(gToolbarSlot.window)) : nullptr;
  gAppShell = LatitudeStarted() ? GetTopLevelShell() : nullptr;
  if (!gDisplayParent || !gAppShell) {
    std::fputs("Error: Target ToolWind is not active!\n", stderr);
    return 0;
  }
  // The actions belong to the application context, which is a new one when
  // the Toolbox layer was stopped and started again in the same process (a
  // new context may even have the old one's address): they are added for
  // every window, a few bytes each time.
  XtAppAddActions(*GetXtAppContextPtr(), DisplayActions, kDisplayActionCount);
  if (!gActionsAdded) {
    gTranslations = XtParseTranslationTable(DisplayTranslations);
    gActionsAdded = true;
  }
  gDisplayWidth = std::max(width, 16);
  gDisplayHeight = std::max(height, 16);
  gDisplayShell = XtVaCreatePopupShell(kShellTitle, topLevelShellWidgetClass, gDisplayParent, XmNtitle,
                                       kShellTitle, XmNdeleteResponse, XmDO_NOTHING, nullptr);
  XtAddCallback(gDisplayShell, XmNdestroyCallback, DisplayShellDestroyed, nullptr);
  gDisplayArea = XtVaCreateManagedWidget("GLdrawingArea", xmDrawingAreaWidgetClass, gDisplayShell, XmNwidth,
                                         gDisplayWidth, XmNheight, gDisplayHeight, nullptr);
  AddAreaHandlers();
  if (!CreateGlContext()) {
    XtRemoveCallback(gDisplayShell, XmNdestroyCallback, DisplayShellDestroyed, nullptr);
    XtDestroyWidget(gDisplayShell);
    gDisplayShell = gDisplayArea = nullptr;
    gDisplayWindowSlot.window = nullptr;
    return 0;
  }
  return 1;
}

int CreateGlContext() {
  if (!gDisplayShell) return 0;
  KeepFreedHeapMemory();
  Display* dpy = Connection();
  const bool rebuild = gGlContext != nullptr;
  if (rebuild) {
    glXMakeCurrent(dpy, None, nullptr);
    ForgetSceneBuffers();  // they go with the context
    glXDestroyContext(dpy, gGlContext);
    gGlContext = nullptr;
  }
  XVisualInfo* vi = ChooseVisual(dpy, gStereoOn && gStereoMode == 2, gDoubleBuffered);
  if (!vi) {
    std::fputs("Error: couldn't get an RGB double nor single buffered visual\n", stderr);
    return 0;
  }
  gGlContext = glXCreateContext(dpy, vi, nullptr, True);
  if (!gGlContext) {
    XFree(vi);
    std::fputs("Error: glXCreateContext failed\n", stderr);
    return 0;
  }
  const Colormap cmap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
  if (!rebuild)
    XtVaSetValues(gDisplayShell, XmNvisual, vi->visual, XmNdepth, vi->depth, XmNcolormap, cmap, nullptr);
  if (rebuild) {
    XtDestroyWidget(gDisplayArea);
    gDisplayArea = XtVaCreateWidget("GLdrawingArea", xmDrawingAreaWidgetClass, gDisplayShell, XmNwidth,
                                    gDisplayWidth, XmNheight, gDisplayHeight, XmNdepth, vi->depth,
                                    XmNcolormap, cmap, nullptr);
    AddAreaHandlers();
    XtManageChild(gDisplayArea);
    XtRealizeWidget(gDisplayArea);
  } else {
    XtVaSetValues(gDisplayArea, XmNdepth, vi->depth, XmNcolormap, cmap, nullptr);
    XtRealizeWidget(gDisplayShell);
    XtMoveWidget(gDisplayShell, gDisplayWindowSlot.left, gDisplayWindowSlot.top);
    XtPopup(gDisplayShell, XtGrabNone);
    WaitForWindow(gDisplayArea);
  }
  XFree(vi);
  Atom deleteWindow = XmInternAtom(dpy, const_cast<char*>("WM_DELETE_WINDOW"), False);
  XmAddWMProtocolCallback(gDisplayShell, deleteWindow, DisplayCloseRequested, nullptr);
  glXMakeCurrent(dpy, AreaWindow(), gGlContext);
  gDisplayWindowSlot.window = kDisplayWindowOpen;
  ResetDisplayPointer();
  ResetDisplayDrawState();
  return 1;
}

void CloseDisplayWindow() {
  if (gDisplayWindowSlot.window == nullptr || !gDisplayShell) return;
  if (AreaWindow()) ReadDisplayWindowGeometry();
  gDisplayWindowSlot.window = nullptr;
  gRender3D = 0;
  Display* dpy = Connection();
  XtRemoveCallback(gDisplayShell, XmNdestroyCallback, DisplayShellDestroyed, nullptr);
  if (gMutationShell) {
    XtRemoveCallback(gMutationShell, XmNdestroyCallback, MutationShellDestroyed, nullptr);
    gMutationShell = nullptr;
  }
  if (gGlContext) {
    glXWaitGL();
    glXMakeCurrent(dpy, None, nullptr);
    ForgetSceneBuffers();  // they go with the context
    glXDestroyContext(dpy, gGlContext);
  }
  gGlContext = nullptr;
  XtPopdown(gDisplayShell);
  XtDestroyWidget(gDisplayShell);
  gDisplayShell = gDisplayArea = nullptr;
  XFlush(dpy);
  if (gViewHooks.DisplayClosed) gViewHooks.DisplayClosed();
}

void ResizeDisplayWindow(int width, int height) {
  if (gDisplayShell && width > 0 && height > 0)
    XtResizeWidget(gDisplayShell, static_cast<Dimension>(width), static_cast<Dimension>(height), 0);
}

void MoveDisplayWindow(int x, int y) {
  if (gDisplayShell) XtMoveWidget(gDisplayShell, static_cast<Position>(x), static_cast<Position>(y));
}

void PlaceDisplayUnderToolbar() {
  if (!gLinkToolbarToDisplay) return;
  gDisplayWindowSlot.top = gToolbarSlot.bounds.bottom + gToolbarSlot.top + 100;
  gDisplayWindowSlot.left = gToolbarSlot.left;
  MoveDisplayWindow(gDisplayWindowSlot.left, gDisplayWindowSlot.top);
}

void FollowToolbarWindow() { PlaceDisplayUnderToolbar(); }

void RaiseDisplayWindow(const void* window) {
  if (!window || window != gDisplayWindowSlot.window || !gDisplayShell || !XtWindow(gDisplayShell)) return;
  XRaiseWindow(Connection(), XtWindow(gDisplayShell));
  XFlush(Connection());
}

void RaiseDisplayWindowBehind(WindowPtr sibling) {
  if (!gDisplayWindowSlot.window || !gDisplayShell || !XtWindow(gDisplayShell)) return;
  Widget shell = sibling && IsValidWindow(sibling) ? GetWindowCanvasWidget(sibling) : nullptr;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (!shell || !XtIsRealized(shell)) {
    RaiseDisplayWindow(gDisplayWindowSlot.window);
    return;
  }
  // Through the window manager when there is one: it restacks the frames.
  XWindowChanges changes{};
  changes.sibling = XtWindow(shell);
  changes.stack_mode = Below;
  Display* dpy = Connection();
  XReconfigureWMWindow(dpy, XtWindow(gDisplayShell), DefaultScreen(dpy), CWSibling | CWStackMode, &changes);
  XFlush(dpy);
}

void ReadDisplayWindowGeometry() {
  if (!AreaWindow()) return;
  Dimension width = 0, height = 0;
  XtVaGetValues(gDisplayArea, XmNwidth, &width, XmNheight, &height, nullptr);
  Position x = 0, y = 0;
  XtTranslateCoords(gDisplayArea, 0, 0, &x, &y);
  gDisplayWindowSlot.left = x;
  gDisplayWindowSlot.top = y;
  gImageWidth = gDisplayWidth = width;
  gImageHeight = gDisplayHeight = height;
  gDisplayWindowSlot.bounds.right = static_cast<int16_t>(width);
  gDisplayWindowSlot.bounds.bottom = static_cast<int16_t>(height);
}

void SwapDisplayBuffers() {
  if (!DisplayContextReady()) return;
  glFinish();
  if (gDoubleBuffered) glXSwapBuffers(Connection(), AreaWindow());
}

bool KeyPressPending() {
  XEvent event;
  if (gDisplayShell && AreaWindow())
    return XCheckTypedWindowEvent(Connection(), AreaWindow(), KeyPress, &event);
  if (gSplashShell && gSplashArea && XtWindow(gSplashArea))
    return XCheckTypedWindowEvent(XtDisplay(gSplashShell), XtWindow(gSplashArea), KeyPress, &event);
  return false;
}

void DiscardDisplayPresses() {
  if (!gDisplayShell || !AreaWindow()) return;
  XEvent event;
  while (XCheckTypedWindowEvent(Connection(), AreaWindow(), ButtonPress, &event)) {
  }
}

bool IsGlOutputActive() { return gGlFrameDrawn || gOutputTarget == kTargetOpenGL; }

void ResetDisplayDrawState() {
  gMotionHandler = RotateDrag;
  gBackgroundIndex = Color2Index(gBackgroundColor);
  LoadGlAtomColors();
}

void RedrawOnExpose() {
  if (gDisplayWindowSlot.window == nullptr || !AreaWindow()) return;
  ReadDisplayWindowGeometry();
  XEvent event;
  while (XCheckWindowEvent(Connection(), AreaWindow(), ExposureMask, &event)) {
  }
  if (!gDrawingBusy) RenderDisplayWindow();
  else if (!RedrawDisplayWhileBusy()) gRedrawFlags |= kRedrawDisplay;
  gAwaitingExpose = 0;
}

void DropPendingExposes() {
  if (gDisplayWindowSlot.window == nullptr || !AreaWindow()) return;
  XSync(Connection(), False);
  XEvent event;
  while (XCheckWindowEvent(Connection(), AreaWindow(), ExposureMask, &event)) {
  }
  gAwaitingExpose = 0;
}

void ShowSplashScreen() {
  if (!LatitudeStarted()) return;
  if (!OpenSplashWindow()) return;
  Display* dpy = XtDisplay(gSplashShell);
  glShadeModel(GL_FLAT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-20, 20, -20, 20, -10, 10);
  glViewport(0, 0, 520, 280);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  DrawSplashImage();
  for (;;) {
    XEvent event;
    XIfEvent(dpy, &event, IsSplashEvent, nullptr);
    if (event.type == Expose && event.xexpose.count == 0) DrawSplashImage();
    if (event.type == KeyRelease || event.type == ButtonRelease) break;
  }
  CloseSplashWindow();
}

void ShowMutationMenu() {
  if (gMutationShell && XtIsRealized(gMutationShell)) return;
  if (!gDisplayArea || !AreaWindow()) return;
  Display* dpy = Connection();
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, AreaWindow(), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
  int x = 0, y = 0;
  MutationMenuPosition(winX, winY, x, y);
  // The shell takes the size its twenty buttons ask for in the fonts of
  // this display: a fixed height cut off the last button (VAL).
  gMutationShell = XtVaCreatePopupShell("MutationShell", transientShellWidgetClass, gDisplayArea,
                                        XmNmwmDecorations, 2, XmNmwmFunctions, 4, XmNallowShellResize, True,
                                        nullptr);
  Widget menu = XtVaCreateManagedWidget("MutationMenu", xmRowColumnWidgetClass, gMutationShell,
                                        XmNorientation, XmVERTICAL, XmNpacking, XmPACK_COLUMN, XmNspacing, 0,
                                        nullptr);
  for (int i = 0; i < kAminoAcidCount; ++i) {
    char name[4] = {AminoAcidTable[i].name[0], AminoAcidTable[i].name[1], AminoAcidTable[i].name[2], 0};
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, menu, nullptr);
    XtAddCallback(b, XmNactivateCallback, MutationButton, reinterpret_cast<XtPointer>(static_cast<intptr_t>(i)));
  }
  XtAddCallback(gMutationShell, XmNdestroyCallback, MutationShellDestroyed, nullptr);
  XtRealizeWidget(gMutationShell);
  // The whole list stays on the screen, moved up or left from the pointer
  // when it would reach past an edge.
  Dimension width = 0, height = 0;
  XtVaGetValues(gMutationShell, XmNwidth, &width, XmNheight, &height, nullptr);
  const int screenW = DisplayWidth(dpy, DefaultScreen(dpy)), screenH = DisplayHeight(dpy, DefaultScreen(dpy));
  x = std::max(0, std::min(x, screenW - static_cast<int>(width)));
  y = std::max(0, std::min(y, screenH - static_cast<int>(height)));
  XtMoveWidget(gMutationShell, static_cast<Position>(x), static_cast<Position>(y));
  XtPopup(gMutationShell, XtGrabExclusive);
  Atom deleteWindow = XmInternAtom(dpy, const_cast<char*>("WM_DELETE_WINDOW"), False);
  XmAddWMProtocols(gMutationShell, &deleteWindow, 1);
  XRaiseWindow(dpy, XtWindow(gMutationShell));
}

void MutationMenuChoice(int index) {
  if (index >= 0 && index < kAminoAcidCount) gMutationNewCode = AminoAcidTable[index].code;
  CloseMutationMenu();
}

void CloseMutationMenu() {
  if (!gMutationShell) return;
  Widget shell = gMutationShell;
  gMutationShell = nullptr;
  XtRemoveCallback(shell, XmNdestroyCallback, MutationShellDestroyed, nullptr);
  XtPopdown(shell);
  XtDestroyWidget(shell);
  MutatePickedGroup();
}
