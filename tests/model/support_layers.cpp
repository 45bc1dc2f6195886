/*
 * Turns PDB text into layer records by cutting fixed columns, so that tests get atoms without
 * going through the program's own loader. FillLayerFromAtomLines opens a group when the residue
 * key changes and grows it atom by atom. The crystal cell travels separately: a CRYST1 line found
 * in the text can be passed on to the global map slot 0. The remaining helpers read files, find
 * test structures and collect the output of Python scripts for comparison.
 */
#include "support_layers.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/layer_geometry.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"
#include "support/command_output.h"

namespace {

// Takes a zero-based start and pads with blanks, so the result has exactly count characters even
// on a short line. Callers rely on this when they index a field directly.
std::string Columns(const std::string& line, size_t from, size_t count) {
  if (line.size() <= from) return std::string(count, ' ');
  std::string s = line.substr(from, count);
  s.resize(count, ' ');
  return s;
}

}  // namespace

int FillLayerFromAtomLines(int layer, const std::string& text) {
  ResetLayerRecord(layer);
  // The last layer only moves up; refilling a lower slot leaves it alone.
  if (layer > gLastLayer) gLastLayer = layer;
  LayerRecord& L = gLayer[layer];
  L.cryst1.clear();
  L.flags |= kLayerVisible | kLayerCanMove;
  SetIdentityFrame(L.frame);
  std::istringstream in(text);
  std::string line, lastKey;
  int atoms = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("ENDMDL", 0) == 0) break;
    if (line.rfind("CRYST1", 0) == 0 && L.cryst1.empty()) L.cryst1 = line.substr(0, 73);
    const bool het = line.rfind("HETATM", 0) == 0;
    if (!het && line.rfind("ATOM  ", 0) != 0) continue;
    // The key joins the residue name with chain, number and insertion code. It is compared only
    // with the previous atom's key, so a residue whose atoms are interrupted by another one
    // becomes two groups.
    const std::string key = Columns(line, 17, 3) + Columns(line, 21, 6);
    if (key != lastKey || L.groups.empty()) {
      GroupRecord& g = AppendGroup(L);
      std::string number = Columns(line, 22, 4);
      number.erase(0, number.find_first_not_of(' '));
      // A HETATM residue gets the HET code even if its name is that of an amino acid, and so does
      // an ATOM residue without a one-letter code.
      const char letter = het ? 0 : OneLetterCode(Columns(line, 17, 3));
      InitGroupHeader(g, kGroupShown, std::atoi(Columns(line, 6, 5).c_str()), line[21],
                      Columns(line, 17, 3).c_str(), number.c_str(), letter ? letter : kHetCode, 0);
      g.insertionCode = Columns(line, 26, 1)[0];
      g.alignColumn = kNotAligned;
      lastKey = key;
    }
    GroupRecord& g = *L.groups.back();
    std::vector<AtomInfo>& infos = L.atomInfos.back();
    // The old count is kept because resizing changes it; it is also the index of the new atom.
    const int n = g.atomCount;
    ResizeGroupAtoms(g, infos, n + 1, 0);
    for (int k = 0; k < 3; ++k) g.atom(n)[k] = std::atof(Columns(line, 30 + 8 * k, 8).c_str());
    std::memcpy(infos[n].name, Columns(line, 12, 4).c_str(), 4);
    const std::string occ = Columns(line, 54, 6), b = Columns(line, 60, 6);
    // A decimal point in the fourth character shows that the field is filled; otherwise 100 stands
    // in, and 9999 for the B-factor. The small addition guards against truncation: 0.29 * 100 can
    // come out just below 29 and would be stored as 28.
    infos[n].occupancy = occ[3] == '.' ? static_cast<int>((std::atof(occ.c_str()) + 0.001) * 100) : 100;
    infos[n].bfactor = b[3] == '.' ? static_cast<int>((std::atof(b.c_str()) + 0.001) * 100) : 9999;
    ++atoms;
  }
  // The box is taken from the finished coordinates, so this comes after the last atom.
  ComputeBoundingBox(layer);
  return atoms;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FirstCryst1(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("CRYST1", 0) == 0) return line;
  return {};
}

void SetCellFromCryst1(const std::string& cryst1) {
  gCurrentMap = 0;
  MapSlot& slot = gMapSlots[0];
  slot.data.clear();
  // Lengths are nine characters wide from column 6, angles seven wide from column 33, both counted
  // from zero. Clearing the data and zeroing the coarse sizes leaves a cell without a grid.
  for (int k = 0; k < 3; ++k) {
    slot.cell[k] = std::atof(Columns(cryst1, 6 + 9 * k, 9).c_str());
    slot.cell[3 + k] = std::atof(Columns(cryst1, 33 + 7 * k, 7).c_str());
    slot.coarse[k] = 0;
  }
}

bool RunGemmiScript(const std::string& script, const std::vector<std::string>& args,
                    std::string& output) {
  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) return false;
  std::string command = "/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/model/" + script + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // A script that fails leaves no output, which the caller's checks catch.
  output = CommandOutput(command);
  return true;
}

std::string SharedStructure(const std::string& name) {
  const std::string path = std::string(TALMA_SHARED_DIR) + "/data/structures/" + name;
  // The failure is recorded but the path is still returned, so the test goes on.
  if (!std::filesystem::exists(path)) ADD_FAILURE() << "missing test structure " << path;
  return path;
}
