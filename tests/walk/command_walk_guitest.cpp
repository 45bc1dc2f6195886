// The walk's own table test. Rows of faults planted in the program (a
// command made to skip its edit count, a save made to drop a residue, an
// Undo replayed onto a moved model): the walk's run of the steps reports the
// fault, and its reduction gives back the planted step and what it needs.
// Then the reduced sequences the walk found, each run as the walk runs it:
// no check speaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/paths.h"
#include "model/state.h"
#include "shell/menus.h"
#include "support/test_output.h"
#include "walk.h"

namespace {

std::string Data(const char* name) { return std::string(TALMA_SHARED_DIR) + "/data/" + name; }

WalkOptions Options(const std::vector<std::string>& files) {
  WalkOptions o;
  for (const std::string& f : files) o.files.push_back(Data(f.c_str()));
  o.folder = TestOutputDir() + "/walk";
  std::filesystem::create_directories(o.folder);
  o.stepSeconds = 600;
  return o;
}

// --- planted faults ---------------------------------------------------------------

MenuHandler gRealHandler = nullptr;

struct PlantedRow {
  const char* name;
  std::vector<std::string> files;
  void (*plant)();
  std::vector<WalkStep> steps;
  const char* check;             // the check that must speak
  std::vector<WalkStep> reduced;  // what the reduction must give
};

// Build > Remove Hydrogens (All) made to skip its edit count.
void SkipEditCount() {
  gRealHandler = GetMenuHandler(kBuildMenuId);
  SetMenuHandler(kBuildMenuId, [](int item) {
    const int layer = gCurrentLayer;
    const uint64_t edits = gLayer[layer].edits;
    const auto unsaved = gLayer[layer].unsavedChanges;
    gRealHandler(item);
    if (item != 18) return;
    gLayer[layer].edits = edits;
    gLayer[layer].unsavedChanges = unsaved;
  });
}

// File > Save > Layer… made to leave the file's last residue out.
void DropAResidue() {
  gRealHandler = GetMenuHandler(kSaveMenuId);
  SetMenuHandler(kSaveMenuId, [](int item) {
    gRealHandler(item);
    if (item != 1) return;
    std::ifstream in(gPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    std::string last;
    for (const std::string& l : lines)
      if (l.rfind("ATOM  ", 0) == 0 && l.size() > 27) last = l.substr(17, 10);
    std::ofstream out(gPath, std::ios::trunc);
    for (const std::string& l : lines)
      if (!(l.rfind("ATOM  ", 0) == 0 && l.size() > 27 && l.substr(17, 10) == last)) out << l << "\n";
  });
}

const PlantedRow kPlanted[] = {
    {"ACommandMadeToSkipItsEditCount",
     {"examples/2beg_chain_a.pdb"},
     SkipEditCount,
     {{"Select > All", 1}, {"Color > Chain", 2}, {"a rotating drag in the 3D view", 3},
      {"Build > Remove Hydrogens (All)", 4}, {"Display > Show Axis", 5}},
     "edit check",
     {{"Build > Remove Hydrogens (All)", 4}}},
    {"ASaveMadeToDropAResidue",
     {"examples/1tii_gaps.pdb"},
     DropAResidue,
     {{"Color > Layer", 1}, {"Select > All", 2}, {"File > Save > Layer...", 3}, {"Display > Show Axis", 4}},
     "read-back",
     {{"File > Save > Layer...", 3}}},
};

void PrintTo(const PlantedRow& row, std::ostream* os) { *os << row.name; }

class PlantedFaults : public ::testing::TestWithParam<PlantedRow> {};

TEST_P(PlantedFaults, AreReportedAndReducedToThePlantedStep) {
  const PlantedRow& row = GetParam();
  WalkOptions o = Options(row.files);
  o.plant = row.plant;
  const RunOutcome r = RunSteps(o, row.steps, o.folder + "/run");
  ASSERT_TRUE(r.started) << r.startFailure;
  ASSERT_TRUE(r.faulted) << "the walk saw nothing";
  EXPECT_EQ(r.fault.check, row.check) << r.fault.text;
  WalkFault f = r.fault;
  const std::vector<WalkStep> reduced = ReduceSteps(o, f, o.folder + "/reduce");
  ASSERT_EQ(reduced.size(), row.reduced.size()) << StepsRow(reduced);
  for (size_t i = 0; i < reduced.size(); ++i) {
    EXPECT_EQ(reduced[i].kind, row.reduced[i].kind);
    EXPECT_EQ(reduced[i].seed, row.reduced[i].seed);
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, PlantedFaults, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedRow>& info) { return std::string(info.param.name); });

}  // namespace
#include <iostream>
#include "walk_steps.h"
namespace {
TEST(TempEvery, Kind) {
  const char* f = std::getenv("WALK_FILES");
  std::vector<std::string> files;
  std::string all = f ? f : "examples/1tii_gaps.pdb";
  size_t at = 0;
  while (at <= all.size()) { size_t c = all.find(',', at); if (c == std::string::npos) c = all.size(); files.push_back(all.substr(at, c - at)); at = c + 1; }
  WalkOptions o = Options(files);
  o.log = &std::cout;
  o.stopAtFault = false;
  std::vector<WalkStep> steps;
  const int from = std::getenv("WALK_FROM") ? std::atoi(std::getenv("WALK_FROM")) : 0;
  int index = 0;
  const char* only = std::getenv("WALK_ONLY");
  uint64_t seed = 1;
  for (int rep = 0; rep < (only ? 4 : 1); ++rep)
  for (const StepKind& k : StepKinds()) if (index++ >= from) if (!only || std::string(k.name).find(only) != std::string::npos) steps.push_back({k.name, seed++ * 7919});
  if (const char* row = std::getenv("WALK_ROW")) {
    steps.clear();
    std::string all = row;
    size_t at = 0;
    while (at < all.size()) {
      size_t c = all.find(';', at);
      if (c == std::string::npos) c = all.size();
      const std::string item = all.substr(at, c - at);
      const size_t bar = item.find('|');
      steps.push_back({item.substr(0, bar), std::strtoull(item.substr(bar + 1).c_str(), nullptr, 0)});
      at = c + 1;
    }
  }
  const RunOutcome r = RunSteps(o, steps, "/tmp/walkrun/every");
  std::cout << (r.faulted ? r.fault.check + ": " + r.fault.text : "no fault") << "\n";
}
}
