/*
 * Plays sequences of random steps in a forked copy of the program and turns a failed check, a
 * crash or a hang into a fault with the steps that led to it. The child reports over a pipe in
 * one-letter lines, and the parent reads them, times the silence between them and judges how the
 * child ended. The drawing loop feeds these runs, and each new fault goes to a reducer that
 * replays shorter lists through the same path. Every step carries its own seed, so dropping one
 * leaves the seeds of the others as they were.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>

#include "walk.h"
#include "walk_session.h"
#include "walk_steps.h"

namespace {

using Clock = std::chrono::steady_clock;

// --- the run's own process ------------------------------------------------------

int gReport = -1;  // the pipe to the walk

// A message ends at its newline, so newlines inside the text become spaces; otherwise the parent
// would take the rest for another message. The loop goes on after a short write, and a failed
// write drops the message quietly.
void Say(const std::string& line) {
  std::string text = line;
  for (char& c : text)
    if (c == '\n') c = ' ';
  text += '\n';
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(gReport, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// What the sanitizers wrote since the last look: their first report line.
std::string SanitizerReport(const std::string& errPath, long& seen) {
  std::ifstream in(errPath, std::ios::binary);
  in.seekg(seen);
  std::string line, found;
  while (std::getline(in, line)) {
    if (found.empty() && (line.find("ERROR: AddressSanitizer") != std::string::npos ||
                          line.find("runtime error:") != std::string::npos ||
                          line.find("ERROR: LeakSanitizer") != std::string::npos ||
                          line.find("ERROR: UndefinedBehaviorSanitizer") != std::string::npos))
      found = line;
  }
  // Reading to the end leaves the stream in a failed state, in which tellg would give -1 instead
  // of the size that the next look starts from.
  in.clear();
  in.seekg(0, std::ios::end);
  seen = static_cast<long>(in.tellg());
  return found;
}

// Message order carries the meaning: S once the session stands, then for each step B, an optional
// N, any F and E, and at last D. It leaves by _exit, so exit handlers and stdio buffers copied
// from the parent do not run or flush here.
[[noreturn]] void RunChild(const WalkOptions& options, const std::vector<WalkStep>& steps, const std::string& folder,
                           const std::string& errPath, Clock::time_point deadline) {
  std::string why;
  if (!StartSession(options.files, folder, &why)) {
    // X comes without S, so the parent sees a run that never started and keeps this text as the
    // reason.
    Say("X " + why);
    _exit(0);
  }
  if (options.plant) options.plant();
  Say("S");
  long seen = 0;
  // The result is dropped on purpose: the call moves `seen` past what starting up wrote, so that
  // it is not charged to the first step.
  SanitizerReport(errPath, seen);
  for (size_t i = 0; i < steps.size(); ++i) {
    // The time is looked at only between steps; a run cut short here still sends D and counts as a
    // proper end.
    if (options.seconds > 0 && Clock::now() >= deadline) break;
    const StepKind* kind = FindStepKind(steps[i].kind);
    // Sent before the step runs, so that a crash or hang inside it can be laid to this step.
    Say("B " + std::to_string(i));
    if (!kind) {
      Say("F " + std::to_string(i) + "\twalk\tno step of the kind \"" + steps[i].kind + "\"");
      break;
    }
    std::string note;
    std::vector<StepFault> faults = RunStep(*kind, steps[i].seed, &note);
    // Put in front of the step's own faults because the parent makes only the first fault it
    // receives the run's fault.
    if (const std::string s = SanitizerReport(errPath, seen); !s.empty()) faults.insert(faults.begin(), {"sanitizer", s});
    if (!note.empty()) Say("N " + std::to_string(i) + "\t" + note);
    for (const StepFault& f : faults) Say("F " + std::to_string(i) + "\t" + f.check + "\t" + f.text);
    Say("E " + std::to_string(i));
    if (!faults.empty() && options.stopAtFault) break;
  }
  Say("D");
  _exit(0);
}

// --- the walk's side --------------------------------------------------------------

struct Line {
  char what = 0;
  int step = -1;
  std::string rest;
};

// "F 3<tab>geometry<tab>text" gives what F, step 3 and rest "geometry<tab>text"; the caller splits
// the rest at its first tab, so the text itself may hold tabs. S, X and D have no step number and
// keep step -1.
Line Parse(const std::string& text) {
  Line l;
  if (text.empty()) return l;
  l.what = text[0];
  std::string rest = text.size() > 2 ? text.substr(2) : "";
  if (l.what == 'B' || l.what == 'E' || l.what == 'N' || l.what == 'F') {
    const size_t tab = rest.find_first_of("\t");
    l.step = std::atoi(rest.c_str());
    rest = tab == std::string::npos ? "" : rest.substr(tab + 1);
  }
  l.rest = rest;
  return l;
}

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string SignalName(int sig) {
  const char* name = strsignal(sig);
  return name ? name : "signal " + std::to_string(sig);
}

}  // namespace

RunOutcome RunSteps(const WalkOptions& options, const std::vector<WalkStep>& steps, const std::string& folder) {
  RunOutcome out;
  // The folder is wiped before each run, so it must hold nothing worth keeping.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string errPath = folder + "/stderr.txt", outPath = folder + "/stdout.txt";
  int fds[2];
  if (pipe(fds) != 0) {
    out.startFailure = "no pipe";
    return out;
  }
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(std::max(0.0, options.seconds) * 1000));
  // Output still buffered would otherwise be copied by the fork and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    gReport = fds[1];
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sanitizer reports go to descriptor 2; sending it to this file is what lets SanitizerReport
    // find them.
    if (err >= 0) dup2(err, 2);
    if (outFd >= 0) dup2(outFd, 1);
    // A process group of its own lets the parent's kill(-pid) reach the processes the child starts
    // as well.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the run ends with the walk
    RunChild(options, steps, folder, errPath, deadline);
  }
  // While the parent held the writing end open, read would never report the end of the pipe after
  // the child's death.
  close(fds[1]);
  std::string buffer;
  int begun = -1, ended = -1;
  bool done = false, hung = false;
  std::vector<std::pair<int, std::pair<std::string, std::string>>> faults;
  auto lastHeard = Clock::now();
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Waking at least once a second keeps the time limit below working when the child says
    // nothing.
    const int ready = poll(&p, 1, 1000);
    if (ready > 0) {
      char chunk[4096];
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      lastHeard = Clock::now();
      size_t nl;
      // One read may bring several lines or part of one; an unfinished line stays in the buffer
      // for the next read.
      while ((nl = buffer.find('\n')) != std::string::npos) {
        const Line l = Parse(buffer.substr(0, nl));
        buffer.erase(0, nl + 1);
        switch (l.what) {
          case 'S': out.started = true; break;
          case 'X': out.startFailure = l.rest; break;
          case 'B':
            begun = l.step;
            if (options.log && begun >= 0 && static_cast<size_t>(begun) < steps.size())
              *options.log << "  step " << begun + 1 << ": " << steps[static_cast<size_t>(begun)].kind << std::flush;
            break;
          case 'N':
            if (options.log) *options.log << " (" << l.rest << ")" << std::flush;
            break;
          case 'E':
            ended = l.step;
            if (options.log) *options.log << "\n";
            break;
          case 'F': {
            const size_t tab = l.rest.find('\t');
            faults.push_back({l.step, {l.rest.substr(0, tab), tab == std::string::npos ? "" : l.rest.substr(tab + 1)}});
            if (options.log) *options.log << "\n    " << faults.back().second.first << ": " << faults.back().second.second << std::flush;
            break;
          }
          case 'D': done = true; break;
          default: break;
        }
      }
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
    // The limit runs from the last message of any sort, so it also covers the start of the
    // session.
    if (Clock::now() - lastHeard > std::chrono::seconds(options.stepSeconds)) {
      hung = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  kill(-pid, SIGKILL);  // whatever it started is gone with it
  // Step numbers count from 0: a last E for step 6 means 7 steps done, and no E at all means 0.
  out.stepsDone = ended + 1;
  auto faultAt = [&](int step, const std::string& check, const std::string& text) {
    out.faulted = true;
    out.fault.check = check;
    out.fault.text = text;
    if (step >= 0 && static_cast<size_t>(step) < steps.size()) {
      out.fault.stepKind = steps[static_cast<size_t>(step)].kind;
      out.fault.steps.assign(steps.begin(), steps.begin() + step + 1);
    }
  };
  // The order matters. A fault the child reported wins over how the run ended, and a hang is asked
  // before a crash, since a killed child never sent D and would look like one.
  if (!faults.empty()) {
    faultAt(faults.front().first, faults.front().second.first, faults.front().second.second);
  } else if (hung) {
    faultAt(begun, "hang", "the step took longer than " + std::to_string(options.stepSeconds) + " s");
  } else if (!done && out.started) {
    // Reads the file from its beginning, as the child died before it could look for itself.
    long seen = 0;
    std::string report = SanitizerReport(errPath, seen);
    const std::string how = WIFSIGNALED(status) ? "ended by " + SignalName(WTERMSIG(status))
                                                 : "ended with status " + std::to_string(WEXITSTATUS(status));
    // With begun 4 and ended 3 the child died inside step 4, and steps 0 to 4 are kept; with both
    // at 4 it died after finishing that step.
    faultAt(begun > ended ? begun : ended, report.empty() ? "crash" : "sanitizer",
            report.empty() ? "the program " + how : report);
  } else if (!out.started && out.startFailure.empty()) {
    out.startFailure = WIFSIGNALED(status) ? "the program was " + SignalName(WTERMSIG(status)) + " while starting"
                                           : "the program ended while starting";
  }
  if (out.faulted && out.fault.steps.empty() && begun >= 0) out.fault.steps.assign(steps.begin(), steps.begin() + begun + 1);
  return out;
}

// Drops one block of steps at a time and keeps the shorter list when it shows the same fault,
// using smaller blocks when none can go. If nothing can be dropped, the fault's own steps come
// back. `replays` may be null.
std::vector<WalkStep> ReduceSteps(const WalkOptions& options, const WalkFault& fault, const std::string& folder,
                                  int* replays) {
  std::vector<WalkStep> steps = fault.steps;
  int tries = 0;
  const auto start = Clock::now();
  WalkOptions quiet = options;
  quiet.log = nullptr;
  // Zero switches the deadline off, so a replay is not cut before it reaches the fault.
  quiet.seconds = 0;
  // A run shows the same fault: the same check after a step of the same
  // kind; then the steps after that one are dropped too.
  auto shows = [&](std::vector<WalkStep>& candidate) {
    // Once this budget is spent every candidate counts as failing, so the loop below soon ends
    // with the best list so far.
    if (tries >= 200 || Clock::now() - start > std::chrono::minutes(20)) return false;
    ++tries;
    const RunOutcome r = RunSteps(quiet, candidate, folder);
    if (!r.faulted || r.fault.check != fault.check || r.fault.stepKind != fault.stepKind) return false;
    candidate = r.fault.steps;
    return true;
  };
  size_t n = 2;
  while (steps.size() >= 2) {
    // Rounded up, so n blocks cover the list: 5 steps with n 2 give blocks of 3 and 2, and the
    // last is clipped to the end.
    const size_t chunk = (steps.size() + n - 1) / n;
    bool reduced = false;
    for (size_t at = 0; at < steps.size(); at += chunk) {
      std::vector<WalkStep> candidate(steps.begin(), steps.begin() + static_cast<long>(at));
      candidate.insert(candidate.end(), steps.begin() + static_cast<long>(std::min(at + chunk, steps.size())), steps.end());
      if (candidate.empty() || !shows(candidate)) continue;
      steps = candidate;
      n = std::max<size_t>(n - 1, 2);
      reduced = true;
      break;
    }
    if (reduced) continue;
    // Blocks were single steps already and none could be dropped, so finer cutting has nothing
    // left to try.
    if (n >= steps.size()) break;
    n = std::min(steps.size(), n * 2);
  }
  if (replays) *replays = tries;
  return steps;
}

std::string StepsRow(const std::vector<WalkStep>& steps) {
  std::string row = "{";
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i) row += ",\n     ";
    row += "{" + Quoted(steps[i].kind) + ", " + Hex(steps[i].seed) + "}";
  }
  return row + "}";
}

// The steps are printed as a braced row, files first, then kind and seed of each step; the reduced
// list is used when there is one. The step number in the heading still counts the full list.
std::string FaultText(const WalkFault& fault, const std::vector<std::string>& files) {
  std::ostringstream s;
  s << "fault (" << fault.check << "): " << fault.text << "\n";
  s << "  seed " << fault.seed << ", run " << fault.run << ", after step " << fault.steps.size() << " (" << fault.stepKind
    << ")\n";
  const std::vector<WalkStep>& shown = fault.reduced.empty() ? fault.steps : fault.reduced;
  s << "  " << (fault.reduced.empty() ? "the steps" : "reduced to " + std::to_string(shown.size()) + " steps") << ":\n";
  s << "    {{";
  for (size_t i = 0; i < files.size(); ++i) s << (i ? ", " : "") << Quoted(files[i]);
  s << "},\n     " << StepsRow(shown) << "},\n";
  return s.str();
}

// Draws and plays runs until the step count or the time is used up. The seed fixes the sequence of
// steps drawn, two random numbers to a step; the weights must add up to more than 0.
WalkResult Walk(const WalkOptions& options) {
  WalkResult result;
  const std::vector<StepKind>& kinds = StepKinds();
  int total = 0;
  for (const StepKind& k : kinds) total += k.weight;
  std::mt19937_64 rng(options.seed);
  auto draw = [&]() {
    WalkStep step;
    // With weights 3, 1 and 2 a draw of 4 passes the first (1 left) and the second (0 left) and
    // takes the third. A kind of weight 0 is never drawn.
    int r = static_cast<int>(rng() % static_cast<uint64_t>(total));
    for (const StepKind& k : kinds) {
      if (r < k.weight) {
        step.kind = k.name;
        break;
      }
      r -= k.weight;
    }
    step.seed = rng();
    return step;
  };
  const auto start = Clock::now();
  auto timeLeft = [&]() {
    return std::chrono::duration<double>(Clock::now() - start).count() < options.seconds;
  };
  std::set<std::string> kindsTaken, faultsSeen;
  for (int run = 1;; ++run) {
    long count = options.stepsPerRun;
    // Without a time limit the steps are counted and the last run is shortened: 100 steps at 40 a
    // run give 40, 40 and 20 when no fault ends a run early.
    if (options.seconds <= 0) {
      if (result.steps >= options.steps) break;
      count = std::min<long>(count, options.steps - result.steps);
    } else if (!timeLeft()) {
      break;
    }
    std::vector<WalkStep> steps;
    for (long i = 0; i < count; ++i) steps.push_back(draw());
    if (options.log) *options.log << "run " << run << " (seed " << options.seed << ")\n" << std::flush;
    WalkOptions timed = options;
    if (options.seconds > 0)
      timed.seconds = std::max(1.0, options.seconds - std::chrono::duration<double>(Clock::now() - start).count());
    const std::string folder = options.folder + "/run";
    RunOutcome r = RunSteps(timed, steps, folder);
    if (!r.started) {
      WalkFault f;
      f.check = "start";
      f.text = r.startFailure;
      f.seed = options.seed;
      f.run = run;
      result.faults.push_back(f);
      break;
    }
    // After a fault only the steps up to it count, even if the run went on beyond it.
    const int taken = r.faulted ? static_cast<int>(r.fault.steps.size()) : r.stepsDone;
    result.steps += taken;
    for (int i = 0; i < taken; ++i) kindsTaken.insert(steps[static_cast<size_t>(i)].kind);
    if (!r.faulted) continue;
    r.fault.seed = options.seed;
    r.fault.run = run;
    // Check and step kind alone make a fault the same, as in ReduceSteps; the text may differ. A
    // repeat is logged but neither reduced nor added to the result.
    const std::string key = r.fault.check + "|" + r.fault.stepKind;
    if (!faultsSeen.insert(key).second) {
      if (options.log) *options.log << "  the same fault as before (" << r.fault.check << " after " << r.fault.stepKind << ")\n";
      continue;
    }
    if (options.log) *options.log << "  fault (" << r.fault.check << "): " << r.fault.text << "\n  reducing...\n" << std::flush;
    // Replays use a folder of their own, so the output files of the faulted run stay until the
    // next run. Their time comes out of the walk's time limit.
    if (options.reduce) r.fault.reduced = ReduceSteps(options, r.fault, options.folder + "/reduce");
    if (options.log) *options.log << FaultText(r.fault, options.files) << std::flush;
    result.faults.push_back(r.fault);
  }
  result.kinds = static_cast<int>(kindsTaken.size());
  return result;
}
