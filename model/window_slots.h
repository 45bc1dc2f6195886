// The fixed record of each program window and the program's slots. The model
// knows no windows: the window and scroll-bar fields are opaque pointers the
// shell fills. The display window's slot holds kDisplayWindowOpen while its
// OpenGL window exists. Start-up gives every slot its position and size from
// the screen size (InitApplicationState); the preferences file keeps top,
// left, the bottom and right of bounds and stereoBounds, and stereoTop.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/values.h"

struct WindowSlot {
  void* window = nullptr;       // the Toolbox window; null while closed
  Rect bounds;                  // content size: top and left 0, bottom height, right width
  Rect normalBounds;            // bounds saved while stereo mode is on
  Rect stereoBounds;            // bounds used in stereo mode
  void* scrollBar = nullptr;    // horizontal scroll bar
  void* scrollBar2 = nullptr;   // vertical scroll bar
  int32_t visibleCount = 0;     // rows or columns that fit
  int32_t top = 0;              // global position of the content's top-left corner
  int32_t left = 0;
  int32_t normalTop = 0;        // top saved while stereo mode is on
  int32_t stereoTop = 0;        // top used in stereo mode
  std::string title;            // at most 63 characters
  uint8_t wasOpen = 0;          // open when stereo mode began
};

// The display window's slot holds this instead of a window pointer.
inline void* const kDisplayWindowOpen = reinterpret_cast<void*>(1);

constexpr int kTextWindowCount = 8;

extern WindowSlot gDisplayWindowSlot;
extern WindowSlot gToolbarSlot;
extern WindowSlot gControlPanelSlot;
extern WindowSlot gLayerInfoSlot;
extern WindowSlot gSurfaceInfoSlot;
extern WindowSlot gMapInfoSlot;
extern WindowSlot gAlignSlot;
extern WindowSlot gTextWindows[kTextWindowCount];
extern WindowSlot gRamaSlot;
extern WindowSlot gProgressWindow;

// A Rect of the given size at top and left 0.
inline Rect SizeRect(int width, int height) {
  Rect r;
  r.bottom = static_cast<int16_t>(height);
  r.right = static_cast<int16_t>(width);
  return r;
}
