// The stereo video-mode switch through the XFree86-VidModeExtension: the
// slowest-refreshing mode of the widest line among those at most half the
// monitor's top vertical sync rate, with the mode in force recorded for
// the way back.
//
// Departures: a server without the extension (such as a virtual frame
// buffer) is detected first; the user is told and nothing changes. The
// mode lists the extension hands out are freed, and the recorded mode is
// kept as a copy of its own.
#include "view/video_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <optional>

#include "model/alerts.h"
#include "view/display_window.h"

namespace {

std::optional<XF86VidModeModeInfo> gSavedVideoMode;
Display* gSavedModeDisplay = nullptr;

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

int SwitchToStereoVideoMode() {
  Display* dpy = DisplayConnection();
  if (!dpy) return 0;
  if (!HasVidModeExtension(dpy)) {
    ShowAlert("Sorry, this X server cannot change the video mode (it has no XFree86-VidModeExtension).");
    return 0;
  }
  const int screen = DefaultScreen(dpy);
  XF86VidModeLockModeSwitch(dpy, screen, True);
  XF86VidModeMonitor monitor{};
  int dotclock = 0;
  XF86VidModeModeLine line{};
  int count = 0;
  XF86VidModeModeInfo** modes = nullptr;
  if (!XF86VidModeGetMonitor(dpy, screen, &monitor) || !XF86VidModeGetModeLine(dpy, screen, &dotclock, &line) ||
      !XF86VidModeGetAllModeLines(dpy, screen, &count, &modes) || monitor.nvsync < 1) {
    if (modes) XFree(modes);
    return 0;
  }
  std::vector<VideoModeTiming> timings;
  for (int i = 0; i < count; ++i) timings.push_back({modes[i]->dotclock, modes[i]->htotal, modes[i]->vtotal});
  int saved = -1;
  const int chosen = ChooseStereoVideoMode(timings, static_cast<uint32_t>(dotclock), line.htotal,
                                           monitor.vsync[0].hi, saved);
  if (saved >= 0) {
    gSavedVideoMode = *modes[saved];
    gSavedVideoMode->privsize = 0;
    gSavedVideoMode->c_private = nullptr;
    gSavedModeDisplay = dpy;
  }
  int result = 0;
  if (chosen >= 0) {
    result = XF86VidModeSwitchToMode(dpy, screen, modes[chosen]);
    XSync(dpy, False);
  }
  XFree(modes);
  for (void* p : {static_cast<void*>(monitor.vendor), static_cast<void*>(monitor.model),
                  static_cast<void*>(monitor.hsync), static_cast<void*>(monitor.vsync)})
    if (p) XFree(p);
  return result;
}

int RestoreVideoMode() {
  if (!gSavedVideoMode || !gSavedModeDisplay) return 0;
  const int screen = DefaultScreen(gSavedModeDisplay);
  const int result = XF86VidModeSwitchToMode(gSavedModeDisplay, screen, &*gSavedVideoMode);
  XF86VidModeLockModeSwitch(gSavedModeDisplay, screen, False);
  return result;
}
