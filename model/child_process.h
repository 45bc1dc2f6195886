// Running outside programs (web browser, POV-Ray, minimisation jobs) without
// a shell: a command setting such as "firefox --new-window" is split on
// blanks into the program and its first arguments, the program is looked up
// in PATH and started with posix_spawnp, and every further argument (a path,
// a URL) reaches it as one argument exactly as given, whatever characters
// it holds.
#pragma once

#include <string>
#include <vector>

// The words of a command setting, split on blanks and tabs (no quoting).
std::vector<std::string> SplitCommandWords(const std::string& command);

// Starts argv[0] with the arguments. With wait, waits for it and returns
// its exit status (a signal counts as 128 + its number); without, returns
// 0 once it started and reaps it in the background so that no zombie is
// left. A program that cannot be started returns 127.
int RunProgram(const std::vector<std::string>& argv, bool wait);

// Starts argv[0] (looked up in PATH when it has no '/') in folder, in a
// session of its own as an orphan that the system reaps: it is never waited
// for and outlives the program. 0 when the program started (its exec
// succeeded), 1 when it could not be found or started.
int StartDetachedProgram(const std::vector<std::string>& argv, const std::string& folder);

// Starts argv[0] (looked up in PATH when it has no '/') in folder with its
// standard output and error written to logPath (made afresh), without
// waiting: its process id, or -1 when it could not be started (no such
// program, a log that cannot be written). ProgramEnded tells when it has
// ended and reaps it.
int StartLoggedProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath);
// True once the program of pid has ended; status then holds its exit status
// (a signal counts as 128 + its number). A pid that is not a child of this
// program counts as ended with status 127.
bool ProgramEnded(int pid, int& status);

// The command as one line for messages: the words joined by blanks.
std::string CommandLineText(const std::vector<std::string>& argv);
