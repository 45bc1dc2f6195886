// Installs the command menus' handlers.
#include "shell/command_menus.h"

#include "shell/key_handler.h"
#include "shell/menus.h"

namespace {

struct CommandMenu {
  int16_t id;
  MenuHandler handler;
};

// Each row pairs a menu id with the function that runs its items. A command menu missing from this
// table gets no handler here.
const CommandMenu kCommandMenus[] = {
    {kEditMenuId, DoEditMenu},
    {kSelectMenuId, DoSelectMenu},
    {kGroupKindMenuId, DoGroupKindMenu},
    {kPropertyMenuId, DoPropertyMenu},
    {kSSMenuId, DoSSMenu},
    {kDisplayMenuId, DoDisplayMenu},
    {kViewsMenuId, DoViewsMenu},
    {kLabelKindMenuId, DoLabelKindMenu},
    {kWindMenuId, DoWindowMenu},
    {kColorMenuId, DoColorMenu},
    {kOrlandaMenuId, DoModellingMenu},
    {kToolsMenuId, DoToolsMenu},
    {kFitMenuId, DoFitMenu},
    {kBuildMenuId, DoBuildMenu},
};

}  // namespace

void InstallCommandMenus() {
  for (const CommandMenu& menu : kCommandMenus) SetMenuHandler(menu.id, menu.handler);
  // DoViewMenu returns a result, so it is set through its own hook instead of joining the table of
  // plain item handlers.
  gViewMenuHandler = DoViewMenu;
}
