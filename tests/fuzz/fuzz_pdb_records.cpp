// Reads arbitrary bytes as a structure file through the layer loader: the
// record parser, residue and HET-group builders, CONECT and own records, the
// side-chain rebuild and, for texts that look like one, the raw-sequence
// reader. Every layer and model of the text is loaded in turn. Beyond not
// crashing, every loaded group must hold the coordinates and atom records
// its counts say, and every bond must name atoms that exist.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

void CheckLayer(int layer) {
  const LayerRecord& L = gLayer[layer];
  if (L.atomInfos.size() != L.groups.size()) std::abort();
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    size_t slots = static_cast<size_t>(group.atomCount + group.hydrogenCount);
    if (group.coords.size() != 3 * slots || L.atomInfos[g].size() != slots) std::abort();
    for (const GroupBond& b : group.bonds) {
      if (b.partnerGroup >= static_cast<uint32_t>(L.groupCount())) std::abort();
      if (b.atom >= static_cast<uint32_t>(group.atomCount)) std::abort();
      if (b.partnerAtom >= static_cast<uint32_t>(L.groups[b.partnerGroup]->atomCount)) std::abort();
    }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(L.groupCount())) std::abort();
    if (L.groups[h.group]->atomCount > 0 && h.atom >= static_cast<uint32_t>(L.groups[h.group]->atomCount)) std::abort();
  }
}

void LoadAll(std::string_view text, bool rawSequence) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  gModelsLoaded = 0;
  gLoadAsRawSequence = rawSequence ? 1 : 0;
  long resume = 0;
  for (int layer = 0; layer < 8; ++layer) {
    gLastLayer = layer;
    gLayer[layer].name = "fuzz";
    if (LoadLayerText(layer, nullptr, text, "fuzz", &resume, 1, 1) == kLoadDone) CheckLayer(layer);
    if (resume == 0) break;
  }
  gLoadAsRawSequence = 0;
  ClearAlertLog();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    if (InitApplicationState(1024, 768) != 1) std::abort();
    ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
    return true;
  }();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  LoadAll(text, false);
  if (!text.empty() && (text[0] == '>' || text.find("SQ   S") != std::string_view::npos)) LoadAll(text, true);
  return 0;
}
