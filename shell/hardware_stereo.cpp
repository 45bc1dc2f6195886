// Hardware stereo. Every window slot has a mono and a stereo place: entering
// keeps the mono place and takes the stereo one, leaving keeps where the
// window is as its stereo place for the next time. The toolbar and the info
// windows move; the text windows, the Ramachandran plot, the Control Panel
// and the Align window close, and those three reopen on leaving.
//
// A failed switch is told once and turns stereo off with nothing changed,
// so the next Stereo View enters again instead of leaving a stereo that
// never began; leaving touches the windows and the video mode only after an
// entry that succeeded. Quad-buffered stereo without a stereo visual is
// refused before the screen is switched.
#include "shell/hardware_stereo.h"

#include "model/alerts.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/rama_window.h"
#include "shell/text_windows.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/display_window.h"
#include "view/redraw.h"
#include "view/video_modes.h"

namespace {

constexpr uint32_t kStereoRedraw = 0x146F;

bool gEntered = false;
// The mono arrangement of the display window while stereo is on.
uint8_t gMonoLinkToolbar = 0;
int32_t gMonoDisplayLeft = 0;
int32_t gMonoDisplayWidth = 0;
int32_t gMonoDisplayHeight = 0;

std::string RealSwitch() {
  if (SwitchToStereoVideoMode()) return "";
  return VideoModeFailureText(LastVideoModeFailure());
}

void SwapIntoStereo(WindowSlot& slot) {
  slot.normalTop = slot.top;
  slot.normalBounds = slot.bounds;
  slot.top = slot.stereoTop;
  slot.bounds = slot.stereoBounds;
}

void SwapBack(WindowSlot& slot) {
  slot.stereoTop = slot.top;
  slot.stereoBounds = slot.bounds;
  slot.top = slot.normalTop;
  slot.bounds = slot.normalBounds;
}

void MoveIfOpen(WindowSlot& slot) {
  if (slot.window) MoveWindow(static_cast<WindowPtr>(slot.window), slot.left, slot.top, false);
}

// Swaps a window that stays open into stereo and moves it there.
void MoveIntoStereo(WindowSlot& slot) {
  SwapIntoStereo(slot);
  slot.wasOpen = slot.window ? 1 : 0;
  MoveIfOpen(slot);
}

// Swaps a window that stereo closes into stereo and closes it.
void CloseIntoStereo(WindowSlot& slot) {
  SwapIntoStereo(slot);
  slot.wasOpen = slot.window ? 1 : 0;
  DisposeWindowRef(&slot);
}

// Swaps a window back and closes it; true when it was open as stereo began.
bool CloseBack(WindowSlot& slot) {
  SwapBack(slot);
  DisposeWindowRef(&slot);
  return slot.wasOpen != 0;
}

void CloseTextAndDisplayWindows() {
  for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
  DisposeDisplayWindow();
}

void OpenDisplay(int width, int height) {
  if (gDisplayWindowCalls.open) gDisplayWindowCalls.open(width, height);
  gRedrawFlags |= kStereoRedraw;
}

}  // namespace

HardwareStereoCalls RealHardwareStereoCalls() {
  HardwareStereoCalls calls;
  calls.switchToStereo = RealSwitch;
  calls.restore = RestoreVideoMode;
  calls.hasStereoVisual = HasStereoVisual;
  return calls;
}

HardwareStereoCalls gHardwareStereoCalls = RealHardwareStereoCalls();

bool InHardwareStereo() { return gEntered; }

void EnterHardwareStereo() {
  if (gEntered) return;
  if (gStereoHardware != 1 && gStereoHardware != 2) {
    gStereoMode = 0;
    return;
  }
  const int mode = gStereoHardware;
  if (mode == 2 && !(gHardwareStereoCalls.hasStereoVisual && gHardwareStereoCalls.hasStereoVisual())) {
    ShowAlert("Sorry, this display offers no OpenGL visual with left and right buffers, which quad-buffered "
              "hardware stereo needs. Choose another kind of stereo in the stereo settings.");
    gStereoOn = 0;
    gRedrawFlags |= kRedrawDisplay;
    return;
  }
  const std::string failure = gHardwareStereoCalls.switchToStereo
                                  ? gHardwareStereoCalls.switchToStereo()
                                  : VideoModeFailureText(VideoModeFailure::kNoDisplay);
  if (!failure.empty()) {
    ShowAlert(failure);
    gStereoOn = 0;
    gRedrawFlags |= kRedrawDisplay;
    return;
  }
  gEntered = true;
  ShowAlert("It is safe now to turn on the Hardware Stereo.");
  gStereoMode = mode;
  CloseTextAndDisplayWindows();
  gMonoLinkToolbar = gLinkToolbarToDisplay;
  gMonoDisplayLeft = gDisplayWindowSlot.left;
  gMonoDisplayWidth = gDisplayWidth;
  gMonoDisplayHeight = gDisplayHeight;

  gLinkToolbarToDisplay = 0;
  for (WindowSlot* slot : {&gToolbarSlot, &gLayerInfoSlot, &gMapInfoSlot, &gSurfaceInfoSlot}) MoveIntoStereo(*slot);
  for (WindowSlot& slot : gTextWindows) CloseIntoStereo(slot);
  for (WindowSlot* slot : {&gRamaSlot, &gControlPanelSlot, &gAlignSlot}) CloseIntoStereo(*slot);
  gDisplayWindowSlot.wasOpen = gDisplayWindowSlot.window ? 1 : 0;
  SwapIntoStereo(gDisplayWindowSlot);

  gDisplayWidth = gScreenWidth;
  gDisplayWindowSlot.left = 0;
  gDisplayWindowSlot.top = -10;
  gDisplayHeight = mode == 2 ? gScreenHeight / 2 - 24 : gScreenHeight + 35;
  OpenDisplay(gDisplayWidth, gDisplayHeight);
}

void LeaveHardwareStereo() {
  if (!gEntered) {
    gStereoOn = 0;
    gRedrawFlags |= kRedrawDisplay;
    return;
  }
  if (ConfirmAlertDefaultNo("WARNING: you must turn off the Hardware Stereo device before changeing back the "
                            "screen frequency. Did you already do so?") == 1) {
    if (!gHardwareStereoCalls.restore || gHardwareStereoCalls.restore() == 0)
      ShowAlert("Could not find your old setting for the video mode.");
  }
  gEntered = false;
  CloseTextAndDisplayWindows();

  for (WindowSlot* slot : {&gToolbarSlot, &gLayerInfoSlot, &gMapInfoSlot, &gSurfaceInfoSlot}) {
    SwapBack(*slot);
    MoveIfOpen(*slot);
  }
  gDisplayWidth = gMonoDisplayWidth;
  gDisplayHeight = gMonoDisplayHeight;
  for (WindowSlot& slot : gTextWindows) CloseBack(slot);
  const bool layer = IsLoadedLayer(gCurrentLayer);
  if (CloseBack(gRamaSlot) && layer) {
    OpenRamaPlot(gCurrentLayer);
  }
  if (CloseBack(gControlPanelSlot) && layer) OpenControlPanel(gCurrentLayer);
  if (CloseBack(gAlignSlot)) OpenAlignWindow(0);

  SwapBack(gDisplayWindowSlot);
  gStereoOn = 0;
  DisposeDisplayWindow();
  gDisplayWindowSlot.left = gMonoDisplayLeft;
  gLinkToolbarToDisplay = gMonoLinkToolbar;
  OpenDisplay(gMonoDisplayWidth, gMonoDisplayHeight);
}
