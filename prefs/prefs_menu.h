// The Prefs menu (MENU 133): the settings dialogs, the preferences file
// (Open…, Save As…), "Modify Last Prefs Dialog…" (Command-Y) and the line
// width of wireframe rendering.
#pragma once

// Runs the item's dialog or command, asks for the redraws it needs,
// remembers the item in gLastPrefsDialog and, after every dialog (OK or
// Cancel), rewrites "Default.prf" in the per-user folder. Item 1 repeats
// the item remembered.
void DoPrefsMenu(int item);
