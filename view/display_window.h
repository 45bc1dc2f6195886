// The 3D display window: a Motif top-level popup shell titled "Talmira
// accellerated with OpenGL" holding one XmDrawingArea "GLdrawingArea" with
// a GLX context, parented by the toolbar window's canvas and living outside
// the Toolbox window list. The Toolbox side knows it only through
// gDisplayWindowSlot: window is kDisplayWindowOpen while the GL window
// exists, top and left place the shell, bounds hold the size. Also here:
// the start-up picture in a second small GL window and the amino-acid
// pop-up of the mutation tool.
#pragma once

#include <X11/Intrinsic.h>
#include <GL/glx.h>

#include <cstdint>

#include "toolbox/types.h"

extern Widget gDisplayParent;       // canvas of the toolbar window
extern Widget gAppShell;            // the kit's application shell
extern Widget gDisplayShell;        // null while closed
extern Widget gDisplayArea;         // the "GLdrawingArea"
extern GLXContext gGlContext;       // null while none
extern uint8_t gDoubleBuffered;     // buffers are swapped only when set
extern Widget gMutationShell;       // the mutation pop-up; null while closed
extern int32_t gAwaitingExpose;     // cleared by every expose redraw
extern char gMutationNewCode;       // one-letter code chosen in the mutation pop-up

// Opens the window at the given size unless it is open already; on failure
// prints "could not determine an open window to draw to it with OpenGL!"
// on standard error. Callers pass gDisplayWidth and gDisplayHeight.
void OpenDisplayWindow(int width, int height);
// 1 when built, 0 when the toolbar canvas is missing or no GL visual or
// context could be had (the reason on standard error).
int BuildDisplayWindow(int width, int height);
// Chooses the visual and makes the context (rebuilding the drawing area
// when a context existed). 1 when done, 0 on failure.
int CreateGlContext();
// Records the drawing area's geometry and destroys shell and context; all
// layers stay.
void CloseDisplayWindow();
void ResizeDisplayWindow(int width, int height);
void MoveDisplayWindow(int x, int y);
// Places the window under the toolbar when gLinkToolbarToDisplay is set.
void FollowToolbarWindow();
void PlaceDisplayUnderToolbar();
// Raises the shell when window is the display slot's marker.
void RaiseDisplayWindow(const void* window);
// Raises the shell as high as it goes while staying just behind the given
// program window (null: to the front), so windows that must stay over the
// view do.
void RaiseDisplayWindowBehind(WindowPtr sibling);
// Reads the drawing area's x, y, width and height into the slot and the
// size globals.
void ReadDisplayWindowGeometry();
// glFinish, then the swap when double-buffered.
void SwapDisplayBuffers();
// Takes one pending KeyPress of the display window (or, while it shows,
// of the start-up picture) off the X queue; true when there was one.
bool KeyPressPending();
// Drops the button presses of the display window still queued (clicks made
// while the program was busy), keeping every other event.
void DiscardDisplayPresses();
// True when an OpenGL frame has been drawn or the output target is OpenGL.
bool IsGlOutputActive();
// Rotation mode, background colour index, GL atom colours.
void ResetDisplayDrawState();
// True when the X server offers an OpenGL visual with left and right
// buffers (quad-buffered stereo).
bool HasStereoVisual();
// True when the window and its context exist and the context is current.
bool DisplayContextReady();

// The start-up picture, until a key or button is released on it.
void ShowSplashScreen();
// The twenty amino acids at the pointer; the choice goes to
// gMutationNewCode, then the building library mutates the picked group
// (MutatePickedGroup).
void ShowMutationMenu();
void MutationMenuChoice(int index);
void CloseMutationMenu();

// Where the mutation pop-up goes for a pointer at (x, y) in the drawing
// area: 20 left and 50 up, never negative; y is 16 in above/below stereo.
void MutationMenuPosition(int pointerX, int pointerY, int& x, int& y);

// What a ConfigureNotify of width w and height h does to the size globals;
// true when the drawing area must be rebuilt (both sides shrank).
bool ApplyConfigureSize(int w, int h);

// The expose redraw (read the geometry, drop further queued exposes of the
// drawing area, draw, clear gAwaitingExpose).
void RedrawOnExpose();
// For a caller about to draw the whole view: waits until the X server has
// handled every request (a window just mapped has sent its exposes), then
// drops the exposes of the drawing area queued so far, so that they do not
// draw the same frame again.
void DropPendingExposes();

// The display connection in use (the shell's), or null.
Display* DisplayConnection();
