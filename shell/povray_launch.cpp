// Starting the renderer (see shell/povray_launch.h). Everything the child
// processes need is built before fork; after it they only change folder,
// exec and report an exec failure through a close-on-exec pipe.
#include "shell/povray_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "model/alerts.h"
#include "model/number_format.h"
#include "model/settings.h"
#include "shell/environment.h"

namespace {

// The program to exec: a name with '/' as it stands, else the first
// executable of that name along PATH; empty when there is none.
std::string ResolveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts argv in folder as an orphan; 0 when the exec succeeded.
int StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return 1;
  }
  if (child == 0) {
    close(fds[0]);
    const pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    setsid();
    int error = 0;
    if (chdir(folder.c_str()) != 0) error = errno;
    else {
      execv(program.c_str(), argv.data());
      error = errno;
    }
    ssize_t ignored = write(fds[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(fds[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  return got > 0 ? 1 : 0;  // end of file: the exec closed the pipe
}

std::vector<std::string> CommandWords(const std::string& command) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    size_t end = i;
    while (end < command.size() && command[end] != ' ' && command[end] != '\t') ++end;
    if (end > i) args.push_back(command.substr(i, end - i));
    i = end;
  }
  return args;
}

}  // namespace

std::vector<std::string> PovRayArguments(const std::string& command, const std::string& scenePath) {
  std::vector<std::string> args = CommandWords(command);
  if (gPovAntialias) args.push_back("-a");
  if (gPovStereo) args.push_back("-s");
  args.push_back("-w");
  args.push_back(FormatInt(gPovWidth));
  args.push_back("-h");
  args.push_back(FormatInt(gPovHeight));
  args.push_back(scenePath);
  return args;
}

int LaunchPovRay(const std::string& scenePath) {
  const std::vector<std::string> args = PovRayArguments(gPovCommand, scenePath);
  if (CommandWords(gPovCommand).empty()) {
    ShowAlert("environment variable 'TALMA_POV' is not defined.");
    return 1;
  }
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += a;
  }
  std::fprintf(stderr, "POV: %s\n", line.c_str());
  const size_t slash = scenePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : scenePath.substr(0, slash);
  const std::string program = ResolveProgram(args[0]);
  if (program.empty() || StartDetached(program, args, folder) != 0) {
    ShowAlert("system command failed: can't launch POV-Ray ");
    return 1;
  }
  return 0;
}
