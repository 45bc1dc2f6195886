// Small writers of map files for the map tests (CCP4 in either byte order
// and any axis order, DN6, X-PLOR, DelPhi), a sandbox folder, the gemmi
// cross-check runner and the layer and slot set-up the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A grid as the tests describe it: along x, y, z; values x fastest.
struct TestGrid {
  double cell[6] = {20, 24, 28, 90, 90, 90};
  int32_t intervals[3] = {10, 12, 14};
  int32_t first[3] = {0, 0, 0};
  int32_t extent[3] = {10, 12, 14};
  std::vector<float> values;
  float& at(int i, int j, int k) { return values[(static_cast<size_t>(k) * extent[1] + j) * extent[0] + i]; }
};

// A grid with a smooth, sign-changing pattern.
TestGrid PatternGrid(int nx, int ny, int nz);

struct Ccp4Options {
  bool little = true;
  int axes[3] = {1, 2, 3};  // MAPC, MAPR, MAPS
  int32_t mode = 2;
  float arms = 0.5f;
  int32_t spaceGroup = 1;
  int32_t nsymbt = 0;
  bool tag = true;
  bool stamp = true;       // a machine stamp naming the byte order
};
std::string Ccp4Bytes(const TestGrid& grid, const Ccp4Options& options = {});

// DN6 bytes: densities become bytes b = value x prod / 100 + plus.
std::string Dn6Bytes(const TestGrid& grid, int prod, int plus, int cellScale = 100);
// X-PLOR text; mode the mode line.
std::string XplorText(const TestGrid& grid, const std::string& mode = "ZYX");
// DelPhi phimap of n^3 values (x fastest), sized or fixed layout.
std::string DelphiBytes(int n, const std::vector<float>& values, float scale, const float centre[3], bool sized,
                        bool little = false);

// A fresh folder under the build tree for one test; removed by the object.
struct MapSandbox {
  std::string root;
  explicit MapSandbox(const std::string& name);
  ~MapSandbox();
  std::string Write(const std::string& name, const std::string& bytes) const;
};

// Runs tests/maps/scripts/gemmi_maps.py; false (output empty) when python3
// or gemmi is missing or the script failed.
bool RunMapScript(const std::vector<std::string>& args, std::string& output);

// Start state for a map test: no layers, every slot with its defaults,
// slot 0 current, alerts logged and no presenter.
void ResetMapState();

// One atom of a test layer.
struct TestAtom {
  double x, y, z;
  int element;  // ElementTable index
};
// Fills layer (and makes it gLastLayer when beyond) with one group per
// entry of groups, identity frame, visible. flags go to every group.
void MakeAtomLayer(int layer, const std::vector<std::vector<TestAtom>>& groups, uint32_t flags = 0);
// Fills layer with the ATOM and HETATM records of a PDB file, one group
// per residue, elements from columns 77-78; the number of atoms.
int LoadPdbAtoms(int layer, const std::string& path);
