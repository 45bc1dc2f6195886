// Writers of small map files and the shared set-up of the map tests.
#include "support_map_files.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "maps/contour.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"

namespace fs = std::filesystem;

namespace {

// Builds map files in memory as byte strings and prepares the global map and layer state that
// tests run against. Three writers lay out a TestGrid, whose values run x fastest, as CCP4, DN6 or
// X-PLOR; the DelPhi writer takes a plain list of values. The helpers here place 32-bit words in
// either byte order for the CCP4 and DelPhi bytes. A test can save the bytes through MapSandbox,
// whose folder lives as long as the object. ResetMapState has to run before MakeAtomLayer or
// LoadPdbAtoms, because it closes the layers they fill.
void Put32(std::string& out, size_t at, uint32_t v, bool little) {
  for (int b = 0; b < 4; ++b) out[at + b] = static_cast<char>(little ? (v >> (8 * b)) & 0xFF : (v >> (24 - 8 * b)) & 0xFF);
}
void PutF(std::string& out, size_t at, float f, bool little) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, at, v, little);
}
// Grows the string first, because Put32 overwrites existing bytes and never extends it.
void Append32(std::string& out, uint32_t v, bool little) {
  out.append(4, '\0');
  Put32(out, out.size() - 4, v, little);
}
void AppendF(std::string& out, float f, bool little) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Append32(out, v, little);
}

}  // namespace

// Intervals equal the extent, so the grid spans one whole cell from index 0; the cell edges keep
// TestGrid's defaults whatever the sizes.
TestGrid PatternGrid(int nx, int ny, int nz) {
  TestGrid g;
  g.extent[0] = g.intervals[0] = nx;
  g.extent[1] = g.intervals[1] = ny;
  g.extent[2] = g.intervals[2] = nz;
  g.values.resize(static_cast<size_t>(nx) * ny * nz);
  // The cosine term is scaled by the distance from the middle section and changes sign there. With
  // nz = 14 it vanishes at k = 7, which leaves sin(0.7 i).
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        g.at(i, j, k) = static_cast<float>(std::sin(0.7 * i) + std::cos(0.4 * j) * (k - nz / 2.0) / 6.0);
  return g;
}

std::string Ccp4Bytes(const TestGrid& grid, const Ccp4Options& o) {
  std::string out(1024, '\0');
  const bool le = o.little;
  // Axis numbers count from 1: axes {3, 1, 2} give c = 2, r = 0, s = 1, so columns run along z,
  // rows along x and sections along y.
  const int c = o.axes[0] - 1, r = o.axes[1] - 1, s = o.axes[2] - 1;
  auto ok = [](int a) { return a >= 0 && a < 3; };
  // An axis number outside 1 to 3 gets extent 1 and start 0, so a header naming a bad axis can be
  // written without indexing the grid by it.
  const int ec = ok(c) ? grid.extent[c] : 1, er = ok(r) ? grid.extent[r] : 1, es = ok(s) ? grid.extent[s] : 1;
  Put32(out, 0, ec, le);
  Put32(out, 4, er, le);
  Put32(out, 8, es, le);
  Put32(out, 12, o.mode, le);
  Put32(out, 16, ok(c) ? grid.first[c] : 0, le);
  Put32(out, 20, ok(r) ? grid.first[r] : 0, le);
  Put32(out, 24, ok(s) ? grid.first[s] : 0, le);
  for (int k = 0; k < 3; ++k) Put32(out, 28 + 4 * k, grid.intervals[k], le);
  for (int k = 0; k < 6; ++k) PutF(out, 40 + 4 * k, static_cast<float>(grid.cell[k]), le);
  for (int k = 0; k < 3; ++k) Put32(out, 64 + 4 * k, o.axes[k], le);
  Put32(out, 88, o.spaceGroup, le);
  Put32(out, 92, o.nsymbt, le);
  if (o.tag) std::memcpy(&out[208], "MAP ", 4);
  if (o.stamp) {
    out[212] = le ? 0x44 : 0x11;
    out[213] = le ? 0x41 : 0x11;
  }
  PutF(out, 216, o.arms, le);
  // A negative nsymbt still reaches the header but adds no bytes here.
  out.append(static_cast<size_t>(o.nsymbt > 0 ? o.nsymbt : 0), ' ');
  if (!(ok(c) && ok(r) && ok(s))) return out;
  int xyz[3];
  for (int ks = 0; ks < es; ++ks)
    for (int kr = 0; kr < er; ++kr)
      for (int kc = 0; kc < ec; ++kc) {
        // The loops follow file order, so the indices are put back to x, y, z for the lookup. With
        // axes {3, 1, 2}, column 5, row 2, section 1 is the point x = 2, y = 1, z = 5.
        xyz[c] = kc;
        xyz[r] = kr;
        xyz[s] = ks;
        AppendF(out, grid.values[(static_cast<size_t>(xyz[2]) * grid.extent[1] + xyz[1]) * grid.extent[0] + xyz[0]], le);
      }
  return out;
}

std::string Dn6Bytes(const TestGrid& grid, int prod, int plus, int cellScale) {
  std::string out(512, '\0');
  // Words count from 1 and hold the high byte first: word 16 fills bytes 30 and 31.
  auto word = [&](int w, int v) {
    out[2 * w - 2] = static_cast<char>((v >> 8) & 0xFF);
    out[2 * w - 1] = static_cast<char>(v & 0xFF);
  };
  for (int k = 0; k < 3; ++k) {
    word(1 + k, grid.first[k]);
    word(4 + k, grid.extent[k]);
    word(7 + k, grid.intervals[k]);
    word(10 + k, static_cast<int>(std::lround(grid.cell[k] * cellScale)));
    word(13 + k, static_cast<int>(std::lround(grid.cell[k + 3] * cellScale)));
  }
  word(16, prod);
  word(17, plus);
  word(18, cellScale);
  word(19, 100);
  int nb[3];
  // Rounds up to whole bricks: 10 points need two, 8 need one.
  for (int k = 0; k < 3; ++k) nb[k] = (grid.extent[k] + 7) / 8;
  for (int bz = 0; bz < nb[2]; ++bz)
    for (int by = 0; by < nb[1]; ++by)
      for (int bx = 0; bx < nb[0]; ++bx) {
        std::string brick(512, '\0');
        for (int k = 0; k < 8; ++k)
          for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
              const int x = 8 * bx + i, y = 8 * by + j, z = 8 * bz + k;
              // Points past the extent keep the zero byte, so an edge brick is still a full 512
              // bytes.
              if (x >= grid.extent[0] || y >= grid.extent[1] || z >= grid.extent[2]) continue;
              const float v = grid.values[(static_cast<size_t>(z) * grid.extent[1] + y) * grid.extent[0] + x];
              // A value of 1.5 with prod 200 and plus 50 becomes 53; results outside 0 to 255 are
              // clamped below, so they cannot wrap.
              const long b = std::lround(v * prod / 100.0 + plus);
              // The exclusive or swaps the bytes of each pair: the first value lands at index 1,
              // the second at index 0.
              brick[(i + 8 * j + 64 * k) ^ 1] = static_cast<char>(b < 0 ? 0 : b > 255 ? 255 : b);
            }
        out += brick;
      }
  return out;
}

std::string XplorText(const TestGrid& g, const std::string& mode) {
  std::string out = "\n       2 !NTITLE\n REMARKS a test map\n REMARKS second title\n";
  char line[200];
  // Each axis gives its intervals, first and last index; extent 10 starting at 0 ends at 9.
  std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d%8d\n", g.intervals[0], g.first[0],
                g.first[0] + g.extent[0] - 1, g.intervals[1], g.first[1], g.first[1] + g.extent[1] - 1,
                g.intervals[2], g.first[2], g.first[2] + g.extent[2] - 1);
  out += line;
  std::snprintf(line, sizeof line, "%12.5E%12.5E%12.5E%12.5E%12.5E%12.5E\n", g.cell[0], g.cell[1], g.cell[2],
                g.cell[3], g.cell[4], g.cell[5]);
  out += line;
  out += mode + "\n";
  const size_t perSection = static_cast<size_t>(g.extent[0]) * g.extent[1];
  for (int k = 0; k < g.extent[2]; ++k) {
    std::snprintf(line, sizeof line, "%8d\n", g.first[2] + k);
    out += line;
    for (size_t m = 0; m < perSection; ++m) {
      std::snprintf(line, sizeof line, "%12.5E", g.values[k * perSection + m]);
      out += line;
      // Six values fill a line, and the last line of a section is closed even when short, so the
      // next section number starts its own line.
      if (m % 6 == 5 || m + 1 == perSection) out += "\n";
    }
  }
  out += "   -9999\n  0.0000E+00  1.0000E+00\n";
  return out;
}

// The grid record takes its length from values, and n is written just in the sized layout, so the
// caller keeps them consistent: n = 7 goes with 343 values, 1372 bytes.
std::string DelphiBytes(int n, const std::vector<float>& values, float scale, const float centre[3], bool sized,
                        bool little) {
  std::string out;
  auto record = [&](const std::string& body) {
    Append32(out, static_cast<uint32_t>(body.size()), little);
    out += body;
    Append32(out, static_cast<uint32_t>(body.size()), little);
  };
  record(std::string("now starting phimap ").substr(0, 20));
  std::string title = "potential " + std::string(60, ' ');
  record(title);
  std::string grid;
  for (float v : values) AppendF(grid, v, little);
  const size_t gridStart = out.size();
  (void)gridStart;
  Append32(out, static_cast<uint32_t>(grid.size()), little);
  out += grid;
  Append32(out, static_cast<uint32_t>(grid.size()), little);
  record(" end of phimap  ");
  std::string last;
  AppendF(last, scale, little);
  for (int k = 0; k < 3; ++k) AppendF(last, centre[k], little);
  // Makes the closing record 20 bytes long instead of 16.
  if (sized) Append32(last, static_cast<uint32_t>(n), little);
  record(last);
  return out;
}

MapSandbox::MapSandbox(const std::string& name) : root(TestOutputDir() + "/maps_sandbox/" + name) {
  // Clears whatever an interrupted earlier run left under the same name.
  fs::remove_all(root);
  fs::create_directories(root);
}

MapSandbox::~MapSandbox() {
  // The error_code overload reports a failure instead of throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string MapSandbox::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = root + "/" + name;
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned. A subfolder in name must already exist.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

bool RunMapScript(const std::vector<std::string>& args, std::string& output) {
  output.clear();
  // Probes for python3 and gemmi first, with the error text discarded, so a machine without them
  // just yields false.
  if (std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") != 0) return false;
  std::string command = "/usr/bin/python3 '" + std::string(TALMA_MAPS_SCRIPTS) + "/gemmi_maps.py'";
  for (const std::string& a : args) command += " '" + a + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::array<char, 65536> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  // The exit status is known only after the output has been read, so partial output of a failed
  // script is dropped here.
  if (pclose(pipe) != 0) {
    output.clear();
    return false;
  }
  return true;
}

void ResetMapState() {
  // Runs before gLastLayer is set to -1, which would make the layers look closed already.
  if (gLastLayer >= 0) CloseAllLayers();
  for (MapSlot& slot : gMapSlots) {
    slot = MapSlot();
    ResetMapSlotDefaults(slot);
  }
  gMapCount = 0;
  gCurrentMap = 0;
  gCurrentLayer = 0;
  gLastLayer = -1;
  gMapsHooks = MapsHooks();
  gDensityFitMode = 0;
  gSlabOn = 0;
  gStereoOn = 0;
  gDefaultLevel1 = 1.0f;
  gDefaultLevel2 = 1.5f;
  // Comes last, so alerts logged during the reset do not enter a test's count.
  ClearAlertLog();
}

void MakeAtomLayer(int layer, const std::vector<std::vector<TestAtom>>& groups, uint32_t flags) {
  ResetLayerRecord(layer);
  if (layer > gLastLayer) gLastLayer = layer;
  LayerRecord& L = gLayer[layer];
  L.flags |= kLayerVisible;
  SetIdentityFrame(L.frame);
  for (const auto& atoms : groups) {
    GroupRecord& g = AppendGroup(L);
    g.flags = kGroupShown | flags;
    g.code = kHetCode;
    // Taken after AppendGroup, because back() has to be the entry of the group just added.
    std::vector<AtomInfo>& infos = L.atomInfos.back();
    ResizeGroupAtoms(g, infos, static_cast<int>(atoms.size()), 0);
    for (size_t a = 0; a < atoms.size(); ++a) {
      g.atom(static_cast<int>(a))[0] = atoms[a].x;
      g.atom(static_cast<int>(a))[1] = atoms[a].y;
      g.atom(static_cast<int>(a))[2] = atoms[a].z;
      infos[a].element = atoms[a].element;
    }
  }
}

int LoadPdbAtoms(int layer, const std::string& path) {
  std::ifstream in(path);
  std::string line, key;
  std::vector<std::vector<TestAtom>> groups;
  int atoms = 0;
  while (std::getline(in, line)) {
    // Stops after the first model, so further models do not add duplicate atoms.
    if (line.rfind("ENDMDL", 0) == 0) break;
    if ((line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) || line.size() < 54) continue;
    // Columns 18 to 27 hold residue name, chain, number and insertion code; a change from the
    // previous atom starts a new group.
    const std::string k = line.substr(17, 10);
    if (k != key || groups.empty()) groups.emplace_back();
    key = k;
    // The symbol is right-justified: " C" gives C and a blank, "CL" gives C and L. Lines without
    // these columns give two blanks.
    const std::string symbol = line.size() >= 78 ? line.substr(76, 2) : "  ";
    const char first = symbol[0] == ' ' ? symbol[1] : symbol[0];
    const char second = symbol[0] == ' ' ? ' ' : symbol[1];
    groups.back().push_back({std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                             std::atof(line.substr(46, 8).c_str()), LookupElement(first, second)});
    ++atoms;
  }
  MakeAtomLayer(layer, groups);
  return atoms;
}
