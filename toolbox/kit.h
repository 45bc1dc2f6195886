// The layer's own entry points beside the Toolbox calls: starting it with the
// launch record, and the X objects through which other subsystems (the 3D
// display window) parent their widgets and register their actions.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>
#include <string>

#include "toolbox/types.h"

// One resource file carried inside the executable.
struct EmbeddedResourceFile {
  std::string name;
  OSType type = 0;            // FourCC("APPL") for the program's resources
  const char* data = nullptr;  // resource text (see toolbox/resources.h)
  std::size_t length = 0;
};

struct LaunchRecord {
  uint32_t flags = 0;
  OSType creator = 0;
  std::string className;    // Xt application class
  std::string appName;      // Xt application name
  const char* const* fallbackResources = nullptr;  // null-terminated, may be null
  EmbeddedResourceFile files[3];
};

// Opens the display, creates the application shell and the menu-bar window,
// loads the 'APPL' resource text. 0 on success; 1 when the display cannot be
// opened or the resources are broken (the reason goes to standard error).
int StartLatitude(int& argc, char** argv, const LaunchRecord& launch);
// Closes every window and the display; the layer can be started again.
void StopLatitude();
bool LatitudeStarted();

Widget GetTopLevelShell();
XtAppContext* GetXtAppContextPtr();
Display* GetLatitudeDisplay();
// The drawing area that holds a window's content.
Widget GetWindowCanvasWidget(WindowPtr window);

// Size of the main screen in pixels.
void GetScreenSize(int* width, int* height);
// Ends the program (after closing the display).
[[noreturn]] void ExitToShell();
