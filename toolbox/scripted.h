// Scripted use of the layer, for tests: post input as a user would give it,
// choose menu items through the menu bar's own path, read back what a window
// shows, and query every menu item's state both in the menu records and in
// the Motif widgets the user sees.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/types.h"

// Input.
void ScriptPostEvent(const EventRecord& event);  // when 0 becomes now
// The mouse as GetMouse, Button, StillDown and WaitMouseUp see it, until
// ScriptReleaseMouse gives it back to X.
void ScriptSetMouse(Point global, bool buttonDown);
void ScriptReleaseMouse();
// Called whenever the program asks whether the scripted button is down
// (Button, StillDown, WaitMouseUp), before the answer is given: a test moves
// the pointer along a drag there and releases the button at its end. Null:
// none.
void ScriptSetMouseStep(std::function<void()> step);
// Virtual key codes GetKeys reports as held (besides the real keyboard).
void ScriptSetKeysDown(const std::vector<int>& codes);
int ScriptQueuedEventCount();
// Beeps (SysBeep) given since the program started.
int ScriptBeepCount();
void ScriptResetEvents();  // empties the queue
// Lets X deliver for ms milliseconds (exposes, configures, widget callbacks).
void ScriptPump(int ms);

// Menus. A choice is refused (false) when the item, its menu or the bar
// title it hangs from is disabled, as the bar would refuse a click.
bool ScriptChooseMenuItem(int16_t menuID, int16_t item, uint16_t modifiers = 0);
struct MenuItemState {
  bool menuExists = false;
  bool menuEnabled = false;
  std::string menuTitle;
  bool widgetMenuSensitive = false;  // the bar title (bar menus only)
  bool exists = false;
  std::string text;
  bool enabled = false;
  bool checked = false;
  char mark = 0;
  char key = 0;
  bool separator = false;
  int16_t submenu = 0;
  bool hasWidget = false;  // false until DrawMenuBar built it
  bool widgetSensitive = false;
  bool widgetChecked = false;
  std::string widgetText;  // the label as Motif shows it
};
MenuItemState ScriptMenuItemState(int16_t menuID, int16_t item);
std::vector<int16_t> ScriptBarMenuIDs();
std::vector<int16_t> ScriptHierarchicalMenuIDs();
Widget ScriptMenuItemWidget(int16_t menuID, int16_t item);

// Pixels. From the screen: what X shows in the window's content now (the
// window must be mapped; overlapping windows show through as they would to
// a user). From the port: the backing pixmap. Rectangles are local.
bool ScriptReadScreenPixels(WindowPtr window, const Rect& local, std::vector<RGBColor>* pixels);
bool ScriptReadPortPixels(GrafPtr port, const Rect& local, std::vector<RGBColor>* pixels);
// A rectangle of the whole screen (global coordinates).
bool ScriptReadRootPixels(const Rect& global, std::vector<RGBColor>* pixels);
