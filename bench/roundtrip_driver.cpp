// Loads a structure file as the program does, saves its first layer with the
// layer writer, loads the saved file again and prints one line per
// difference between the two loads (group, atom, what differs), then a last
// line "N differences". Tests and outside scripts use it to check that what
// is saved is what was loaded.
//
//   roundtrip_driver [--no-rotamers] IN OUT
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_writer.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

int gDifferences = 0;

void Difference(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Difference(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  ++gDifferences;
}

std::string GroupLabel(const GroupRecord& g, int index) {
  char text[64];
  std::snprintf(text, sizeof text, "group %d %.3s %c%s%c", index, g.resName, g.chain == ' ' ? '_' : g.chain,
                g.resNumText, g.insertionCode == ' ' ? '_' : g.insertionCode);
  return text;
}

std::string AtomLabel(const std::vector<AtomInfo>& infos, int atom) {
  std::string name = atom < static_cast<int>(infos.size()) ? std::string(infos[atom].name) : "?";
  return "atom " + std::to_string(atom) + " '" + name + "'";
}

const char* ElementSymbol(int element) {
  return element > 0 && element < kElementCount ? ElementTable[element].symbol : "?";
}

bool SamePosition(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k) {
    const bool ua = IsUnplaced(a[k]), ub = IsUnplaced(b[k]);
    if (ua != ub) return false;
    // Coordinates are written with three decimals (fewer only where the
    // field is full), so anything within half a unit of the last one is kept.
    if (!ua && std::fabs(a[k] - b[k]) > 0.0005 + 1e-9 * std::fabs(a[k])) return false;
  }
  return true;
}

// A group without a number (a molecule of a MOL or SD file) is written with
// its position in the layer, counted from 1: a PDB residue needs a number,
// and neighbours of one name without one would be read back as one residue.
bool SameNumber(const GroupRecord& a, const GroupRecord& b, int index) {
  const std::string number(a.resNumText, strnlen(a.resNumText, sizeof a.resNumText));
  if (number.find_first_not_of(' ') == std::string::npos) return std::to_string(index + 1) == b.resNumText;
  return number == b.resNumText;
}

void CompareGroups(const LayerRecord& A, const LayerRecord& B) {
  if (A.groupCount() != B.groupCount())
    Difference("layer: %d groups loaded, %d after the save", A.groupCount(), B.groupCount());
  const int n = std::min(A.groupCount(), B.groupCount());
  for (int i = 0; i < n; ++i) {
    const GroupRecord& a = *A.groups[i];
    const GroupRecord& b = *B.groups[i];
    const std::string label = GroupLabel(a, i);
    if (std::strncmp(a.resName, b.resName, 3) != 0 || a.chain != b.chain || !SameNumber(a, b, i) ||
        a.insertionCode != b.insertionCode)
      Difference("%s: comes back as %s", label.c_str(), GroupLabel(b, i).c_str());
    if (a.code != b.code) Difference("%s: code %d, %d after the save", label.c_str(), a.code, b.code);
    if (a.atomCount != b.atomCount || a.hydrogenCount != b.hydrogenCount)
      Difference("%s: %d atoms and %d hydrogen slots, %d and %d after the save", label.c_str(), a.atomCount,
                 a.hydrogenCount, b.atomCount, b.hydrogenCount);
    if ((a.flags & kGroupShown) != (b.flags & kGroupShown))
      Difference("%s: shown %d, %d after the save", label.c_str(), !!(a.flags & kGroupShown), !!(b.flags & kGroupShown));
    if (a.bondCount() != b.bondCount())
      Difference("%s: %d bonds, %d after the save", label.c_str(), a.bondCount(), b.bondCount());
    const std::vector<AtomInfo>& ia = A.atomInfos[i];
    const std::vector<AtomInfo>& ib = B.atomInfos[i];
    const int atoms = std::min(a.atomCount + a.hydrogenCount, b.atomCount + b.hydrogenCount);
    for (int k = 0; k < atoms; ++k) {
      const std::string atom = AtomLabel(ia, k);
      if (!SamePosition(a.atom(k), b.atom(k)))
        Difference("%s %s: position %.4f %.4f %.4f, %.4f %.4f %.4f after the save", label.c_str(), atom.c_str(),
                   a.atom(k)[0], a.atom(k)[1], a.atom(k)[2], b.atom(k)[0], b.atom(k)[1], b.atom(k)[2]);
      if (k >= static_cast<int>(ia.size()) || k >= static_cast<int>(ib.size())) continue;
      if (std::strcmp(ia[k].name, ib[k].name) != 0)
        Difference("%s %s: name '%s' after the save", label.c_str(), atom.c_str(), ib[k].name);
      if (ia[k].element != ib[k].element)
        Difference("%s %s: element %s, %s after the save", label.c_str(), atom.c_str(), ElementSymbol(ia[k].element),
                   ElementSymbol(ib[k].element));
      // Values of atoms without a position are not written.
      if (IsUnplaced(a.atom(k)[0])) continue;
      if (ia[k].bfactor != ib[k].bfactor)
        Difference("%s %s: B-factor %.2f, %.2f after the save", label.c_str(), atom.c_str(), ia[k].bfactor / 100.0,
                   ib[k].bfactor / 100.0);
      if (ia[k].occupancy != ib[k].occupancy)
        Difference("%s %s: occupancy %.2f, %.2f after the save", label.c_str(), atom.c_str(), ia[k].occupancy / 100.0,
                   ib[k].occupancy / 100.0);
    }
  }
  if (A.polarHydrogens.size() != B.polarHydrogens.size())
    Difference("layer: %zu polar hydrogens loaded, %zu after the save", A.polarHydrogens.size(),
               B.polarHydrogens.size());
  const size_t h = std::min(A.polarHydrogens.size(), B.polarHydrogens.size());
  for (size_t k = 0; k < h; ++k) {
    const PolarHydrogen& a = A.polarHydrogens[k];
    const PolarHydrogen& b = B.polarHydrogens[k];
    if (a.group != b.group || a.atom != b.atom || std::strcmp(a.name, b.name) != 0 || !SamePosition(a.coords, b.coords))
      Difference("polar hydrogen %zu: '%s' of group %u atom %u, '%s' of group %u atom %u after the save", k, a.name,
                 a.group, a.atom, b.name, b.group, b.atom);
    if (IsUnplaced(a.coords[0])) continue;
    if (a.bfactor != b.bfactor || a.occupancy != b.occupancy)
      Difference("polar hydrogen %zu '%s': occupancy %.2f B-factor %.2f, %.2f %.2f after the save", k, a.name,
                 a.occupancy / 100.0, a.bfactor / 100.0, b.occupancy / 100.0, b.bfactor / 100.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool rotamers = true;
  int arg = 1;
  if (arg < argc && !std::strcmp(argv[arg], "--no-rotamers")) {
    rotamers = false;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: roundtrip_driver [--no-rotamers] IN OUT\n");
    return 2;
  }
  const std::string in = argv[arg], out = argv[arg + 1];
  InitApplicationState(1280, 1024);
  if (rotamers && ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa") != kRotamersRead)
    std::fprintf(stderr, "roundtrip_driver: no rotamer library; side chains are not rebuilt\n");
  gModelsToLoad = 1;
  gLoadIgnoreSolvent = 0;  // waters are written and read like any group
  ClearAlertLog();
  if (LoadStructureFile(in, nullptr) == 0) {
    for (const LoggedAlert& a : AlertLog()) std::fprintf(stderr, "note: %s\n", a.text.c_str());
    std::fprintf(stderr, "roundtrip_driver: %s was not loaded\n", in.c_str());
    return 1;
  }
  for (const LoggedAlert& a : AlertLog()) std::printf("note on loading: %s\n", a.text.c_str());
  const int first = 0;
  ClearAlertLog();
  if (SaveLayerFile(first, out, true) != 0) {
    for (const LoggedAlert& a : AlertLog()) std::fprintf(stderr, "note: %s\n", a.text.c_str());
    std::fprintf(stderr, "roundtrip_driver: %s was not saved\n", out.c_str());
    return 1;
  }
  // Only the saved layer is compared: drop any further models of the input.
  const int second = gLastLayer + 1;
  ClearAlertLog();
  if (LoadStructureFile(out, nullptr) == 0 || gLastLayer < second) {
    for (const LoggedAlert& a : AlertLog()) std::fprintf(stderr, "note: %s\n", a.text.c_str());
    std::fprintf(stderr, "roundtrip_driver: the saved file %s does not load\n", out.c_str());
    return 1;
  }
  for (const LoggedAlert& a : AlertLog()) std::printf("note on reloading: %s\n", a.text.c_str());
  CompareGroups(gLayer[first], gLayer[second]);
  std::printf("%d differences\n", gDifferences);
  return gDifferences == 0 ? 0 : 3;
}
