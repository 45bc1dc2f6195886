// The model-building library's links to the view and the shell: the
// mutation pop-up, the idle status lines, the loop search's result window
// and the menu handlers of the FixSidechains and setphipsi submenus.
#pragma once

void InstallBuildLinks();
