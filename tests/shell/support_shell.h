// Shared by the shell's tests: a private per-user, download and temporary
// folder set as the program's directories, the program's state put back to
// its start value, and simple layers without the loader.
#pragma once

#include <string>

// A fresh folder under the build tree; the directory globals point into it
// (usrstuff/, download/, temp/), and the state is as after start-up.
std::string MakeShellSandbox(const std::string& name);
// The whole text of a file ("" when missing).
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Makes layers 0..count-1 with groupsEach empty groups each, named L0, L1...
void MakeLayers(int count, int groupsEach = 1);
// Loads the program's resource text and builds the menu bar (no display
// needed: menus are records until the bar is drawn).
void LoadMenusHeadless();
// A shared structure file's path.
std::string SharedStructure(const std::string& name);
// The built program.
std::string TalmiraBinary();
