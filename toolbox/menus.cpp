// Menu Manager: the menu records (built from MENU resources), the menu list
// of the bar and of the hierarchical menus, and their Motif widgets. The
// records are the truth; the widgets follow them: a change of state or text
// goes to the widget at once, a change of structure (items inserted or
// deleted, menus inserted) rebuilds the widgets at the next DrawMenuBar.
// Items are toggle buttons whose indicator shows only the check mark; a
// choice resets the toggle to the record's mark, so only CheckItem changes
// it. A choice is posted as a mouse-down in the bar carrying the choice,
// which MenuSelect hands back for that event.
#include "toolbox/menus.h"

#include <Xm/CascadeB.h>
#include <Xm/MwmUtil.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/kit_private.h"
#include "toolbox/resources.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "toolbox/x_events.h"

// One item as the program sees it, with its number implied by its position in the menu: index 0 is
// item 1. The widget pointer is filled by BuildItems and is null until the item has been built, so
// code that touches it tests it first.
struct MenuItemRecord {
  std::string text;
  char key = 0;
  // Character recorded as the mark, 0 for none. The toggle button can only show set or unset, so
  // every nonzero mark looks the same on screen.
  char mark = 0;
  bool enabled = true;
  bool separator = false;
  // Resource-style id, not a pointer, so an item may name a submenu that has not been made or
  // inserted yet; it is looked up each time the items are built.
  int16_t submenu = 0;
  Widget widget = nullptr;
};

// A menu's record together with the widgets made for it. Callers hold its address as the
// MenuHandle, so the record must stay at one address for as long as it exists.
struct MenuInfo {
  int16_t id = 0;
  std::string title;
  std::vector<MenuItemRecord> items;
  bool enabled = true;
  Widget pane = nullptr;
  Widget cascade = nullptr;  // the bar's cascade button of a bar menu
  // Set when the item widgets no longer match the records; BuildItems clears it after making them
  // anew.
  bool itemsDirty = true;
};

namespace {

// Owns the records. Holding them through unique_ptr keeps handles valid when the vector grows,
// while gBar and gHier below merely point into this list.
std::vector<std::unique_ptr<MenuInfo>> gMenus;  // every menu made
std::vector<MenuHandle> gBar;                   // in bar order
std::vector<MenuHandle> gHier;                  // hierarchical menus, in insertion order
Widget gBarShell = nullptr;
Widget gBarWidget = nullptr;
bool gBarShown = false;
// Asks the next DrawMenuBar to tear down and recreate the titles and panes; a change confined to
// one menu's items uses that menu's itemsDirty instead.
bool gBarDirty = true;
int16_t gHilited = 0;

// Compares addresses without dereferencing the handle, so a null or already disposed handle is
// turned away before its fields are read.
bool Known(MenuHandle m) {
  return m && std::any_of(gMenus.begin(), gMenus.end(), [m](const auto& p) { return p.get() == m; });
}

// Turns a 1-based item number into its record, or null for an unknown menu, item 0 or a number
// past the end. The pointer goes stale once items are inserted or deleted.
MenuItemRecord* Item(MenuHandle m, int16_t item) {
  if (!Known(m) || item < 1 || item > static_cast<int>(m->items.size())) return nullptr;
  return &m->items[item - 1];
}

// Searches the inserted menus, bar first. InsertMenu refuses an id that is already listed, so
// there is at most one match.
MenuHandle FindListed(int16_t id) {
  for (MenuHandle m : gBar)
    if (m->id == id) return m;
  for (MenuHandle m : gHier)
    if (m->id == id) return m;
  return nullptr;
}

// Searches all records, inserted or not; with two menus of the same id the one made first wins.
MenuHandle FindMade(int16_t id) {
  for (auto& m : gMenus)
    if (m->id == id) return m.get();
  return nullptr;
}

XmString MakeLabel(const std::string& text) { return XmStringCreateLocalized(const_cast<char*>(DisplayText(text).c_str())); }

// This text is for display; the key itself is matched in MenuKey against the record.
std::string AcceleratorText(char key) {
  if (!key) return {};
  return std::string("Alt+") + key;
}

// The bar menu a menu is reached from (itself for a bar menu).
MenuHandle BarAncestor(MenuHandle m) {
  // Climbs from a submenu to the menu owning an item that names it. For menu 139 opened from an
  // item of bar menu 129, the first pass finds 129 as parent and the second returns it. The limit
  // of 8 ends the climb if submenu ids form a loop.
  for (int depth = 0; m && depth < 8; ++depth) {
    if (std::find(gBar.begin(), gBar.end(), m) != gBar.end()) return m;
    MenuHandle parent = nullptr;
    for (auto& other : gMenus)
      for (auto& it : other->items)
        if (it.submenu == m->id) parent = other.get();
    m = parent;
  }
  return nullptr;
}

// Queues a mouse-down that carries the choice, so the program meets it in its ordinary event loop
// and gets the result from MenuSelect. Both real clicks and ScriptChooseMenuItem come through
// here.
void PostMenuChoice(MenuHandle menu, int16_t item, uint16_t modifiers) {
  QueuedEvent q;
  q.event.what = mouseDown;
  q.event.when = TickCount();
  int h = 4;
  MenuHandle top = BarAncestor(menu);
  // Places the event 4 pixels inside the title of the bar menu it came from, or at 4 when that
  // title has no realized widget. Vertically it is the middle of the bar, at least 1: a bar 28
  // high gives 14.
  if (top && top->cascade && XtIsRealized(top->cascade)) {
    Position x = 0;
    XtVaGetValues(top->cascade, XmNx, &x, nullptr);
    h = x + 4;
  }
  SetPt(&q.event.where, h, std::max(1, MenuBarHeight() / 2));
  q.event.modifiers = modifiers & ~btnState;
  q.part = inMenuBar;
  // Menu id in the high half, item in the low half: item 2 of menu 129 is 129 * 65536 + 2 =
  // 8454146.
  q.menuChoice = (static_cast<int32_t>(menu->id) << 16) | item;
  QueueEventEntry(q);
}

void ItemChosenCallback(Widget w, XtPointer client, XtPointer call) {
  // The client data holds the menu id and item number packed as in a menu choice, not a pointer.
  // If the menu has been disposed since, the lookup fails and the click is dropped.
  auto code = reinterpret_cast<intptr_t>(client);
  auto id = static_cast<int16_t>(code >> 16);
  auto item = static_cast<int16_t>(code & 0xFFFF);
  MenuHandle m = FindMade(id);
  MenuItemRecord* it = Item(m, item);
  if (!it) return;
  // Motif has already flipped the toggle by the time this runs. Put it back to the record's mark
  // before any early return, so a click never changes the check mark by itself.
  XmToggleButtonSetState(w, it->mark != 0, False);
  if (!it->enabled || !m->enabled) return;
  uint16_t mods = 0;
  auto* cbs = static_cast<XmToggleButtonCallbackStruct*>(call);
  // Key and button events have the same layout up to the state field, so reading it through
  // xbutton serves both. Any other event leaves the modifiers at 0.
  if (cbs && cbs->event &&
      (cbs->event->type == ButtonRelease || cbs->event->type == ButtonPress || cbs->event->type == KeyPress))
    mods = ModifiersFromXState(cbs->event->xbutton.state, false);
  PostMenuChoice(m, item, mods);
}

void ApplyItemState(MenuHandle m, int16_t item) {
  MenuItemRecord* it = Item(m, item);
  if (!it || !it->widget) return;
  XtSetSensitive(it->widget, it->enabled && !it->separator);
  // The final False suppresses the value-changed callback; otherwise setting a mark from the
  // program would post a menu choice. Separators and cascade buttons are not toggles and skip
  // this.
  if (XmIsToggleButton(it->widget)) XmToggleButtonSetState(it->widget, it->mark != 0, False);
}

// Clears each pointer as it destroys the widget, so later state changes skip the item until
// BuildItems makes a new one.
void DestroyItemWidgets(MenuHandle m) {
  for (auto& it : m->items) {
    if (it.widget) XtDestroyWidget(it.widget);
    it.widget = nullptr;
  }
}

// Motif keeps Control+click in menus for moving the keyboard focus, so a
// menu would not open and an item would never be chosen with Control held;
// the program's commands read Control held in the click, so such a click
// acts like any other, on a menu bar or pane, a cascade button (a menu
// title, an item with a submenu) and an item.
enum class MenuPart { kRowColumn, kBarTitle, kCascade, kItem };
void LetControlClickChoose(Widget widget, MenuPart part) {
  // The tables are parsed once and shared. There are four because Xt looks up action names by
  // widget class and the same click has different actions in each part; overriding keeps Motif's
  // other bindings.
  static XtTranslations inRowColumn =
      XtParseTranslationTable("c<Btn1Down>: MenuBtnDown()\nc<Btn1Up>: MenuBtnUp()");
  static XtTranslations onTitle = XtParseTranslationTable("c<Btn1Down>: MenuBarSelect()\nc<Btn1Up>: DoSelect()");
  static XtTranslations onCascade = XtParseTranslationTable("c<Btn1Down>: StartDrag()\nc<Btn1Up>: DoSelect()");
  static XtTranslations onItem = XtParseTranslationTable("c<Btn1Down>: BtnDown()\nc<Btn1Up>: BtnUp()");
  XtOverrideTranslations(widget, part == MenuPart::kRowColumn ? inRowColumn
                                 : part == MenuPart::kBarTitle ? onTitle
                                 : part == MenuPart::kCascade  ? onCascade
                                                               : onItem);
}

// The parent counts only when the pane is first made; an existing pane is kept where it is. A new
// pane is empty, hence the dirty mark.
void EnsurePane(MenuHandle m, Widget parent) {
  if (m->pane) return;
  std::string name = "menu" + std::to_string(m->id);
  m->pane = XmCreatePulldownMenu(parent, const_cast<char*>(name.c_str()), nullptr, 0);
  LetControlClickChoose(m->pane, MenuPart::kRowColumn);
  m->itemsDirty = true;
}

// Makes the widgets of a menu and then of its submenus. A dirty menu is rebuilt whole, since
// widgets are laid out in creation order and each callback carries its item number. The depth
// limit of 6 keeps submenus that refer to each other from recursing forever.
void BuildItems(MenuHandle m, int depth) {
  if (!m->pane) return;
  if (m->itemsDirty) {
    DestroyItemWidgets(m);
    for (size_t i = 0; i < m->items.size(); ++i) {
      MenuItemRecord& it = m->items[i];
      auto index = static_cast<int16_t>(i + 1);
      std::string name = "item" + std::to_string(index);
      if (it.separator) {
        it.widget = XmCreateSeparatorGadget(m->pane, const_cast<char*>(name.c_str()), nullptr, 0);
      } else if (MenuHandle sub = it.submenu ? FindListed(it.submenu) : nullptr; sub && depth < 6) {
        EnsurePane(sub, m->pane);
        XmString label = MakeLabel(it.text);
        it.widget = XtVaCreateWidget(name.c_str(), xmCascadeButtonWidgetClass, m->pane, XmNlabelString, label,
                                     XmNsubMenuId, sub->pane, nullptr);
        LetControlClickChoose(it.widget, MenuPart::kCascade);
        XmStringFree(label);
      } else {
        XmString label = MakeLabel(it.text);
        std::string acc = AcceleratorText(it.key);
        XmString accLabel = MakeLabel(acc);
        it.widget = XtVaCreateWidget(name.c_str(), xmToggleButtonWidgetClass, m->pane, XmNlabelString, label,
                                     XmNacceleratorText, accLabel, XmNindicatorOn, XmINDICATOR_CHECK,
                                     XmNvisibleWhenOff, False, XmNset, it.mark != 0 ? XmSET : XmUNSET, nullptr);
        XmStringFree(label);
        XmStringFree(accLabel);
        LetControlClickChoose(it.widget, MenuPart::kItem);
        XtAddCallback(it.widget, XmNvalueChangedCallback, ItemChosenCallback,
                      reinterpret_cast<XtPointer>((static_cast<intptr_t>(m->id) << 16) | index));
      }
      XtManageChild(it.widget);
      ApplyItemState(m, index);
    }
    m->itemsDirty = false;
  }
  // Runs even when this menu was clean, because a submenu further down may have changed on its
  // own.
  for (auto& it : m->items)
    if (MenuHandle sub = it.submenu ? FindListed(it.submenu) : nullptr; sub && sub->pane && depth < 6)
      BuildItems(sub, depth + 1);
}

// Drops the pointers without destroying anything; for use once the widgets are gone or about to be
// replaced by a new bar.
void ForgetWidgets() {
  for (auto& m : gMenus) {
    m->pane = nullptr;
    m->cascade = nullptr;
    m->itemsDirty = true;
    for (auto& it : m->items) it.widget = nullptr;
  }
}

void RebuildBar() {
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(gBarWidget, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  // Copy the list first: the one returned belongs to the bar widget and may change while its
  // children are destroyed.
  std::vector<Widget> old(children, children + count);
  for (Widget w : old) XtDestroyWidget(w);
  // Panes hang from the bar as popup children: destroy those too.
  std::vector<Widget> panes;
  for (auto& m : gMenus)
    if (m->pane && XtParent(m->pane) && XtParent(XtParent(m->pane)) == gBarWidget) panes.push_back(XtParent(m->pane));
  // Several panes can share one menu shell, so duplicates are removed to destroy each shell once.
  std::sort(panes.begin(), panes.end());
  panes.erase(std::unique(panes.begin(), panes.end()), panes.end());
  for (Widget w : panes) XtDestroyWidget(w);
  ForgetWidgets();
  for (MenuHandle m : gBar) {
    EnsurePane(m, gBarWidget);
    XmString label = MakeLabel(m->title);
    std::string name = "title" + std::to_string(m->id);
    m->cascade = XtVaCreateManagedWidget(name.c_str(), xmCascadeButtonWidgetClass, gBarWidget, XmNlabelString, label,
                                         XmNsubMenuId, m->pane, nullptr);
    LetControlClickChoose(m->cascade, MenuPart::kBarTitle);
    RegisterMenuBarKeyHandler(m->cascade);
    XmStringFree(label);
    XtSetSensitive(m->cascade, m->enabled);
  }
  gBarDirty = false;
}

// Fills the record from the resource lines and fails on the first line or option it can't read.
// The record may then be half filled, so the caller discards it.
bool ParseMenu(const ResourceRecord& res, MenuInfo* m) {
  m->id = res.id;
  m->title = res.name;
  for (const std::string& line : res.lines) {
    std::vector<std::string> w;
    if (!SplitResourceLine(line, &w) || w.empty()) return false;
    MenuItemRecord it;
    // The raw line is checked as well as the word, so a dash written in quotes becomes an ordinary
    // item with that text.
    if (w[0] == "-" && line[0] == '-') {
      it.separator = true;
      it.text = "-";
      it.enabled = false;
    } else {
      it.text = w[0];
      for (size_t i = 1; i < w.size(); ++i) {
        const std::string& opt = w[i];
        if (opt.size() == 2 && opt[0] == '/') {
          it.key = opt[1];
        } else if (opt.size() > 1 && opt[0] == '>') {
          // For example, ">139" gives submenu 139.
          it.submenu = static_cast<int16_t>(std::atoi(opt.c_str() + 1));
        } else if (opt == "disabled") {
          it.enabled = false;
        } else if (opt == "checked") {
          it.mark = kCheckMark;
        } else {
          return false;
        }
      }
    }
    m->items.push_back(it);
  }
  return true;
}

}  // namespace

// --- Layer internals --------------------------------------------------------------

void CreateMenuBarShell() {
  // Needs the application shell to exist. The bar's shell is created but not popped up;
  // DrawMenuBar does that once there is a menu to show.
  KitState& k = Kit();
  gBarShell = XtVaCreatePopupShell("menuManager", topLevelShellWidgetClass, k.appShell, XmNx, 0, XmNy, 0, XmNwidth,
                                   k.screenWidth, XmNmwmDecorations, 0, XmNmwmFunctions, 0, XmNtitle, "Talmira menus",
                                   XmNallowShellResize, True, nullptr);
  gBarWidget = XmCreateMenuBar(gBarShell, const_cast<char*>("menuBar"), nullptr, 0);
  LetControlClickChoose(gBarWidget, MenuPart::kRowColumn);
  XtVaSetValues(gBarWidget, XmNwidth, k.screenWidth, nullptr);
  XtManageChild(gBarWidget);
  RegisterMenuBarKeyHandler(gBarShell);
  RegisterMenuBarKeyHandler(gBarWidget);
  gBarShown = false;
  gBarDirty = true;
  ForgetWidgets();
}

int MenuBarHeight() {
  // Reports 0 until the bar has been popped up, which also makes PointInMenuBar false for every
  // point.
  if (!gBarShown || !gBarShell) return 0;
  Dimension h = 0;
  XtVaGetValues(gBarShell, XmNheight, &h, nullptr);
  return h;
}

int GetMBarHeight() { return MenuBarHeight(); }

bool PointInMenuBar(Point p) {
  int h = MenuBarHeight();
  return h > 0 && p.v >= 0 && p.v < h && p.h >= 0 && p.h < Kit().screenWidth;
}

// --- The Menu Manager calls ------------------------------------------------------

MenuHandle GetMenu(int16_t resourceID) {
  // Any menu already made with this id is returned, including one from NewMenu, with its current
  // marks and texts rather than those of the resource.
  if (MenuHandle m = FindMade(resourceID)) return m;
  ResourceHandle res = GetResource(FourCC("MENU"), resourceID);
  if (!res) return nullptr;
  auto m = std::make_unique<MenuInfo>();
  if (!ParseMenu(*res, m.get())) return nullptr;
  gMenus.push_back(std::move(m));
  return gMenus.back().get();
}

// Makes an empty record that is not in the bar yet; InsertMenu puts it there.
MenuHandle NewMenu(int16_t menuID, const char* title) {
  auto m = std::make_unique<MenuInfo>();
  m->id = menuID;
  m->title = title ? title : "";
  gMenus.push_back(std::move(m));
  return gMenus.back().get();
}

void InsertMenu(MenuHandle m, int16_t beforeID) {
  if (!Known(m) || FindListed(m->id)) return;
  if (beforeID == kHierarchicalMenu) {
    gHier.push_back(m);
    // Items of bar menus that lead to it need their cascades.
    for (auto& other : gMenus)
      for (auto& it : other->items)
        if (it.submenu == m->id) other->itemsDirty = true;
    return;
  }
  // With 128, 129, 130 in the bar, beforeID 129 puts the new menu between 128 and 129. An id that
  // is not in the bar gives the end position, the same as 0.
  auto pos = std::find_if(gBar.begin(), gBar.end(), [beforeID](MenuHandle b) { return b->id == beforeID; });
  gBar.insert(beforeID == 0 ? gBar.end() : pos, m);
  gBarDirty = true;
}

// Takes the menu out of the lists but keeps its record, so the handle stays valid and can be
// inserted again. The widgets follow at the next DrawMenuBar.
void DeleteMenu(int16_t menuID) {
  MenuHandle m = FindListed(menuID);
  if (!m) return;
  if (std::erase(gBar, m)) gBarDirty = true;
  if (std::erase(gHier, m)) gBarDirty = true;
}

void ClearMenuBar() {
  gBar.clear();
  gHier.clear();
  gBarDirty = true;
  gHilited = 0;
}

void DisposeMenu(MenuHandle m) {
  if (!Known(m)) return;
  // The lists hold bare pointers, so the menu must leave them before its record is freed.
  DeleteMenu(m->id);
  std::erase_if(gMenus, [m](const auto& p) { return p.get() == m; });
}

void DisposeAllMenus() {
  gBar.clear();
  gHier.clear();
  gMenus.clear();
  gBarShell = gBarWidget = nullptr;  // destroyed with the application shell
  gBarShown = false;
  gBarDirty = true;
}

// Changes the sensitivity of the bar widget alone; the enabled flags in the records are left as
// they are.
void SetMenuBarModal(bool modal) {
  if (!KitReady() || !gBarWidget) return;
  XtSetSensitive(gBarWidget, !modal);
}

bool MenuBarTakesClicks() { return gBarWidget && XtIsSensitive(gBarWidget); }

void DrawMenuBar() {
  if (!KitReady() || !gBarWidget) return;
  // Order matters here: the rebuild creates the panes that BuildItems fills, and the bar is popped
  // up last, with its contents in place. An empty bar is not popped up.
  if (gBarDirty) RebuildBar();
  for (MenuHandle m : gBar) {
    BuildItems(m, 0);
    if (m->cascade) XtSetSensitive(m->cascade, m->enabled);
  }
  if (!gBarShown && !gBar.empty()) {
    XtPopup(gBarShell, XtGrabNone);
    gBarShown = true;
    PumpXEvents(0);
  }
}

void InvalMenuBar() { DrawMenuBar(); }

MenuHandle GetMenuHandle(int16_t menuID) { return FindListed(menuID); }
int16_t GetMenuID(MenuHandle m) { return Known(m) ? m->id : 0; }
void GetMenuTitle(MenuHandle m, std::string* title) { *title = Known(m) ? m->title : std::string(); }

// Does no mouse tracking: the choice was made in the Motif menu and travels with the current
// event. A nonzero result also records the bar menu to highlight, which for a submenu is its
// ancestor in the bar.
int32_t MenuSelect(Point start) {
  int32_t choice = TakeCurrentMenuChoice(start);
  if (choice) {
    MenuHandle top = BarAncestor(FindListed(static_cast<int16_t>(choice >> 16)));
    gHilited = top ? top->id : static_cast<int16_t>(choice >> 16);
  }
  return choice;
}

int32_t MenuKey(int16_t character) {
  // Only the low byte counts, and letter case is ignored. The cast to unsigned char keeps the
  // value in the range toupper accepts.
  int key = std::toupper(static_cast<unsigned char>(character));
  // Bar menus are searched before submenus, each in list order, so the first enabled item wins
  // when two share a key.
  std::vector<MenuHandle> order = gBar;
  order.insert(order.end(), gHier.begin(), gHier.end());
  for (MenuHandle m : order) {
    if (!m->enabled) continue;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItemRecord& it = m->items[i];
      if (!it.key || !it.enabled || it.separator) continue;
      if (std::toupper(static_cast<unsigned char>(it.key)) != key) continue;
      MenuHandle top = BarAncestor(m);
      gHilited = top ? top->id : m->id;
      return (static_cast<int32_t>(m->id) << 16) | static_cast<int32_t>(i + 1);
    }
  }
  return 0;
}

void HiliteMenu(int16_t menuID) { gHilited = menuID; }
int16_t GetHilitedMenu() { return gHilited; }

int16_t CountMenuItems(MenuHandle m) { return Known(m) ? static_cast<int16_t>(m->items.size()) : 0; }

// The menu's flag and the items' flags are independent: enabling item 0 leaves individually
// disabled items disabled. Separators are refused, so they stay disabled.
void EnableItem(MenuHandle m, int16_t item) {
  if (!Known(m)) return;
  if (item == 0) {
    m->enabled = true;
    if (m->cascade) XtSetSensitive(m->cascade, True);
    return;
  }
  if (MenuItemRecord* it = Item(m, item); it && !it->separator) {
    it->enabled = true;
    ApplyItemState(m, item);
  }
}

void DisableItem(MenuHandle m, int16_t item) {
  if (!Known(m)) return;
  if (item == 0) {
    m->enabled = false;
    if (m->cascade) XtSetSensitive(m->cascade, False);
    return;
  }
  if (MenuItemRecord* it = Item(m, item)) {
    it->enabled = false;
    ApplyItemState(m, item);
  }
}

// Reports the item's own flag; an item can be enabled here while its menu is disabled.
bool IsMenuItemEnabled(MenuHandle m, int16_t item) {
  if (!Known(m)) return false;
  if (item == 0) return m->enabled;
  MenuItemRecord* it = Item(m, item);
  return it && it->enabled;
}

void CheckItem(MenuHandle m, int16_t item, bool checked) { SetItemMark(m, item, checked ? kCheckMark : kNoMark); }

void SetItemMark(MenuHandle m, int16_t item, char mark) {
  if (MenuItemRecord* it = Item(m, item)) {
    it->mark = mark;
    ApplyItemState(m, item);
  }
}

void GetItemMark(MenuHandle m, int16_t item, char* mark) {
  MenuItemRecord* it = Item(m, item);
  *mark = it ? it->mark : 0;
}

void SetMenuItemText(MenuHandle m, int16_t item, const char* text) {
  MenuItemRecord* it = Item(m, item);
  if (!it || !text) return;
  it->text = text;
  // A separator has no label to update, so for it only the record's text changes.
  if (it->widget && !it->separator) {
    XmString label = MakeLabel(it->text);
    XtVaSetValues(it->widget, XmNlabelString, label, nullptr);
    XmStringFree(label);
  }
}

void GetMenuItemText(MenuHandle m, int16_t item, std::string* text) {
  MenuItemRecord* it = Item(m, item);
  *text = it ? it->text : std::string();
}

void SetItemCmd(MenuHandle m, int16_t item, char key) {
  if (MenuItemRecord* it = Item(m, item)) {
    it->key = key;
    // MenuKey honours the new key at once, but the text beside the item appears when the menu is
    // next rebuilt.
    m->itemsDirty = true;
  }
}

void GetItemCmd(MenuHandle m, int16_t item, char* key) {
  MenuItemRecord* it = Item(m, item);
  *key = it ? it->key : 0;
}

int16_t GetItemSubmenu(MenuHandle m, int16_t item) {
  MenuItemRecord* it = Item(m, item);
  return it ? it->submenu : 0;
}

void InsertMenuItemText(MenuHandle m, const char* text, int16_t afterItem) {
  if (!Known(m) || !text) return;
  MenuItemRecord it;
  it.text = text;
  if (it.text == "-") {
    it.separator = true;
    it.enabled = false;
  }
  // The item number to insert after equals the zero-based insertion index. In a menu of 5 items, 2
  // makes the new item number 3, 99 is cut to 5 and appends, and a negative number goes to the
  // top.
  int at = std::clamp<int>(afterItem, 0, static_cast<int>(m->items.size()));
  // Widgets of the menu are rebuilt: drop the old ones now, while their
  // records still say which widget is which.
  DestroyItemWidgets(m);
  m->items.insert(m->items.begin() + at, it);
  m->itemsDirty = true;
  if (m->pane) BuildItems(m, 0);
}

void AppendMenuItemText(MenuHandle m, const char* text) {
  if (Known(m)) InsertMenuItemText(m, text, static_cast<int16_t>(m->items.size()));
}

void DeleteMenuItem(MenuHandle m, int16_t item) {
  // This one test covers an unknown menu as well as an item number out of range.
  if (!Item(m, item)) return;
  DestroyItemWidgets(m);
  m->items.erase(m->items.begin() + (item - 1));
  m->itemsDirty = true;
  if (m->pane) BuildItems(m, 0);
}

void AppendResMenu(MenuHandle, ResType) {}

// --- Scripted queries (toolbox/scripted.h) ----------------------------------------

MenuItemState ScriptMenuItemState(int16_t menuID, int16_t item) {
  MenuItemState s;
  MenuHandle m = FindListed(menuID);
  if (!m) m = FindMade(menuID);
  if (!m) return s;
  s.menuExists = true;
  s.menuEnabled = m->enabled;
  s.menuTitle = m->title;
  if (m->cascade) s.widgetMenuSensitive = XtIsSensitive(m->cascade);
  MenuItemRecord* it = Item(m, item);
  if (!it) return s;
  s.exists = true;
  s.text = it->text;
  s.enabled = it->enabled;
  s.checked = it->mark == kCheckMark;
  s.mark = it->mark;
  s.key = it->key;
  s.separator = it->separator;
  s.submenu = it->submenu;
  if (it->widget) {
    s.hasWidget = true;
    s.widgetSensitive = XtIsSensitive(it->widget);
    if (XmIsToggleButton(it->widget)) s.widgetChecked = XmToggleButtonGetState(it->widget);
    if (!it->separator) {
      // Motif hands out a copy of the label, which must be freed here, as must the text unparsed
      // from it.
      XmString label = nullptr;
      XtVaGetValues(it->widget, XmNlabelString, &label, nullptr);
      if (label) {
        char* text = static_cast<char*>(
            XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
        if (text) {
          s.widgetText = text;
          XtFree(text);
        }
      }
      if (label) XmStringFree(label);
    }
  }
  return s;
}

std::vector<int16_t> ScriptBarMenuIDs() {
  std::vector<int16_t> ids;
  for (MenuHandle m : gBar) ids.push_back(m->id);
  return ids;
}

std::vector<int16_t> ScriptHierarchicalMenuIDs() {
  std::vector<int16_t> ids;
  for (MenuHandle m : gHier) ids.push_back(m->id);
  return ids;
}

// Accepts a choice only where a user could make one: the menu is inserted, can be reached from an
// enabled bar menu, and the item is enabled. True means the event was queued, not that the program
// has handled it.
bool ScriptChooseMenuItem(int16_t menuID, int16_t item, uint16_t modifiers) {
  MenuHandle m = FindListed(menuID);
  MenuItemRecord* it = Item(m, item);
  // The null test comes first: a missing menu gives a null item, so m is not dereferenced.
  if (!it || it->separator || !it->enabled || !m->enabled) return false;
  MenuHandle top = BarAncestor(m);
  if (!top || !top->enabled) return false;
  // The widget a user would click must agree.
  if (it->widget && !XtIsSensitive(it->widget)) return false;
  PostMenuChoice(m, item, modifiers);
  return true;
}

// Null until the item has been built. The widget is replaced whenever the menu is rebuilt, so
// fetch it again rather than keeping it.
Widget ScriptMenuItemWidget(int16_t menuID, int16_t item) {
  MenuItemRecord* it = Item(FindListed(menuID), item);
  return it ? it->widget : nullptr;
}
