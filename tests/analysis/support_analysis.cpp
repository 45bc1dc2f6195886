// Helpers of the analysis tests (see support_analysis.h).
#include "analysis/support_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "analysis/alignment.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/command_output.h"
#include "support/test_output.h"

// Empties the folder first, so files left by a run that stopped before RemoveSandbox() cannot leak
// into this one.
std::string MakeSandbox(const std::string& name) {
  const std::string path = TestOutputDir() + "/test_sandbox/" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

void RemoveSandbox(const std::string& path) {
  std::error_code ignored;
  // With an error_code the call reports a failed deletion there instead of throwing, so cleanup
  // cannot fail a test.
  std::filesystem::remove_all(path, ignored);
}

void ResetProgramState() {
  StartFixtureLayer();
  // gLastLayer is the index of the last loaded layer, so -1 means none.
  gLastLayer = -1;
  gCurrentLayer = 0;
  ClearAlertLog();
}

int LoadSharedStructure(const char* name, int models) {
  const std::string path = SharedStructureIfPresent(name);
  if (path.empty()) return 0;
  gModelsToLoad = models;
  return LoadStructureFile(path, nullptr);
}

int AtomIndex(const LayerRecord& layer, int group, const char* name) {
  if (group < 0 || group >= layer.groupCount()) return -1;
  const auto& infos = layer.atomInfos[group];
  // Both bounds matter because tests lower atomCount without shortening atomInfos. All four
  // characters count, spaces included.
  for (int a = 0; a < layer.groups[group]->atomCount && a < static_cast<int>(infos.size()); ++a)
    if (std::strncmp(infos[a].name, name, 4) == 0) return a;
  return -1;
}

std::string RunScript(const std::string& script, const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 '" + std::string(TALMA_SOURCE_DIR) + "/tests/analysis/scripts/" + script + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Error output is dropped, so a failing script shows up only as missing results, which callers
  // catch by counting them.
  return CommandOutput(command + " 2>/dev/null");
}

bool HaveGemmi() { return std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") == 0; }

// Replaces layer l completely. For "A-*C", A gets column 0, '-' uses up column 1, '*' adds a HET
// group marked kNotAligned, C gets column 2, and alignLength becomes 3.
void MakeAlignmentRow(int l, const std::string& row, bool raw, char chain) {
  LayerRecord& L = gLayer[l];
  L = LayerRecord();
  L.flags = kEmptyLayerFlags | (raw ? kLayerRawSequence : 0);
  L.name = "layer" + std::to_string(l);
  uint32_t c = 0;
  for (const char ch : row) {
    if (ch == '*') {
      AddFixtureGroup(L, kHetCode, "HEM", {{" FE ", "FE", 0, 0, 0}}, 0, chain);
      L.groups.back()->alignColumn = kNotAligned;
      // Skips the increment below, so the next residue takes the column this group would have
      // used.
      continue;
    }
    if (ch != '-' && ch != ' ') {
      const std::string name(3, ch);
      AddFixtureGroup(L, ch, name.c_str(), {{" CA ", "C_", 0, 0, 0}}, 0, chain);
      L.groups.back()->alignColumn = c;
    }
    ++c;
  }
  L.alignLength = c;
}

std::string AlignmentRow(int l) {
  std::string out;
  // One cursor serves the whole row, with columns requested in ascending order.
  uint32_t cursor = 0;
  for (uint32_t c = 0; c < gLayer[l].alignLength; ++c) out += AlignmentCharAt(l, c, cursor);
  return out;
}

ReferenceFrame TypedMatrix(Point3 x, Point3 y, Point3 z, Point3 translation) {
  // Row 3, the centre of rotation, stays zero, so row 4 alone is the translation.
  ReferenceFrame f{};
  StorePoint(f.m[0], x);
  StorePoint(f.m[1], y);
  StorePoint(f.m[2], z);
  StorePoint(f.m[4], translation);
  return f;
}
