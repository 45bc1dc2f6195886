// The display window's links to the shell. Keys typed in the 3D view with
// the command modifier go to the menus, with their modifiers for that
// command; other keys go to the key handler; the drag cursors
// are the colour cursors loaded at start-up.
#include "shell/view_link.h"

#include "model/services.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/apple_events.h"
#include "shell/event_loop.h"
#include "shell/key_handler.h"
#include "shell/menu_state.h"
#include "shell/menu_support.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/display_input.h"
#include "view/display_window.h"
#include "view/redraw.h"
#include "view/torsion_controls.h"
#include "view/view_hooks.h"

namespace {

// A view made anew opens behind the program's open windows (the logs and
// tables left up after its layers were closed), never over them.
int OpenDisplay(int width, int height) {
  const bool made = gDisplayWindowSlot.window == nullptr;
  OpenDisplayWindow(width, height);
  if (!gDisplayWindowSlot.window) return 1;
  if (made) {
    WindowPtr hindmost = nullptr;
    for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
      if (IsWindowVisible(w)) hindmost = w;
    if (hindmost) RaiseDisplayWindowBehind(hindmost);
  }
  return 0;
}

void MenuKeyFromView(char character, int modifiers) {
  // The key's own modifiers, for this command only; the menus as the
  // program now is (a pick may have changed Undo since the last refresh).
  const uint16_t keep = gEventModifiers;
  gEventModifiers = static_cast<uint16_t>(modifiers);
  UpdateMenuState();
  DoMenuCommand(MenuKey(character));
  gEventModifiers = keep;
  gRedrawFlags |= kRedrawMenus;
}

void KeyFromView(char character, int shift, int control, int) {
  // A key typed over the view acts on the window in front, as every key,
  // but for the keys that act only in the view: the view is what the user
  // is looking at when stepping residues, tools or contour levels there.
  const bool view = KeyActsInTheView(character, shift != 0, control != 0);
  HandleKeyDown(view ? static_cast<WindowPtr>(gDisplayWindowSlot.window) : KeyWindow(), character, shift != 0,
                control != 0, false);
}

void DisplayClosed() { gRedrawFlags |= kRedrawMenus; }

void DragCursor(int cursor) {
  if (cursor >= 0 && cursor < kColorCursorCount && gColorCursors[cursor]) SetCCursor(gColorCursors[cursor]);
}

}  // namespace

void InstallViewLinks() {
  gDisplayWindowCalls.open = OpenDisplay;
  gDisplayWindowCalls.close = CloseDisplayWindow;
  gDisplayWindowCalls.render = RedrawDisplayWindow;
  gServices.CloseDisplayWindow = CloseDisplayWindow;
  gViewHooks.DoMenuKey = MenuKeyFromView;
  gViewHooks.HandleKeyDown = KeyFromView;
  gViewHooks.DisplayClosed = DisplayClosed;
  gViewHooks.SetDragCursor = DragCursor;
  gViewHooks.ViewClicked = BringViewToFront;
  // The GL view keeps no copy of what a closed box covered: draw it whole.
  SetModalBoxClosedHook([] {
    if (gDisplayWindowSlot.window) gRedrawFlags |= kRedrawDisplay;
  });
  SetModalWindowService(ServeWindowsBehindModalBox);
}
