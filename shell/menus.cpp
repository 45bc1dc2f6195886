// The menu bar and the menu dispatch. The bar is built from the program's
// MENU resources in the order of its table; every choice is matched against
// the menus by id in the order of the dispatch table and handed to that
// menu's handler. The Apple menu's items are handled here.
#include "shell/menus.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "analysis/bulk_edits.h"
#include "analysis/request_forms.h"
#include "build/command_checks.h"
#include "model/alerts.h"
#include "model/environment.h"
#include "model/state.h"
#include "shell/apple_events.h"
#include "shell/file_menu.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/types.h"
#include "view/display_window.h"

ViewMenuHandler gViewMenuHandler = nullptr;
uint16_t gEventModifiers = 0;

namespace {

struct BarEntry {
  int16_t id;
  bool submenu;
};

// The bar in the order of insertion.
constexpr BarEntry kBar[kMenuCount] = {
    {kAppleMenuId, false},         {kFileMenuId, false},        {kOpenSurfaceMenuId, true},
    {kOpenPotentialMenuId, true},  {kOpenEdmMenuId, true},      {kDiscardMenuId, true},
    {kSaveMenuId, true},           {kRemoteJobMenuId, true},    {kEditMenuId, false},
    {kSelectMenuId, false},        {kGroupKindMenuId, true},    {kPropertyMenuId, true},
    {kSSMenuId, true},             {kBuildMenuId, false},       {kToolsMenuId, false},
    {kFixSidechainsMenuId, true},  {kSetPhiPsiMenuId, true},    {kFitMenuId, false},
    {kDisplayMenuId, false},       {kViewsMenuId, true},        {kViewMenuId, true},
    {kLabelKindMenuId, true},      {kColorMenuId, false},       {kPrefsMenuId, false},
    {kOrlandaMenuId, false},       {kWindMenuId, false},
};

// The dispatch table, in the order menus are compared.
struct DispatchEntry {
  int16_t id;
  MenuHandler handler;
};
DispatchEntry gDispatch[] = {
    {kAppleMenuId, nullptr},        {kFileMenuId, DoFileMenu},
    {kRemoteJobMenuId, DoRemoteJobMenu}, {kEditMenuId, nullptr},
    {kSelectMenuId, nullptr},       {kGroupKindMenuId, nullptr},
    {kBuildMenuId, nullptr},        {kToolsMenuId, nullptr},
    {kFitMenuId, nullptr},          {kDisplayMenuId, nullptr},
    {kViewsMenuId, nullptr},        {kWindMenuId, nullptr},
    {kColorMenuId, nullptr},        {kViewMenuId, nullptr},
    {kPrefsMenuId, nullptr},        {kFixSidechainsMenuId, nullptr},
    {kLabelKindMenuId, nullptr},    {kOrlandaMenuId, nullptr},
    {kOpenEdmMenuId, DoOpenEdmMenu}, {kOpenSurfaceMenuId, DoOpenSurfaceMenu},
    {kOpenPotentialMenuId, DoOpenPotentialMenu}, {kDiscardMenuId, DoDiscardMenu},
    {kSaveMenuId, DoSaveMenu},      {kPropertyMenuId, nullptr},
    {kSSMenuId, nullptr},           {kSetPhiPsiMenuId, nullptr},
};

// The note Option + About shows: who makes the program and what it is for.
const char* const kAboutNote =
    "Talmira is written and maintained by its own small team of developers, as a viewer and modeller of "
    "protein and nucleic-acid structures for Linux workstations. It is for looking at structures in three "
    "dimensions, comparing and superposing them, and building and refining models of them.";

void DoAppleMenu(int item) {
  switch (item) {
    case 1:
      if (gEventModifiers & optionKey)
        ShowAlert(kAboutNote);
      else
        ShowSplashScreen();
      break;
    case 2:
      ShowAlert("in development");
      break;
    case 3:
      OpenPageInBrowser(gBrowserCommand, "manual.htm");
      break;
    case 4:
      OpenPageInBrowser(gBrowserCommand, "mainpage.htm");
      break;
    case 5:
      OpenPageInBrowser(gBrowserCommand, "user.htm");
      break;
    case 6:
      CheckY2kCompliance();
      break;
    default:
      break;  // no desk accessories here
  }
}

// "Build > Add Hydrogens": the command as the user chose it, for the
// debug build's fault lines.
std::string MenuCommandName(int16_t id, int16_t item) {
  std::string title = "menu " + std::to_string(id);
  std::string text = "item " + std::to_string(item);
  if (MenuHandle menu = GetMenuHandle(id)) {
    GetMenuTitle(menu, &title);
    GetMenuItemText(menu, item, &text);
  }
  return title + " > " + text;
}

}  // namespace

bool SetUpMenuBar() {
  bool complete = true;
  for (const BarEntry& entry : kBar) {
    MenuHandle menu = GetMenu(entry.id);
    if (!menu) {
      complete = false;
      continue;
    }
    InsertMenu(menu, entry.submenu ? kHierarchicalMenu : 0);
    if (entry.id == kAppleMenuId) AppendResMenu(menu, FourCC("DRVR"));
  }
  if (MenuHandle prefs = GetMenuHandle(kPrefsMenuId))
    SetMenuItemText(prefs, 28, "Set Line Rendering Thickness...");
  return complete;
}

void SetMenuHandler(int16_t menuId, MenuHandler handler) {
  for (DispatchEntry& entry : gDispatch)
    if (entry.id == menuId) entry.handler = handler;
}

MenuHandler GetMenuHandler(int16_t menuId) {
  for (const DispatchEntry& entry : gDispatch)
    if (entry.id == menuId) return entry.handler;
  return nullptr;
}

int DoMenuCommand(int32_t choice) {
  const auto id = static_cast<int16_t>(choice >> 16);
  const auto item = static_cast<int16_t>(choice & 0xFFFF);
  if (id == 0 || !GetMenuHandle(id)) return 0;
  bool known = false;
  for (const DispatchEntry& entry : gDispatch) {
    if (entry.id != id) continue;
    known = true;
    NoteBeforeUserAction();
    if (id == kAppleMenuId) {
      DoAppleMenu(item);
    } else if (id == kViewMenuId && gViewMenuHandler) {
      if (gViewMenuHandler(item - 1) == 0) gRedrawFlags |= kRedrawDisplay;
    } else if (entry.handler) {
      entry.handler(item);
    }
    break;
  }
  if (!known) return 0;
  CheckAfterUserAction(MenuCommandName(id, item));
  HiliteMenu(0);
  return 1;
}
