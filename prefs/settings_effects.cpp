// Carrying changed settings into what shows them. A preferences file read
// while the program runs goes through the same steps as at start-up
// (windows fitted to the screen, display size from its slot, colour
// indices), and further: the open display window is resized and moved, the
// toolbar moved, and the group colours that followed the old background
// and label colours follow the new ones, so a file never leaves the 3D view
// in a corner of its window or the atoms in the old background colour.
#include "prefs/settings_effects.h"

#include <algorithm>

#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/display_limits.h"
#include "prefs/preferences.h"
#include "prefs/window_rect.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/display_window.h"

namespace {

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void CarryBackground(const RGBColor& old, const RGBColor& now) {
  if (SameColor(old, now)) return;
  const int32_t oldIndex = Color2Index(old);
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) ReplaceGroupColor(layer, now, oldIndex, 0);
  gRedrawFlags |= kRedrawDisplay;
}

void CarryLabelColor(const RGBColor& old, const RGBColor& now) {
  const int32_t oldIndex = Color2Index(old);
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) ReplaceLabelColor(layer, now, oldIndex);
  gLabelColorIndex = Color2Index(now);
  gRedrawFlags |= kRedrawDisplay;
}

}  // namespace

void ApplyBackgroundColor(const RGBColor& color) {
  const RGBColor old = gBackgroundColor;
  gBackgroundColor = color;
  CarryBackground(old, color);
}

void ApplyLabelColor(const RGBColor& color) {
  const RGBColor old = gLabelColor;
  gLabelColor = color;
  CarryLabelColor(old, color);
}

void ApplyDisplaySize(int width, int height) {
  gDisplayWindowSlot.bounds.right = static_cast<int16_t>(std::clamp(width, kMinDisplayWidth, kMaxDisplaySize));
  gDisplayWindowSlot.bounds.bottom = static_cast<int16_t>(std::clamp(height, kMinDisplayHeight, kMaxDisplaySize));
  FitWindowSlotsToScreen();
  ResizeDisplayWindow(gDisplayWidth, gDisplayHeight);
  gRedrawFlags |= kRedrawDisplay;
}

int ReadPreferencesWhileRunning(const std::string& path) {
  const RGBColor background = gBackgroundColor, label = gLabelColor;
  const int result = ReadPreferences(path);
  if (result != 0) return result;
  FitWindowSlotsToScreen();
  if (gDisplayWindowSlot.window) {
    MoveDisplayWindow(gDisplayWindowSlot.left, gDisplayWindowSlot.top);
    ResizeDisplayWindow(gDisplayWidth, gDisplayHeight);
  }
  gServices.MoveToolbarWindow();
  UpdateColorIndices();
  CarryBackground(background, gBackgroundColor);
  CarryLabelColor(label, gLabelColor);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawPanelHeader | kRedrawAlign | kRedrawRama |
                  kRedrawLayerInfo | kRedrawMapInfo | kRedrawSurfaceInfo | kRedrawToolbar | kRedrawMenus;
  return 0;
}
