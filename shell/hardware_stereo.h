// Hardware stereo: the screen switched to a video mode slow enough for
// shutter glasses, the 3D view filling the screen and the other windows in
// their stereo places; leaving puts the video mode and every window back.
#pragma once

#include <string>

// The video-mode switch and the stereo visual behind hardware stereo. They
// start as the real X calls; tests make them succeed or fail.
struct HardwareStereoCalls {
  // "" when the screen is now in the stereo mode; else the alert telling why not.
  std::string (*switchToStereo)() = nullptr;
  // Nonzero when the mode in force before the switch is back.
  int (*restore)() = nullptr;
  // True when an OpenGL visual with left and right buffers exists.
  bool (*hasStereoVisual)() = nullptr;
};
extern HardwareStereoCalls gHardwareStereoCalls;
// The real X calls.
HardwareStereoCalls RealHardwareStereoCalls();

// Switches the video mode and moves the windows to their stereo places.
// The caller has set gStereoOn; when the switch cannot be made the user is
// told once, stereo goes off and nothing else changes.
void EnterHardwareStereo();
// Asks whether the stereo device is off, restores the video mode when it is
// and the mono arrangement of the windows in any case; stereo goes off.
// After an entry that did not happen only stereo goes off.
void LeaveHardwareStereo();
// True between an entry that succeeded and its leaving.
bool InHardwareStereo();
