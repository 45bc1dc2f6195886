// Installs the command menus' handlers, each behind its availability rule.
#include "shell/command_menus.h"

#include "shell/key_handler.h"
#include "shell/menu_support.h"
#include "shell/menus.h"
#include "ui/not_available.h"

namespace {

template <int16_t kMenu, void (*kHandler)(int), bool (*kAvailable)(int)>
void Guarded(int item) {
  if (!kAvailable(item)) {
    ShowMenuItemNotAvailableYet(kMenu, item);
    return;
  }
  kHandler(item);
}

struct CommandMenu {
  int16_t id;
  MenuHandler handler;
  bool (*available)(int item);
};

const CommandMenu kCommandMenus[] = {
    {kEditMenuId, Guarded<kEditMenuId, DoEditMenu, EditItemAvailable>, EditItemAvailable},
    {kSelectMenuId, Guarded<kSelectMenuId, DoSelectMenu, SelectItemAvailable>, SelectItemAvailable},
    {kGroupKindMenuId, Guarded<kGroupKindMenuId, DoGroupKindMenu, GroupKindItemAvailable>, GroupKindItemAvailable},
    {kPropertyMenuId, Guarded<kPropertyMenuId, DoPropertyMenu, PropertyItemAvailable>, PropertyItemAvailable},
    {kSSMenuId, Guarded<kSSMenuId, DoSSMenu, SSItemAvailable>, SSItemAvailable},
    {kDisplayMenuId, Guarded<kDisplayMenuId, DoDisplayMenu, DisplayItemAvailable>, DisplayItemAvailable},
    {kViewsMenuId, Guarded<kViewsMenuId, DoViewsMenu, ViewsItemAvailable>, ViewsItemAvailable},
    {kLabelKindMenuId, Guarded<kLabelKindMenuId, DoLabelKindMenu, LabelKindItemAvailable>, LabelKindItemAvailable},
    {kWindMenuId, Guarded<kWindMenuId, DoWindowMenu, WindowItemAvailable>, WindowItemAvailable},
    {kColorMenuId, Guarded<kColorMenuId, DoColorMenu, ColorItemAvailable>, ColorItemAvailable},
    {kOrlandaMenuId, Guarded<kOrlandaMenuId, DoModellingMenu, ModellingItemAvailable>, ModellingItemAvailable},
    {kToolsMenuId, Guarded<kToolsMenuId, DoToolsMenu, ToolsItemAvailable>, ToolsItemAvailable},
    {kFitMenuId, Guarded<kFitMenuId, DoFitMenu, FitItemAvailable>, FitItemAvailable},
    {kBuildMenuId, Guarded<kBuildMenuId, DoBuildMenu, BuildItemAvailable>, BuildItemAvailable},
};

}  // namespace

void InstallCommandMenus() {
  for (const CommandMenu& menu : kCommandMenus) SetMenuHandler(menu.id, menu.handler);
  gViewMenuHandler = DoViewMenu;
  InstallKeyHandler();
}

bool MenuItemAvailable(int16_t menu, int16_t item) {
  for (const CommandMenu& m : kCommandMenus)
    if (m.id == menu) return m.available(item);
  return true;
}
