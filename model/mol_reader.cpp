// MOL and SD files into one layer: every molecule of the file becomes a HET
// group named by the first 8 characters of its name line, with its atoms in
// file order (name = atom symbol laid out as PDB columns 13-16, element from
// the symbol), and one bond
// entry per bond line carrying the bond order and, for multiple bonds, a
// third atom that fixes the plane the second line is drawn in.
// + parsing follows the CTfile columns (see mol_parser.cpp): every molecule
//   of an SD file loads, bond numbers are checked, coordinates keep all
//   their digits; bonds dropped and molecules cut short or in V3000 form are
//   reported in one note each;
// + a file with no readable molecule is refused instead of making an empty
//   layer;
// + molecules of any size load (no 75-atom limit);
// + atom names are kept as every other atom's are, as PDB columns 13-16
//   (" C  ", "Cl  "), and hydrogens are listed in the layer's hydrogen table
//   as the PDB reader lists a HET group's, so that a molecule saved as a PDB
//   file and read again keeps its names and hydrogens.
#include "model/mol_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/het_groups.h"
#include "model/layer_geometry.h"
#include "model/load_state.h"
#include "model/mol_parser.h"
#include "model/records.h"
#include "model/services.h"
#include "model/pdb_reader.h"
#include "model/residue_builder.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/text_buffer.h"
#include "toolbox/quickdraw.h"

namespace {

// The layer name: the file name, cut before a three-letter extension.
std::string MolLayerName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = (slash == std::string::npos || slash == 0) ? path : path.substr(slash + 1);
  if (slash == 0) name = path;
  if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return name.substr(0, 31);
}

void BuildMolGroup(LayerRecord& L, const MolMolecule& m, int32_t colorIndex) {
  GroupRecord& g = AppendGroup(L);
  std::vector<AtomInfo>& infos = L.atomInfos.back();
  const int n = static_cast<int>(m.atoms.size());
  InitGroupHeader(g, LoadAppearanceFlags(), 0, ' ', "   ", "   ", kHetCode, colorIndex);
  // First 8 characters of the name line, then three blanks when it had 8.
  std::string name = m.nameLine.substr(0, 8);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  if (name.size() == 8) name += "   ";
  std::memset(g.resName, 0, sizeof g.resName);
  std::memcpy(g.resName, name.data(), std::min(name.size(), sizeof g.resName - 1));
  g.flags |= kGroupPolarSideChain;
  if (name.starts_with("SOL") || name.starts_with("HOH") || name.starts_with("WAT")) g.flags |= kGroupSolvent;
  g.coords.resize(3 * static_cast<size_t>(n));
  infos.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const MolAtom& a = m.atoms[static_cast<size_t>(i)];
    std::memcpy(g.atom(i), a.position, 3 * sizeof(double));
    AtomInfo& info = infos[static_cast<size_t>(i)];
    // A one-letter element stands in column 14, a longer symbol from 13.
    std::memset(info.name, 0, sizeof info.name);
    const size_t length = strnlen(a.symbol, sizeof a.symbol);
    std::memset(info.name, ' ', 4);
    std::memcpy(info.name + (length == 1 ? 1 : 0), a.symbol, std::min<size_t>(length, 3));
    char first = a.symbol[0] >= 'a' && a.symbol[0] <= 'z' ? static_cast<char>(a.symbol[0] - 32) : a.symbol[0];
    info.element = first ? LookupElement(first, a.symbol[1] ? a.symbol[1] : ' ') : 0;
    info.bfactor = 10000;
    info.occupancy = 100;  // written back as 1.00
    // Hydrogens are listed in the layer's hydrogen table as the PDB reader
    // lists those of its HET groups (carriers are bound once all are read).
    if (info.element == kElementH) {
      PolarHydrogen h;
      h.group = static_cast<uint32_t>(L.groupCount() - 1);
      std::memcpy(h.name, info.name, sizeof h.name);
      h.bfactor = info.bfactor;
      h.occupancy = info.occupancy;
      std::memcpy(h.coords, a.position, sizeof h.coords);
      L.polarHydrogens.push_back(h);
    }
  }
  g.atomCount = n;
  g.hydrogenCount = 0;
  const uint32_t own = static_cast<uint32_t>(L.groupCount() - 1);
  g.bonds.reserve(m.bonds.size());
  for (const MolBond& b : m.bonds) {
    GroupBond e;
    e.atom = static_cast<uint32_t>(b.first);
    e.partnerAtom = static_cast<uint32_t>(b.second);
    e.partnerGroup = own;
    e.order = static_cast<uint32_t>(b.order);
    g.bonds.push_back(e);
  }
  // The plane of a multiple bond: an atom bonded to one of its two atoms.
  for (size_t i = 0; i < g.bonds.size(); ++i) {
    GroupBond& b = g.bonds[i];
    if (b.order < 2 || b.order > 4) continue;
    for (size_t j = 0; j < g.bonds.size(); ++j) {
      if (j == i) continue;
      const GroupBond& o = g.bonds[j];
      if (o.atom == b.atom || o.atom == b.partnerAtom) {
        b.refAtom = o.partnerAtom;
        break;
      }
      if (o.partnerAtom == b.atom || o.partnerAtom == b.partnerAtom) {
        b.refAtom = o.atom;
        break;
      }
    }
  }
}

// Reads the molecules of the text into the layer (see ReadMolText).
int ReadMolLayer(int layer, std::string_view text, const std::string& path) {
  LayerRecord& L = gLayer[layer];
  L.path = path;
  SetLayerName(L, MolLayerName(path));
  MolParseResult parsed = ParseMolText(text);
  const std::string& name = L.name;
  if (parsed.molecules.empty()) {
    ShowAlert(name + ": File Ignored (no molecule could be read from it).");
    return 1;
  }
  L.polarHydrogens.clear();
  static const double kAxes[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  std::memcpy(L.axisPoints, kAxes, sizeof kAxes);
  L.cryst1.clear();
  L.cellMoved = false;
  L.cellLost.clear();
  L.groups.clear();
  L.atomInfos.clear();
  L.groups.reserve(parsed.molecules.size());
  L.atomInfos.reserve(parsed.molecules.size());
  const int32_t color = LoaderColorIndex(gBackgroundColor);
  for (const MolMolecule& m : parsed.molecules) {
    if (m.atoms.empty()) continue;
    BuildMolGroup(L, m, color);
  }
  if (L.groupCount() == 0) {
    ShowAlert(name + ": File Ignored (no molecule could be read from it).");
    return 1;
  }
  if (!L.polarHydrogens.empty()) BindHydrogens(layer);
  if (parsed.badBonds > 0)
    ShowAlertWithNumber(name + " : some bonds name atoms the molecule does not have and were ignored. Number of bonds ignored: ",
                        parsed.badBonds);
  if (parsed.incomplete > 0)
    ShowAlertWithNumber(name + " : some molecules are cut short in the file and were not loaded. Number of molecules in this case: ",
                        parsed.incomplete);
  if (parsed.unsupported > 0)
    ShowAlertWithNumber(name + " : some molecules are in a form this program cannot read (V3000 or a damaged counts line) and were not loaded. Number of molecules in this case: ",
                        parsed.unsupported);
  ComputeBoundingBox(layer);
  FinishLoadedLayer(layer, kLayerLongGroupNames);
  return 0;
}

}  // namespace

int ReadMolText(int layer, std::string_view text, const std::string& path) {
  if (layer < 0 || layer >= kMaxLayers) return 1;
  try {
    return ReadMolLayer(layer, text, path);
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough memory for a new Layer");
    return 1;
  }
}

int ReadMolFile(int layer, const std::string& path) {
  LayerLoadMark loading(layer);
  FileText text;
  FileReadStatus status = ReadFileText(path, text);
  if (status == FileReadStatus::kBadGzip) {
    ShowAlert("Cannot read " + path + ": the compressed file is damaged or incomplete.");
    return 1;
  }
  if (status != FileReadStatus::kOk) {
    ShowAlert("Cannot open file: " + path);
    return 1;
  }
  return ReadMolText(layer, text.text, path);
}
