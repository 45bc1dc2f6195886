// Rendering a written POV-Ray scene in the background with the command the
// user named in TALMA_POV.
//
// + The command is not given to a shell: TALMA_POV is split at blanks into
//   the program and its first arguments, the options and the scene's full
//   path follow as arguments of their own, and the program runs in the
//   scene's folder. A name with blanks, ';' or "$(...)" stays one argument.
// + The renderer is never waited for: it runs as a grandchild that the
//   system reaps; only its start is checked.
// + POV-Ray itself reads "-h" as a request for help: data/talma-pov (see
//   the README) takes the options below and calls POV-Ray with its own.
#pragma once

#include <string>
#include <vector>

// The argument list: the words of command, then "-a" when antialiasing is
// on, "-s" when stereo is on, "-w" and the width, "-h" and the height, and
// the scene's path.
std::vector<std::string> PovRayArguments(const std::string& command, const std::string& scenePath);

// Starts the renderer on the scene; 0 when it started. Without TALMA_POV the
// alert "environment variable 'TALMA_POV' is not defined."; a program that
// cannot be started gives "system command failed: can't launch POV-Ray ".
int LaunchPovRay(const std::string& scenePath);
