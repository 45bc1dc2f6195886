// command_walk [--seed N] [--steps K | --seconds S] [--list] FILE...
//
// Walks random user commands over the structure files (a .fasta or .seq
// file is loaded as the raw sequence to model and threaded on the first
// structure), every check after every step, and prints each fault with the
// seed and the steps that led to it, reduced to the shortest sequence that
// still shows it, as a row of the walk's table test. The last line says
// "walked N steps (M kinds of step) over F files: K faults"; the exit
// status is 1 when K > 0. Each step is logged as it is taken, with what it
// chose and what it came to. TALMA_WALK_SECONDS, when set, walks that many
// seconds instead of the steps asked for (a longer campaign). --list
// prints the kinds of step, one a line.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "walk.h"
#include "walk_steps.h"

namespace {

int Usage() {
  std::cerr << "usage: command_walk [--seed N] [--steps K | --seconds S] [--list] FILE...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  WalkOptions options;
  bool list = false, stepsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "command_walk: " << what << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") options.seed = std::strtoull(value("--seed"), nullptr, 0);
    else if (a == "--steps") options.steps = std::atol(value("--steps")), stepsGiven = true;
    else if (a == "--seconds") options.seconds = std::atof(value("--seconds"));
    else if (a == "--list") list = true;
    else if (a.rfind("--", 0) == 0) return Usage();
    else options.files.push_back(std::filesystem::absolute(a).string());
  }
  if (list) {
    for (const StepKind& k : StepKinds()) std::cout << k.name << "\n";
    return 0;
  }
  if (options.files.empty()) return Usage();
  if (stepsGiven && options.seconds > 0) return Usage();
  if (const char* s = std::getenv("TALMA_WALK_SECONDS"); s && *s && std::atof(s) > 0) options.seconds = std::atof(s);
  for (const std::string& f : options.files)
    if (access(f.c_str(), R_OK) != 0) {
      std::cerr << "command_walk: cannot read " << f << "\n";
      return 2;
    }
  options.folder = std::filesystem::absolute("command_walk").string();
  std::filesystem::create_directories(options.folder);
  options.log = &std::cout;
  std::cout << "seed " << options.seed << "\n" << std::flush;
  const WalkResult r = Walk(options);
  for (const WalkFault& f : r.faults) std::cout << FaultText(f, options.files);
  std::cout << "walked " << r.steps << " steps (" << r.kinds << " kinds of step) over " << options.files.size()
            << " files: " << r.faults.size() << " faults\n";
  return r.faults.empty() ? 0 : 1;
}
