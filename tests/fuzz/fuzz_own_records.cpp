// Reads arbitrary bytes as the program's own records (the TALMA lines)
// after the atoms of a small real layer, so that the frame, view, display,
// colour, background, placement, alignment, name and end-of-layer readers
// get groups to work on; then writes every layer it read and reads the
// written text back. Beyond not crashing: every value read must stay in its
// field's range (names, view names, alignment columns and rows), and every
// layer must keep its groups' coordinates and atom records in step.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/alerts.h"
#include "model/layer_writer.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Two alanines and a glycine of chain A of 1UBQ (residues 28-30), a
// sulphate and a water: amino acids, a HET group and solvent for the
// per-group records.
const char kAtoms[] =
    "ATOM    214  N   ALA A  28      28.312  34.118  19.041  1.00 11.09           N\n"
    "ATOM    215  CA  ALA A  28      29.587  34.728  18.700  1.00 11.62           C\n"
    "ATOM    216  C   ALA A  28      30.727  33.711  18.830  1.00 10.97           C\n"
    "ATOM    217  O   ALA A  28      31.759  33.916  18.190  1.00 11.32           O\n"
    "ATOM    218  CB  ALA A  28      29.846  35.867  19.702  1.00 11.79           C\n"
    "ATOM    219  N   LYS A  29      30.520  32.634  19.578  1.00  9.52           N\n"
    "ATOM    220  CA  LYS A  29      31.490  31.554  19.726  1.00  9.92           C\n"
    "ATOM    221  C   LYS A  29      31.763  30.852  18.412  1.00  9.40           C\n"
    "ATOM    222  O   LYS A  29      32.905  30.490  18.130  1.00  8.95           O\n"
    "ATOM    223  N   GLY A  30      30.710  30.676  17.632  1.00  9.17           N\n"
    "ATOM    224  CA  GLY A  30      30.834  30.003  16.347  1.00  9.81           C\n"
    "ATOM    225  C   GLY A  30      31.280  28.561  16.395  1.00  9.80           C\n"
    "ATOM    226  O   GLY A  30      31.979  28.107  15.493  1.00 10.84           O\n"
    "HETATM  227  S   SO4 A 101      25.000  30.000  15.000  1.00 20.00           S\n"
    "HETATM  228  O1  SO4 A 101      25.500  31.300  15.000  1.00 20.00           O\n"
    "HETATM  229  O   HOH A 201      20.000  20.000  20.000  1.00 30.00           O\n";

bool Clean(const std::string& text, size_t limit) {
  if (text.size() > limit) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

void CheckLayer(int layer) {
  const LayerRecord& L = gLayer[layer];
  if (!Clean(L.name, 31)) std::abort();
  for (const SavedView& v : L.savedViews)
    if (!Clean(v.name, 67)) std::abort();
  if (L.alignRow < 0 || L.alignRow >= kMaxLayers) std::abort();
  if (L.atomInfos.size() != L.groups.size()) std::abort();
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    if (group.alignColumn > 0xFFFF) std::abort();
    const size_t slots = static_cast<size_t>(group.atomCount + group.hydrogenCount);
    if (group.coords.size() != 3 * slots || L.atomInfos[g].size() != slots) std::abort();
  }
}

// Loads every layer of the text after the last one in use; returns how many.
int LoadAll(std::string_view text) {
  long resume = 0;
  int loaded = 0;
  do {
    if (gLastLayer + 1 >= kMaxLayers) break;
    const int layer = ++gLastLayer;
    ResetLayerRecord(layer);
    gLayer[layer].name = "fuzz";
    if (LoadLayerText(layer, nullptr, text, "fuzz", &resume, 1, loaded + 1) != kLoadDone) {
      ResetLayerRecord(layer);
      --gLastLayer;
      break;
    }
    CheckLayer(layer);
    ++loaded;
  } while (resume != 0 && loaded < 8);
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    silent.question = [](const std::string&, bool) { return 0; };
    silent.progress = [](int, long, long) { return 0; };
    SetAlertPresenter(silent);
    InitApplicationState(1280, 1024);
    gLoadDefaultsForeignOnly = 1;
    return true;
  }();
  (void)ready;
  if (size > 65536) return 0;
  for (int i = 0; i < kMaxLayers; ++i) gLayer[i] = LayerRecord();
  gLastLayer = -1;
  gModelsLoaded = 0;
  std::string text = kAtoms;
  text.append(reinterpret_cast<const char*>(data), size);
  const int loaded = LoadAll(text);
  // What was read must write and read back.
  std::string written;
  for (int l = 0; l < loaded; ++l) written += LayerFileText(l, true, false, kWriteLayer, true);
  LoadAll(written);
  ClearAlertLog();
  return 0;
}
