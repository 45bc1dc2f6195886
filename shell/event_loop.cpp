// The event loop. The 3D display window is an X window outside the Toolbox
// window list: its exposes, resizes and input arrive through its own
// callbacks inside WaitNextEvent, not through this dispatch. Windows that
// are not built yet simply have no handlers on their slots.
#include "shell/event_loop.h"

#include <algorithm>
#include <map>
#include <string>

#include "build/command_checks.h"
#include "model/layer_lifecycle.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/apple_events.h"
#include "shell/idle.h"
#include "shell/key_handler.h"
#include "shell/menu_state.h"
#include "shell/menu_support.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/single_instance.h"
#include "shell/text_windows.h"
#include "shell/toolbar.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/display_window.h"

EventRecord gEvent;

namespace {

std::map<const WindowSlot*, WindowHandlers> gHandlers;
int32_t gSuspendedToolbarTool = 0;
// Windows are not dragged under the menu bar along the top of the screen.
constexpr int kMenuBarAllowance = 24;

// The slots a Toolbox window can be in, besides the eight text windows.
WindowSlot* const kSlots[] = {&gToolbarSlot, &gControlPanelSlot, &gRamaSlot, &gAlignSlot,
                              &gLayerInfoSlot, &gMapInfoSlot, &gSurfaceInfoSlot};

WindowSlot* SlotOf(WindowPtr window, int* textSlot = nullptr) {
  if (textSlot) *textSlot = -1;
  if (!window) return nullptr;
  for (WindowSlot* slot : kSlots)
    if (slot->window == window) return slot;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (gTextWindows[i].window == window) {
      if (textSlot) *textSlot = i;
      return &gTextWindows[i];
    }
  return nullptr;
}

const WindowHandlers* HandlersOf(const WindowSlot* slot) {
  if (!slot) return nullptr;
  if (slot == &gToolbarSlot && !gHandlers.count(slot)) {
    static WindowHandlers toolbar;
    toolbar.draw = DrawToolbar;
    return &toolbar;
  }
  auto it = gHandlers.find(slot);
  return it == gHandlers.end() ? nullptr : &it->second;
}

void HandleGoAway(WindowPtr window) {
  if (!TrackGoAway(window, gEvent.where)) return;
  int textSlot = -1;
  WindowSlot* slot = SlotOf(window, &textSlot);
  if (!slot) return;
  if (slot == &gToolbarSlot) {
    if (ConfirmDiscardAllLayers(false)) {
      CloseAllLayers();
      gToolbarTool = 0;
    }
  } else if (textSlot >= 0) {
    CloseTextWindow(textSlot);
  } else {
    DisposeWindowRef(slot);
  }
}

void HandleDrag(WindowPtr window) {
  SelectWindow(window);
  int width = 0, height = 0;
  GetScreenSize(&width, &height);
  Rect limits;
  SetRect(&limits, 4, 4 + kMenuBarAllowance, width - 4, height - 4);
  DragWindow(window, gEvent.where, &limits);
  WindowSlot* slot = SlotOf(window);
  if (!slot) return;
  Rect content;
  GetWindowContentGlobal(window, &content);
  if (slot == &gToolbarSlot) {
    slot->top = content.top;
    slot->left = content.left;
    FollowToolbarWindow();
  } else {
    slot->top = content.top + 32;
    slot->left = content.left;
  }
}

// A click brings its window to the front, so that the window commands
// (Close) and the keys act on the window the user clicked. The toolbar
// stands for the 3D view: the view comes over the text windows with it.
void BringClickedWindowForward(WindowPtr window) {
  if (!window) return;
  if (window == gToolbarSlot.window) BringViewToFront();
  else if (FrontWindow() != window) SelectWindow(window);
}

void HandleGrow(WindowPtr window) {
  BringClickedWindowForward(window);
  WindowSlot* slot = SlotOf(window);
  const WindowHandlers* h = HandlersOf(slot);
  if (!h || !h->grown) return;
  // Widening stops at the screen's right edge, where the size box would be
  // out of reach (a window already past it is not made narrower).
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  Rect content;
  GetWindowContentGlobal(window, &content);
  const int toEdge = std::max({static_cast<int>(h->minWidth), content.right - content.left, screenW - content.left});
  const int widest = std::min(h->maxWidth ? h->maxWidth : 9999, toEdge);
  Rect limits;
  SetRect(&limits, h->minWidth, h->minHeight, widest, h->maxHeight ? h->maxHeight : 9999);
  long size = GrowWindow(window, gEvent.where, &limits);
  if (size == 0) return;
  const int width = static_cast<int>(size & 0xFFFF), height = static_cast<int>((size >> 16) & 0xFFFF);
  SizeWindow(window, width, height, true);
  h->grown(width, height);
}

// The window as the debug build's fault lines name it: by its title.
std::string WindowName(WindowPtr window) {
  if (window && window == gToolbarSlot.window) return "the toolbar";
  std::string title;
  if (window) GetWTitle(window, &title);
  return title.empty() ? "a window" : "the window \"" + title + "\"";
}

// A click in a table, list or text window is a user action like a menu
// command (a loop line builds its loop, the Ramachandran plot turns a
// residue).
void HandleContentClick(WindowPtr window) {
  BringClickedWindowForward(window);
  const WindowHandlers* h = HandlersOf(SlotOf(window));
  if (!h || !h->click) return;
  SetPort(window);
  Point local = gEvent.where;
  GlobalToLocal(&local);
  NoteBeforeUserAction();
  h->click(local, gEvent.modifiers);
  CheckAfterUserAction("a click in " + WindowName(window));
}

void HandleKey() {
  const char character = static_cast<char>(gEvent.message & charCodeMask);
  if (gEvent.modifiers & cmdKey) {
    UpdateMenuState();  // a key equivalent finds the menus as the program now is
    DoMenuCommand(MenuKey(character));
    return;
  }
  HandleKeyDown(KeyWindow(), character, gEvent.modifiers & shiftKey, gEvent.modifiers & controlKey,
                gEvent.modifiers & optionKey);
}

}  // namespace

WindowPtr KeyWindow() {
  WindowPtr front = FrontWindow();
  if ((!front || front == gToolbarSlot.window) && gDisplayWindowSlot.window)
    return static_cast<WindowPtr>(gDisplayWindowSlot.window);
  return front;
}

void SetWindowHandlers(WindowSlot* slot, const WindowHandlers& handlers) { gHandlers[slot] = handlers; }

void HandleMouseDown() {
  WindowPtr window = nullptr;
  const int16_t part = FindWindow(gEvent.where, &window);
  switch (part) {
    case inMenuBar: DoMenuCommand(MenuSelect(gEvent.where)); break;
    case inContent: HandleContentClick(window); break;
    case inDrag: HandleDrag(window); break;
    case inGrow: HandleGrow(window); break;
    case inGoAway: HandleGoAway(window); break;
    default: break;
  }
}

void DrawWindowContents(WindowPtr window) {
  WindowSlot* slot = SlotOf(window);
  if (slot == &gControlPanelSlot) {
    gRedrawFlags |= kRedrawPanelHeader | kRedrawPanelRows;
    return;
  }
  if (const WindowHandlers* h = HandlersOf(slot); h && h->draw) {
    GrafPtr keep;
    GetPort(&keep);
    SetPort(window);
    h->draw();
    SetPort(keep);
  }
}

void HandleUpdate(WindowPtr window) {
  BeginUpdate(window);
  DrawWindowContents(window);
  EndUpdate(window);
}

void ServeWindowsBehindModalBox() {
  ServeRedrawsWhileModal();
  // Parts of the program's windows that need drawing again (the boxes draw
  // themselves).
  auto serve = [](WindowSlot* slot) {
    auto* window = static_cast<WindowPtr>(slot->window);
    if (!window || !IsValidWindow(window) || IsDialog(window) || !SlotDrawableWhileModal(slot)) return;
    Rect update;
    GetWindowUpdateRect(window, &update);
    if (!EmptyRect(&update)) HandleUpdate(window);
  };
  for (WindowSlot* slot : kSlots) serve(slot);
  for (WindowSlot& slot : gTextWindows) serve(&slot);
  // The Control Panel's update asks for its rows through the word.
  ServeRedrawsWhileModal();
}

void HandleActivate(WindowPtr window, bool) {
  if (window && GetWindowKind(window) >= 0) SetPort(window);
}

void HandleSuspendResume() {
  if (gEvent.message & 1) {
    gToolbarTool = gSuspendedToolbarTool;
    GetScreenSize(&gScreenWidth, &gScreenHeight);
  } else {
    gSuspendedToolbarTool = gToolbarTool;
    gToolbarTool = 0;
  }
}

void AdjustCursor() {
  // A watch left by an operation that ended goes back to the arrow; the 3D
  // view's own tool cursors stay.
  if (CursHandle cursor = CurrentCursor(); cursor && CursorResourceID(cursor) == watchCursor) InitCursor();
  // Windows that follow the pointer (the Align window names the residue
  // under it) hear of every move, and every half second while it rests.
  static const WindowSlot* hovered = nullptr;
  static Point last;
  static uint32_t deadline = 0;
  static bool blink = false;
  GrafPtr keep;
  GetPort(&keep);
  Point global;
  GetMouse(&global);
  if (keep) LocalToGlobal(&global);
  WindowPtr window = nullptr;
  const int16_t part = FindWindow(global, &window);
  const WindowSlot* slot = part == inContent ? SlotOf(window) : nullptr;
  const WindowHandlers* h = HandlersOf(slot);
  if (hovered && hovered != slot) {
    if (const WindowHandlers* before = HandlersOf(hovered); before && before->leave && hovered->window) before->leave();
    hovered = nullptr;
  }
  if (!h || !h->hover) return;
  const bool moved = hovered != slot || global.h != last.h || global.v != last.v;
  if (!moved && TickCount() <= deadline) return;
  blink = moved ? true : !blink;
  hovered = slot;
  last = global;
  deadline = TickCount() + 30;
  Point local = global;
  SetPort(window);
  GlobalToLocal(&local);
  h->hover(local, blink);
  SetPort(keep);
}

void DispatchEvent() {
  gEventModifiers = gEvent.modifiers;
  ServiceIdle();
  bool refreshMenus = false;
  switch (gEvent.what) {
    case mouseDown:
      HandleMouseDown();
      refreshMenus = true;
      break;
    case keyDown:
    case autoKey:
      HandleKey();
      refreshMenus = true;
      break;
    case updateEvt:
      HandleUpdate(reinterpret_cast<WindowPtr>(gEvent.message));
      refreshMenus = true;
      break;
    case activateEvt:
      HandleActivate(reinterpret_cast<WindowPtr>(gEvent.message), gEvent.modifiers & activeFlag);
      refreshMenus = true;
      break;
    case osEvt:
      HandleSuspendResume();
      break;
    case kHighLevelEvent:
      AEProcessAppleEvent(gEvent);
      break;
    default:
      break;
  }
  if (refreshMenus) UpdateMenuState();
}

void RunEventLoopOnce() {
  WaitNextEvent(everyEvent, &gEvent, 10);
  std::string handed;
  if (gIsMaster) QueueHandedOverFiles();
  if (TakeHandedOverFile(&handed)) HandleOpenDocuments({handed});
  AdjustCursor();
  DispatchEvent();
}

void RunEventLoop() {
  while (!gQuitFlag) RunEventLoopOnce();
}
