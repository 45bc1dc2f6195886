// Reads the environment variables that tell the program where its
// installation, per-user, download and temporary directories are and which
// outside commands to run. The three per-user directories are required; a
// missing one ends the program with its fatal line before anything else
// starts. An empty value counts as missing (an empty per-user directory
// would put the user's files in the root folder).
#include "model/environment.h"

#include <cstdio>
#include <cstdlib>

#include "model/paths.h"
#include "model/settings.h"

std::string gStereoCommand;
std::string gMonoCommand;
std::string gCacheDir;
std::string gTemplateDbPath;
std::string gSystemName;
std::string gBrowserCommand;
std::string gPovCommand;
std::string gPovDir;
std::string gJobDir;
std::string gAmberCommand;
std::string gGromosCommand;
std::string gCharmmCommand;

namespace {

struct RequiredDirectory {
  const char* variable;
  std::string* target;
  const char* folder;  // the name the fatal line gives the folder
};

std::string FatalLine(const RequiredDirectory& d) {
  return std::string("FATAL: you must set an environment variable named '") + d.variable +
         "' pointing on your '" + d.folder +
         "' directory (usually /usr/people/yourname/.talma/usrstuff).";
}

}  // namespace

std::string ReadEnvironmentFrom(const std::function<const char*(const char*)>& lookup) {
  auto value = [&](const char* name, const char* fallback) -> std::string {
    const char* v = lookup(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
  };
  gBaseDir = value("TALMA_BASE", "");
  const RequiredDirectory required[] = {
      {"TALMA_USRSTUFF", &gUserDir, "usrstuff"},
      {"TALMA_DOWNLOAD", &gDownloadDir, "download"},
      {"TALMA_TEMP", &gTempDir, "temp"},
  };
  for (const RequiredDirectory& d : required) {
    const char* v = lookup(d.variable);
    if (!v || !*v) return FatalLine(d);
    *d.target = v;
  }
  gStereoCommand = value("TALMA_SET_STEREO", "/usr/gfx/setmon -n STR_RECT");
  gMonoCommand = value("TALMA_SET_MONO", "");
  // Start-up clears the local PDB folder again: it comes from the
  // preferences file and the Network settings.
  gLocalPdbPath = value("TALMA_PDB_PATH", "");
  gCacheDir = value("TALMA_CACHE_PATH", gUserDir.c_str());
  gTemplateDbPath = value("QRPDB", "");
  gSystemName = value("TALMA_OS", "");
  gBrowserCommand = value("TALMA_WWW", "");
  gPovCommand = value("TALMA_POV", "");
  gPovDir = value("TALMA_POV_PATH", "");
  gJobDir = value("TALMA_MINIMIZE_PATH", "");
  gAmberCommand = value("TALMA_MINIMIZE_AMBER", "");
  gGromosCommand = value("TALMA_MINIMIZE_GROMOS", "");
  gCharmmCommand = value("TALMA_MINIMIZE_CHARMM", "");
  return "";
}

void ReadEnvironment() {
  std::string fatal = ReadEnvironmentFrom([](const char* name) { return std::getenv(name); });
  if (!fatal.empty()) {
    std::fputs(fatal.c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
  }
}
