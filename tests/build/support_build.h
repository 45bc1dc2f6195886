// Shared set-up of the model-building tests: a fresh program state with the
// rotamer library, 1ubq loaded into layer 0, lookups by residue number, and
// the loop tests' own folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/point.h"
#include "model/records.h"

// Start-up state with the rotamer library and 1ubq as layer 0 (current);
// the building hooks back at their defaults; no pick tool running.
void LoadUbiquitin();
// The same start-up state with the text of another structure (a file's
// name tells its format; ".gz" texts are unpacked) as layer 0.
void LoadForBuilding(const std::string& text, const std::string& name);
// Group index of residue `number` of chain A in layer 0; -1 when none.
int GroupOf(int number, int layer = 0);
// The heavy atoms of a group.
std::vector<Point3> HeavyAtoms(int layer, int group);
// Every atom of the layer, group by group.
std::vector<Point3> AllAtoms(int layer = 0);
// An atom of a group of layer 0.
Point3 AtomPoint(int group, int atom);
// Largest distance between two equally long atom lists.
double MaxDeviation(const std::vector<Point3>& a, const std::vector<Point3>& b);
// Selects exactly the listed groups of the layer.
void SelectOnly(int layer, const std::vector<int>& groups);
// The picks the tools read.
void SetPick(int index, int layer, int group, int atom);
// Writes the layer as PDB text through the program's writer into path.
bool SaveLayerAsPdb(int layer, const std::string& path);
// Writes the text as the whole file.
void WriteWholeFile(const std::string& path, const std::string& text);
// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// While alive, the program runs without a force field: the base folder is
// one of the test's own whose _stuff_ holds the shipped data but for the
// force field's parameter and topology folders. Given a topology file name
// ("LEU.tpl"), only that topology is missing. Afterwards the base folder is
// what it was and the force field loads afresh.
class NoForceField {
 public:
  explicit NoForceField(const std::string& missingTopology = "");
  ~NoForceField();
  NoForceField(const NoForceField&) = delete;
  NoForceField& operator=(const NoForceField&) = delete;

 private:
  std::string dir_, savedBase_;
};

// The loop tests' fixture: a folder of the test's own under the build tree
// (stem_pid, with an empty _stuff_) as the temporary folder, 1ubq loaded,
// the shipped data as the base folder and the result-file counter at 0.
// Afterwards the folder is removed and the force field loads afresh.
class LoopFolderTest : public ::testing::Test {
 protected:
  explicit LoopFolderTest(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override;
  void TearDown() override;
  std::string dir_;

 private:
  std::string stem_;
};
