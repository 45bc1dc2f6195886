// The redraw driver of the 3D view: one frame under the busy guard, mono or
// as a stereo pair (split viewport in the one back buffer for side by side
// and above/below, the right and left back buffers for hardware stereo,
// right eye first), then presented.
//
// Departure: a redraw with no display window or no GL context returns
// without touching OpenGL (callers do not check the window).
#include "view/redraw.h"

#include <GL/gl.h>

#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "view/camera.h"
#include "view/display_input.h"
#include "view/display_window.h"
#include "view/frame.h"

uint8_t gGlFrameDrawn = 0;

namespace {

bool gFrameInProgress = false;  // a frame is being drawn: nothing else may draw into it

void DrawPasses() {
  gOutputTarget = kTargetOpenGL;
  gGlFrameDrawn = 1;
  UpdateSceneBox();
  if (StereoIsDrawn()) {
    if (gStereoMode == 0 || gStereoMode == 1) {
      glDrawBuffer(GL_BACK);
      gStereoEye = 0;
      DrawFrame();
      gStereoEye = 1;
      DrawFrame();
    } else {
      gStereoEye = 0;
      glDrawBuffer(GL_BACK_RIGHT);
      DrawFrame();
      glFinish();
      gStereoEye = 1;
      glDrawBuffer(GL_BACK_LEFT);
      DrawFrame();
      glFinish();
      glDrawBuffer(GL_BACK);
    }
  } else {
    gStereoEye = 0;
    if (gDoubleBuffered) glDrawBuffer(GL_BACK);
    DrawFrame();
  }
}

}  // namespace

bool RenderDisplayFrameUnswapped() {
  if (gDrawingBusy) return false;
  if (!DisplayContextReady()) return false;
  gDrawingBusy = 1;
  gFrameInProgress = true;
  DrawPasses();
  glFinish();
  gFrameInProgress = false;
  gDrawingBusy = 0;
  return true;
}

void RenderDisplayWindow() {
  if (gDrawingBusy) return;
  if (!DisplayContextReady()) return;
  gDrawingBusy = 1;
  gFrameInProgress = true;
  DrawPasses();
  SwapDisplayBuffers();
  gFrameInProgress = false;
  gDrawingBusy = 0;
}

bool RedrawDisplayWhileBusy() {
  if (gFrameInProgress || (gDrawingBusy & kDisplayRebuildBusy) || !DisplayContextReady()) return false;
  const uint32_t busy = gDrawingBusy;
  gDrawingBusy |= 1;
  gFrameInProgress = true;
  DrawPasses();
  SwapDisplayBuffers();
  gFrameInProgress = false;
  gDrawingBusy = busy;
  return true;
}

void RedrawDisplayWindow() {
  // A drag whose release went to a dialog or pop-up is over: the frame is
  // the still one, with labels, maps and the cell.
  EndButtonSessionIfReleased();
  RenderDisplayWindow();
}

void EraseDisplayWindow() { ClearDisplayWindow(); }

void ClearDisplayWindow() {
  if (gDisplayWindowSlot.window == nullptr || !DisplayContextReady()) return;
  glClearColor(gBackgroundColor.red / 65535.0f, gBackgroundColor.green / 65535.0f,
               gBackgroundColor.blue / 65535.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SwapDisplayBuffers();
}
