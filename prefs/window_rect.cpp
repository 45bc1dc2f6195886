// Acceptance of remembered window placements against the screen size. The
// test is on the numbers only: nothing is moved or clamped, so a window
// either comes back exactly where it was or stays at its start-up place.
#include "prefs/window_rect.h"

#include "model/settings.h"
#include "model/window_slots.h"

bool RestoreWindowRect(WindowSlot& slot, int16_t left, int16_t top, uint16_t width, uint16_t height) {
  // Wide arithmetic: the sums of 16-bit values never overflow here.
  long t = top, l = left, w = width, h = height;
  if (t < -8 || l + w >= gScreenWidth - 8L || t + h >= gScreenHeight - 8L) return false;
  slot.top = top;
  slot.left = left;
  slot.bounds.right = static_cast<int16_t>(width);
  slot.bounds.bottom = static_cast<int16_t>(height);
  return true;
}

bool RestoreStereoRect(WindowSlot& slot, int16_t top, uint16_t width, uint16_t height) {
  long t = top, w = width, h = height;
  if (t < -8 || w >= gScreenWidth || t + h >= gScreenHeight / 2) return false;
  slot.stereoTop = top;
  slot.stereoBounds.right = static_cast<int16_t>(width);
  slot.stereoBounds.bottom = static_cast<int16_t>(height);
  return true;
}
