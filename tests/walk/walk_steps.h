// The steps of the walk: every user command the walk takes, each through
// the entry point the user's menu item, key, drag or click reaches, its
// dialogs answered with their default values or one of a few chosen ones.
// A step draws every choice it makes (which residue, which value) from its
// own seed, so that the same step replays alike after other steps were
// dropped before it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct StepContext {
  explicit StepContext(uint64_t seed) : rng(seed) {}
  std::mt19937_64 rng;
  std::string box;  // the walk's own folder (files it writes and saves)
  // What the step left for the checks after it.
  unsigned geometry = 0;       // GeometryLeave bits the step turned out to need
  std::string savedPath;       // a file it saved, to read back
  int savedFirst = -1, savedLast = -1;
  bool savedSelected = false;
  int energyLayer = -1;        // the layer whose energy report it made
  uint32_t energyTerms = 0;
  bool refused = false;        // the menu bar refused its item (disabled): nothing happened
  std::string note;            // what it chose, for the log
  std::vector<std::string> faults;  // what the step itself found wrong (geometry)

  uint64_t Draw() { return rng(); }
  // 0..n-1 (0 when n <= 0).
  int Choose(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Choose(100) < percent; }
};

enum StepTraits : unsigned {
  kStepUndo = 1,           // Edit > Undo
  kStepRedo = 2,           // Edit > Redo
  kStepRecordsUndo = 4,    // may record an Undo over one of the same kind
  kStepShakes = 8,         // shakes residues apart on purpose
};

struct StepKind {
  const char* name;
  int weight;
  unsigned geometry;  // GeometryLeave (walk_checks.h)
  unsigned traits;
  void (*run)(StepContext& step);
};

const std::vector<StepKind>& StepKinds();
// The kind of that name; null when none.
const StepKind* FindStepKind(const std::string& name);

// Loads the files the walk starts from: the structures on the command line,
// then each sequence file (.fasta, .seq) as the raw sequence to model,
// threaded on the first structure.
void PrepareWalkFiles(const std::vector<std::string>& sequences, const std::string& box);
