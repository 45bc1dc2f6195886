// The model-building library's links to the view and the shell: the
// mutation pop-up, the idle status lines, the menu handlers of the
// FixSidechains and setphipsi submenus, and the building and force-field
// services the command menus call.
#pragma once

void InstallBuildLinks();
