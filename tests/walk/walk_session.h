// The program as one walk runs it, in the walk's own process: started with
// the walk's files as a user starts it, every check switched on, dialogs
// nobody answers ended with their defaults; then step after step, each
// followed by the checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StepKind;

struct StepFault {
  std::string check;  // "edit check", "read-back", "group references", "geometry", "energy report", "Undo"
  std::string text;
};

// Starts the program with the structure files (and threads the sequence
// files); the walk writes into box. False, with why, when it did not start.
bool StartSession(const std::vector<std::string>& files, const std::string& box, std::string* why);

// Takes the step and runs the checks after it; note gets what it chose.
std::vector<StepFault> RunStep(const StepKind& kind, uint64_t seed, std::string* note);
