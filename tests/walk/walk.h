// A seeded walk of random user commands over structure files, every check
// running after every step (walk_session.h), each fault reduced to the
// shortest sequence of steps that still shows it.
//
// Every run of steps goes in a process of its own, started afresh from the
// files: a crash, a sanitizer's report or a hang is a fault of the step it
// happened in, and the walk goes on. A walk is a chain of such runs of at
// most stepsPerRun steps, each from the files again; a run that faults
// ends there, its steps are reduced (steps dropped while the same fault
// still shows: the same check after a step of the same kind) and the next
// run begins.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct WalkStep {
  std::string kind;
  uint64_t seed = 0;
};

struct WalkFault {
  std::string check;  // the check that spoke, "crash", "sanitizer" or "hang"
  std::string text;   // its first line
  std::string stepKind;  // the kind of the step after which it spoke
  std::vector<WalkStep> steps;    // the run up to that step
  std::vector<WalkStep> reduced;  // the shortest that still shows it
  uint64_t seed = 0;
  int run = 0;
};

struct WalkOptions {
  std::vector<std::string> files;
  uint64_t seed = 1;
  long steps = 200;      // steps to take in all (when seconds <= 0)
  double seconds = 0;    // or walk this long
  int stepsPerRun = 40;
  int stepSeconds = 300;  // a step that takes longer hangs
  bool reduce = true;
  bool stopAtFault = true;  // a run ends at its first fault
  std::string folder;    // where runs write (each its own subfolder)
  std::ostream* log = nullptr;  // each step as it is taken, when set
  // Called in each run's process after the program started (a test
  // plants a fault there).
  std::function<void()> plant;
};

struct WalkResult {
  long steps = 0;
  int kinds = 0;
  std::vector<WalkFault> faults;
};

// What happened in one run of given steps from the files.
struct RunOutcome {
  bool started = false;
  std::string startFailure;
  int stepsDone = 0;
  bool faulted = false;
  WalkFault fault;  // check, text, stepKind, and steps up to the faulting one
};
RunOutcome RunSteps(const WalkOptions& options, const std::vector<WalkStep>& steps, const std::string& folder);

// Drops steps while the fault stays (same check, after a step of the same
// kind); the shortest sequence found.
std::vector<WalkStep> ReduceSteps(const WalkOptions& options, const WalkFault& fault, const std::string& folder,
                                  int* replays = nullptr);

WalkResult Walk(const WalkOptions& options);

// A fault as the walk prints it, its reduced steps as a row of the walk's
// table test.
std::string FaultText(const WalkFault& fault, const std::vector<std::string>& files);
std::string StepsRow(const std::vector<WalkStep>& steps);
