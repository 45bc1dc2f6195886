// The program's environment: the directories it is given (TALMA_BASE and the
// three required per-user, download and temporary directories) and the
// commands of outside programs (web browser, POV-Ray, minimisation jobs).
// Read once at start-up.
#pragma once

#include <functional>
#include <string>

// Commands and folders besides the four directories of model/paths.h.
extern std::string gStereoCommand;   // TALMA_SET_STEREO (kept, not run)
extern std::string gMonoCommand;     // TALMA_SET_MONO (kept, not run)
extern std::string gCacheDir;        // TALMA_CACHE_PATH, else the per-user directory
extern std::string gTemplateDbPath;  // QRPDB
extern std::string gSystemName;      // TALMA_OS
extern std::string gBrowserCommand;  // TALMA_WWW
extern std::string gPovCommand;      // TALMA_POV
extern std::string gPovDir;          // TALMA_POV_PATH: POV-Ray batch scenes
extern std::string gJobDir;          // TALMA_MINIMIZE_PATH: minimisation jobs
extern std::string gAmberCommand;    // TALMA_MINIMIZE_AMBER
extern std::string gGromosCommand;   // TALMA_MINIMIZE_GROMOS
extern std::string gCharmmCommand;   // TALMA_MINIMIZE_CHARMM

// Fills the directories and commands from a lookup (getenv in the program).
// Returns the fatal line for the first required directory that is missing
// (TALMA_USRSTUFF, then TALMA_DOWNLOAD, then TALMA_TEMP), or an empty text.
// An empty value counts as missing.
std::string ReadEnvironmentFrom(const std::function<const char*(const char*)>& lookup);
// The same from the process environment; a missing required directory
// prints its fatal line on standard output (no line end) and exits with
// status 1.
void ReadEnvironment();
