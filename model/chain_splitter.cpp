// Batch preparation of structure files: chain sequences, the chain splitter
// and the batch loader.
//
// + File names made from a layer name cannot leave the output folder ("/"
//   and ".." are replaced, SafeFileName), and the splitter writes into a
//   folder its caller names (the working directory by default).
// + Every file the splitter writes replaces any file of that name through
//   a temporary file; a chain file from an earlier run is not appended to.
// + The chain's own range is selected whole, its terminal pseudo-groups
//   and HET groups of its own chain letter included, so the C-terminal
//   oxygen and the chain's ligands are written with it; only HET groups of
//   other chains that lie near it but before it are left out (and named on
//   standard output).
// + A chain whose letter comes back after another chain is written whole:
//   every run of the letter goes into its sequence and its file.
// + The batch loader stops, with an alert, when the 32 layers of the table
//   are in use instead of writing past the table.
#include "model/chain_splitter.h"

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/gzip.h"
#include "model/layer_geometry.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "model/undo_records.h"

namespace {

bool WriteWholeFile(const std::string& path, const std::string& text) {
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return false;
  if (std::fwrite(text.data(), 1, text.size(), pending.file.get()) != text.size()) return false;
  return CommitPendingFile(pending);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

int ChainSequence(int layer, std::string& sequence, int& first, int& last) {
  sequence.clear();
  if (layer < 0 || layer >= kMaxLayers) return 0;
  const LayerRecord& L = gLayer[layer];
  if (first < 0) first = 0;
  if (last >= L.groupCount()) last = L.groupCount() - 1;
  if (first > last) return 0;
  if (L.groups[first]->flags & kGroupHHT) ++first;
  if (L.groups[last]->flags & kGroupOXT) --last;
  for (int i = first; i <= last; ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.code == kModifiedCode) {
      if (const char letter = ModifiedResidueParent(g.resName)) sequence += letter;
    } else if (g.code >= 'A' && g.code <= 'Y') {
      sequence += g.code;
    }
  }
  return static_cast<int>(sequence.size());
}

int SplitChains(int layer, const std::string& folder) {
  if (layer < 0 || layer >= kMaxLayers) return 1;
  LayerRecord& L = gLayer[layer];
  BuildChainTable(layer);
  const std::string base = SafeFileName(L.name);
  // The group ranges of chain table entry c, or false for a damaged entry.
  auto runOf = [&](int c, int& first, int& last) {
    first = L.chains[c].firstGroup;
    last = L.chains[c + 1].firstGroup - 1;
    return first >= 0 && last < L.groupCount() && first <= last;
  };
  const int runs = std::min(L.chainCount, static_cast<int>(L.chains.size()) - 1);
  std::vector<bool> done(static_cast<size_t>(std::max(runs, 0)), false);
  for (int c = 0; c < runs; ++c) {
    int chainFirst, chainLast;
    if (done[c] || !runOf(c, chainFirst, chainLast)) continue;
    const char chain = L.groups[chainFirst]->chain;
    // A chain that comes back after another one (A, B, then A again) goes
    // into one file: every run of its letter, in file order.
    std::vector<std::pair<int, int>> ranges;
    std::string sequence;
    for (int r = c; r < runs; ++r) {
      int first, last;
      if (done[r] || !runOf(r, first, last) || L.groups[first]->chain != chain) continue;
      done[r] = true;
      ranges.emplace_back(first, last);
      std::string part;
      ChainSequence(layer, part, first, last);
      sequence += part;
    }
    if (sequence.size() <= 15) continue;
    const std::string name = base + SafeFileName(std::string(1, chain == ' ' ? '_' : chain));

    std::string text = ">" + name + "\n";
    for (size_t k = 0; k < sequence.size(); k += 50) text += sequence.substr(k, 50) + "\n";
    if (!WriteWholeFile(InFolder(folder, name), text)) {
      ShowAlert("Cannot create file");
      return 1;
    }

    // The chain and the HET groups within 3.0 A of it.
    SelectGroupRange(layer, chainFirst, chainLast);
    for (const auto& [first, last] : ranges)
      for (int i = first; i <= last; ++i) L.groups[i]->flags |= kGroupSelected;
    CopyGroupFlag(layer, kGroupSelected, kGroupScratch);
    ExtendSelectionByDistance(layer, 3.0);
    CopyGroupFlag(layer, kGroupSelected, kGroupSpareSelection);
    for (auto& g : L.groups) {
      const bool nearHet = g->code == kHetCode && (g->flags & kGroupSpareSelection);
      g->flags = nearHet ? g->flags | kGroupSelected : g->flags & ~kGroupSelected;
    }
    SetGroupFlagsWhere(layer, kGroupScratch, kGroupSelected);
    // HET groups of other chains near this one but placed before its end.
    for (int i = 0; i < chainFirst; ++i) {
      GroupRecord& g = *L.groups[i];
      if (g.code == kHetCode && (g.flags & kGroupSelected)) {
        g.flags &= ~kGroupSelected;
        std::printf("HET_IN_FRONT_WARNING: %d DESELECTED\n", i);
      }
    }
    if (SaveLayerFile(layer, InFolder(folder, name + ".pdb"), false) != 0) return 1;
  }

  int het = 0, nucleotides = 0;
  for (const auto& g : L.groups) {
    if (g->code == kHetCode) ++het;
    else if (IsNucleotideCode(g->code)) ++nucleotides;
  }
  const int groups = L.groupCount();
  char line[160];
  std::snprintf(line, sizeof line, "%d Groups: %d aars  %d HET %d Nuc\n", groups,
                groups - het - nucleotides, het, nucleotides);
  if (!WriteWholeFile(InFolder(folder, base + ".ncf"), line)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

int BatchLoadFile() {
  const std::string given = gPath;
  std::string path = given;
  struct stat info;
  gModelsLoaded = 0;
  FileHandle file = OpenFile(path, "rb");
  if (!file) {
    path += ".gz";
    std::printf("TALMA: Uncompressing gzipped file.\n");
    file = OpenFile(path, "rb");
    if (!file) {
      ShowAlert("Failed reading file. Aborting", true);
      return 0;
    }
  }
  unsigned char magic[2] = {0, 0};
  const bool gzip = std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  file.reset();
  if (gzip) {
    if (GunzipFile(path, "tmpunzip.pdb", true) != 0) {
      ShowAlert("Failed reading file. Aborting", true);
      return 0;
    }
    path = gPath;
  }
  const long size = ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;

  std::string name;
  SplitPath(given, name);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  ReplaceExtension(name, "");

  long offset = 0;
  int ordinal = 0, read = 0;
  bool severalLayers = false;
  do {
    if (gLastLayer + 1 >= kMaxLayers) {
      ShowAlert("Only the first 32 layers or models of the file were loaded.");
      break;
    }
    const int layer = ++gLastLayer;
    ResetLayerRecord(layer);
    ClearUndo();
    if (LoadLayerFile(layer, nullptr, path, size, &offset, 1, ++ordinal) != kLoadDone) {
      ShowAlert("ZerabelII: Failed reading file. Fatal. Aborting", true);
      return read;
    }
    ++read;
    LayerRecord& L = gLayer[layer];
    L.path = given;
    SetLayerName(L, name);
    gDisplayWindowSlot.title = name;
    if (gModelsLoaded == 0 && offset != 0) severalLayers = true;
    if (!severalLayers) gServices.ResetLayerAlignment(layer);
    gServices.BuildAlignmentRowOrder();
    AssignSecondaryStructure(layer);
  } while (offset != 0);
  return read;
}
