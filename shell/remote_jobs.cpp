// The Save Remote Job commands (see shell/remote_jobs.h): settings dialog,
// job dialog, the writer of build/minimize_jobs.h, then the program.
#include "shell/remote_jobs.h"

#include <filesystem>

#include "build/minimize_jobs.h"
#include "model/alerts.h"
#include "model/child_process.h"
#include "model/environment.h"
#include "model/paths.h"
#include "model/state.h"
#include "prefs/job_dialogs.h"

namespace {

// The command is a pointer to the global setting, so its value is read at launch; the variable
// name serves only the alerts.
struct JobProgram {
  const char* variable;
  const std::string* command;
};

// Any number other than CHARMM or AMBER gives GROMOS, so callers must pass a valid kind;
// DoRemoteJobCommand checks the range first.
JobProgram ProgramOf(int program) {
  switch (program) {
    case kJobCharmm:
      return {"TALMA_MINIMIZE_CHARMM", &gCharmmCommand};
    case kJobAmber:
      return {"TALMA_MINIMIZE_AMBER", &gAmberCommand};
    default:
      return {"TALMA_MINIMIZE_GROMOS", &gGromosCommand};
  }
}

}  // namespace

std::vector<std::string> MinimizeJobArguments(const std::string& command, const std::string& jobPath) {
  // The path is added after the split, so its blanks survive: "prog -x" with "/jobs/my job.pdb"
  // gives three arguments.
  std::vector<std::string> argv = SplitCommandWords(command);
  argv.push_back(jobPath);
  return argv;
}

int LaunchMinimizeJob(int program, const std::string& jobPath) {
  const JobProgram p = ProgramOf(program);
  // Tests the words, not the string, so a command of blanks counts as undefined and argv[0] below
  // is the program.
  if (SplitCommandWords(*p.command).empty()) {
    ShowAlert(std::string("Cannot launch job: Command '") + p.variable + "' not defined");
    return 1;
  }
  const std::vector<std::string> argv = MinimizeJobArguments(*p.command, jobPath);
  if (RunProgram(argv, false) != 0) {
    ShowAlert(std::string("Cannot launch job: the command of '") + p.variable + "' could not be started: " +
              argv[0]);
    return 1;
  }
  return 0;
}

void DoRemoteJobCommand(int item) {
  if (item < kJobCharmm || item > kJobGromos) return;
  if (gJobDir.empty()) {
    ShowAlert("Cannot save job: Directory 'TALMA_MINIMIZE_PATH' not defined");
    return;
  }
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) {
    ShowAlert("No amino-acids selected for minimisation");
    return;
  }
  // A settings dialog that returns nonzero ends the command before anything is written. GROMOS has
  // no such dialog here.
  if (item == kJobCharmm && RunCharmmDialog() != 0) return;
  if (item == kJobAmber && RunAmberDialog() != 0) return;
  gJobFileName = gLayer[layer].name;
  ReplaceExtension(gJobFileName, ".pdb");
  const int button = RunMinimizeJobDialog();
  // Button 1 writes and launches the job, 4 only writes it; any other leaves.
  if (button != 1 && button != 4) return;
  // The dialog built the folder, "/" and the name; the name is checked
  // again here before anything is written.
  const std::string path = gPath;
  const std::string folder = gJobDir + "/";
  // With the folder "/jobs/", "/jobs/a.pdb" gives "a.pdb". A path outside the folder stays whole,
  // and its "/" makes the name test refuse it.
  const std::string name = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
  if (!IsJobName(name)) {
    ShowAlert("Cannot save job: the name \"" + name +
              "\" must be a plain file name of the job folder (no \"/\", not starting with \".\").");
    return;
  }
  std::error_code error;
  // symlink_status does not follow a link, so even a link to nothing counts as an existing job and
  // is asked about.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) &&
      ConfirmAlertDefaultNo("A job named \"" + name + "\" is already in the job folder. Replace it?") != 1)
    return;
  if (WriteMinimizeJob(item, layer, path) != 0) return;
  if (button == 1) LaunchMinimizeJob(item, path);
}
