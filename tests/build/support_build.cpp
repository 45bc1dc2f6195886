/*
 * Puts the program's globals into a known state for each model-building test and gives tests short
 * ways to read and change layers. Most loads go through LoadForBuilding, which clears what an
 * earlier test left behind before it reads the structure; group indices found by GroupOf then feed
 * the atom, selection and pick helpers. The two classes at the end redirect the program's folders
 * to ones named by process id and delete them afterwards.
 */
#include "support_build.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build/build_hooks.h"
#include "build/build_services.h"
#include "build/force_field.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/alerts.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {
// Copied at start-up, so a hook that a test replaces lasts only until the next LoadForBuilding.
const BuildHooks kDefaultHooks = gBuildHooks;
}

void LoadUbiquitin() { LoadForBuilding(ReadWholeFile(SharedStructure("1ubq.pdb")), "1ubq.pdb"); }

void LoadForBuilding(const std::string& text, const std::string& name) {
  gBuildHooks = kDefaultHooks;
  InstallBuildServices();
  // A mutation or torsion edit left pending by an earlier test is dropped here without an Accept
  // or Discard, as its layer is about to be replaced.
  gMutationActive = 0;
  gTorsionActive = 0;
  FreeTorsionBuffers();
  ResetLoaderTestState(true);
  gPickTool = gPickStep = 999;
  gMoveCTerminal = 1;
  gLoadIgnoreSolvent = 0;  // the crystal waters are part of the tests
  LoadTestText(text, name);
  gCurrentLayer = 0;
  // Tests start with nothing selected, whatever selection loading left.
  for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
  // Comes last, so that the alerts a test reads are those of its own commands and not of the load.
  ClearAlertLog();
}

// The first match wins. Terminal groups can carry the chain and number of their residue, and an
// HHT group stands ahead of it, so without the flag test residue 1 could resolve to its hydrogens.
int GroupOf(int number, int layer) {
  const LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT)) &&
        g.code != kHetCode)
      return i;
  }
  return -1;
}

std::vector<Point3> HeavyAtoms(int layer, int group) {
  std::vector<Point3> atoms;
  const GroupRecord& g = *gLayer[layer].groups[group];
  for (int i = 0; i < g.atomCount; ++i) atoms.push_back(Point3(g.atom(i)));
  return atoms;
}

std::vector<Point3> AllAtoms(int layer) {
  std::vector<Point3> atoms;
  for (const auto& g : gLayer[layer].groups)
    for (int i = 0; i < g->atomCount; ++i) atoms.push_back(Point3(g->atom(i)));
  return atoms;
}

Point3 AtomPoint(int group, int atom) { return Point3(gLayer[0].groups[group]->atom(atom)); }

double MaxDeviation(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  // Lists of different length count as infinitely far apart, so a lost or added atom fails any
  // upper bound; two empty lists give 0.
  if (a.size() != b.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, Distance(a[i], b[i]));
  return worst;
}

void SelectOnly(int layer, const std::vector<int>& groups) {
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  for (int i : groups) gLayer[layer].groups[i]->flags |= kGroupSelected;
}

void SetPick(int index, int layer, int group, int atom) {
  gBuildPicks[index].layer = layer;
  gBuildPicks[index].group = group;
  gBuildPicks[index].atom = atom;
}

bool SaveLayerAsPdb(int layer, const std::string& path) { return SaveLayerFile(layer, path, true) == 0; }

void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

NoForceField::NoForceField(const std::string& missingTopology) : savedBase_(gBaseDir) {
  namespace fs = std::filesystem;
  dir_ = TestOutputDir() + "/no_force_field_" + std::to_string(::getpid());
  fs::remove_all(dir_);
  fs::create_directories(dir_ + "/_stuff_");
  const fs::path shipped = fs::path(TALMA_SOURCE_DIR) / "data" / "_stuff_";
  for (const auto& entry : fs::directory_iterator(shipped)) {
    const std::string name = entry.path().filename().string();
    // For one missing topology the folder is made for real and its files linked singly, since a
    // link to the whole folder would bring the unwanted file along.
    if (name == "grmtopol" && !missingTopology.empty()) {
      fs::create_directories(dir_ + "/_stuff_/grmtopol");
      for (const auto& file : fs::directory_iterator(entry.path()))
        if (file.path().filename() != missingTopology)
          fs::create_symlink(file.path(), dir_ + "/_stuff_/grmtopol/" + file.path().filename().string());
      continue;
    }
    if ((name == "grmparam" || name == "grmtopol") && missingTopology.empty()) continue;
    fs::create_symlink(entry.path(), dir_ + "/_stuff_/" + name);
  }
  // Dropped before the base folder changes, so that parameters already loaded from the old folder
  // do not stay in use.
  FreeForceField();
  gBaseDir = dir_;
}

NoForceField::~NoForceField() {
  FreeForceField();
  gBaseDir = savedBase_;
  // Removes the links themselves and not their targets, so the shipped data stays.
  std::filesystem::remove_all(dir_);
}

void LoopFolderTest::SetUp() {
  dir_ = TestOutputDir() + "/" + stem_ + "_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir_ + "/_stuff_");
  LoadUbiquitin();
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = dir_;
  gLoopResultCounter = 0;
}

void LoopFolderTest::TearDown() {
  FreeForceField();
  std::filesystem::remove_all(dir_);
  gTempDir.clear();
}
