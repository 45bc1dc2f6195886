// Installs the Ramachandran plot, the searches, the matching and the
// request forms into the shell's window services and command hooks.
#pragma once

void InstallSearchLinks();
