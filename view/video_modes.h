// The switch of the X screen to a video mode slow enough for shutter
// glasses (and back) through the XFree86-VidModeExtension.
#pragma once

#include <cstdint>
#include <vector>

// One video mode as the mode switch sees it.
struct VideoModeTiming {
  uint32_t dotclock = 0;  // kHz
  uint32_t htotal = 0;
  uint32_t vtotal = 0;
};
// Index of the mode to switch to for a monitor whose vertical sync tops at
// maxVerticalSync Hz: refresh (dotclock x 1000 / htotal / vtotal) at most
// half of it, the largest htotal winning, on a tie the lower index; -1 when
// none qualifies. savedIndex gets the mode with the current dotclock and
// htotal (-1 when none).
int ChooseStereoVideoMode(const std::vector<VideoModeTiming>& modes, uint32_t currentDotclock,
                          uint32_t currentHtotal, float maxVerticalSync, int& savedIndex);

// Why the last SwitchToStereoVideoMode returned 0.
enum class VideoModeFailure {
  kNone,
  kNoDisplay,      // no connection to the X server
  kNoExtension,    // the server has no XFree86-VidModeExtension
  kNoMode,         // no mode is slow enough, or the mode in force is not among the modes
  kSwitchRefused,  // the server refused the switch
};
VideoModeFailure LastVideoModeFailure();
// The alert for a failure of the switch ("" for kNone).
const char* VideoModeFailureText(VideoModeFailure failure);

// Switches to the stereo mode (locking the mode keys while it is in force);
// 0 when it did not switch (LastVideoModeFailure says why; the mode keys are
// unlocked again and nothing changed). It never switches without knowing
// the way back: the mode in force must be among the server's modes.
int SwitchToStereoVideoMode();
// Switches back to the mode recorded by the switch and unlocks; 0 when none
// was recorded.
int RestoreVideoMode();
