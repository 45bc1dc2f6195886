// The stereo video-mode switch through the XFree86-VidModeExtension: the
// slowest-refreshing mode of the widest line among those at most half the
// monitor's top vertical sync rate, with the mode in force recorded for
// the way back.
//
// A server without the extension (such as a virtual frame buffer) is
// detected first and nothing changes. A switch that cannot record the mode
// in force is not made (the screen would have no way back), and a failed
// switch unlocks the mode keys again. The caller tells the user, with
// VideoModeFailureText. The mode lists the extension hands out are freed,
// and the recorded mode is kept as a copy of its own.
#include "view/video_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <optional>

#include "view/display_window.h"

namespace {

std::optional<XF86VidModeModeInfo> gSavedVideoMode;
Display* gSavedModeDisplay = nullptr;
VideoModeFailure gLastFailure = VideoModeFailure::kNone;

bool HasVidModeExtension(Display* dpy) {
  int eventBase = 0, errorBase = 0;
  return XF86VidModeQueryExtension(dpy, &eventBase, &errorBase);
}

}  // namespace

int ChooseStereoVideoMode(const std::vector<VideoModeTiming>& modes, uint32_t currentDotclock,
                          uint32_t currentHtotal, float maxVerticalSync, int& savedIndex) {
  const float limit = 0.5f * maxVerticalSync;
  int chosen = -1;
  savedIndex = -1;
  for (int i = static_cast<int>(modes.size()) - 1; i >= 0; --i) {
    const VideoModeTiming& m = modes[i];
    if (m.htotal == 0 || m.vtotal == 0) continue;
    const float refresh = static_cast<float>(m.dotclock) * 1000.0f / m.htotal / m.vtotal;
    if (refresh <= limit && (chosen < 0 || m.htotal >= modes[chosen].htotal)) chosen = i;
    if (m.dotclock == currentDotclock && m.htotal == currentHtotal) savedIndex = i;
  }
  return chosen;
}

VideoModeFailure LastVideoModeFailure() { return gLastFailure; }

const char* VideoModeFailureText(VideoModeFailure failure) {
  switch (failure) {
    case VideoModeFailure::kNone:
      return "";
    case VideoModeFailure::kNoDisplay:
      return "Sorry, there is no connection to the X server to change the video mode.";
    case VideoModeFailure::kNoExtension:
      return "Sorry, this X server cannot change the video mode (it has no XFree86-VidModeExtension).";
    case VideoModeFailure::kNoMode:
      return "Could not find a video mode line in your XF86Config file that matches. Please add a line to this "
             "file with a different resolution than you are using and which has at most 60 Hz refresh time.";
    case VideoModeFailure::kSwitchRefused:
      return "Sorry, the X server refused to switch the video mode.";
  }
  return "";
}

int SwitchToStereoVideoMode() {
  gLastFailure = VideoModeFailure::kNoDisplay;
  Display* dpy = DisplayConnection();
  if (!dpy) return 0;
  gLastFailure = VideoModeFailure::kNoExtension;
  if (!HasVidModeExtension(dpy)) return 0;
  const int screen = DefaultScreen(dpy);
  XF86VidModeLockModeSwitch(dpy, screen, True);
  XF86VidModeMonitor monitor{};
  int dotclock = 0;
  XF86VidModeModeLine line{};
  int count = 0;
  XF86VidModeModeInfo** modes = nullptr;
  int result = 0;
  // A switch made while an earlier one is still in force keeps the earlier
  // way back: the mode in force is then the stereo mode itself.
  const bool keepEarlier = gSavedVideoMode.has_value();
  gLastFailure = VideoModeFailure::kNoMode;
  if (XF86VidModeGetMonitor(dpy, screen, &monitor) && XF86VidModeGetModeLine(dpy, screen, &dotclock, &line) &&
      XF86VidModeGetAllModeLines(dpy, screen, &count, &modes) && monitor.nvsync >= 1 && modes) {
    std::vector<VideoModeTiming> timings;
    for (int i = 0; i < count; ++i) timings.push_back({modes[i]->dotclock, modes[i]->htotal, modes[i]->vtotal});
    int saved = -1;
    const int chosen = ChooseStereoVideoMode(timings, static_cast<uint32_t>(dotclock), line.htotal,
                                             monitor.vsync[0].hi, saved);
    // Without the mode in force there is no way back: no switch then.
    if (chosen >= 0 && (saved >= 0 || keepEarlier)) {
      if (!keepEarlier) {
        gSavedVideoMode = *modes[saved];
        gSavedVideoMode->privsize = 0;
        gSavedVideoMode->c_private = nullptr;
        gSavedModeDisplay = dpy;
      }
      result = XF86VidModeSwitchToMode(dpy, screen, modes[chosen]);
      XSync(dpy, False);
      gLastFailure = result ? VideoModeFailure::kNone : VideoModeFailure::kSwitchRefused;
    }
  }
  if (line.privsize > 0 && line.c_private) XFree(line.c_private);
  if (modes) XFree(modes);
  for (void* p : {static_cast<void*>(monitor.vendor), static_cast<void*>(monitor.model),
                  static_cast<void*>(monitor.hsync), static_cast<void*>(monitor.vsync)})
    if (p) XFree(p);
  // A failed switch leaves the screen as it was: the mode keys unlocked,
  // unless an earlier switch is still in force.
  if (!result && !keepEarlier) {
    gSavedVideoMode.reset();
    gSavedModeDisplay = nullptr;
    XF86VidModeLockModeSwitch(dpy, screen, False);
    XSync(dpy, False);
  }
  return result;
}

int RestoreVideoMode() {
  if (!gSavedVideoMode || !gSavedModeDisplay) return 0;
  const int screen = DefaultScreen(gSavedModeDisplay);
  const int result = XF86VidModeSwitchToMode(gSavedModeDisplay, screen, &*gSavedVideoMode);
  XF86VidModeLockModeSwitch(gSavedModeDisplay, screen, False);
  gSavedVideoMode.reset();
  gSavedModeDisplay = nullptr;
  return result;
}
