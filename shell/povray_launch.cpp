// Starting the renderer with the TALMA_POV setting.
#include "shell/povray_launch.h"

#include "analysis/request_forms.h"
#include "model/environment.h"

int LaunchPovRay(const std::string& scenePath) { return LaunchPovRay(gPovCommand, scenePath); }
