// Reads arbitrary bytes as a MOL or SD file into a layer. Beyond not
// crashing, every bond must name atoms of its molecule, and every multiple
// bond's third atom must be one of them too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/alerts.h"
#include "model/mol_parser.h"
#include "model/mol_reader.h"
#include "model/settings.h"
#include "model/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    if (InitApplicationState(1024, 768) != 1) std::abort();
    return true;
  }();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  MolParseResult parsed = ParseMolText(text);
  for (const MolMolecule& m : parsed.molecules)
    for (const MolBond& b : m.bonds)
      if (b.first < 0 || b.second < 0 || b.first >= static_cast<int>(m.atoms.size()) ||
          b.second >= static_cast<int>(m.atoms.size()))
        std::abort();
  ResetLayerRecord(0);
  gLastLayer = 0;
  if (ReadMolText(0, text, "/fuzz/molecule.sdf") == 0) {
    for (const auto& g : gLayer[0].groups) {
      if (g->coords.size() != 3 * static_cast<size_t>(g->atomCount)) std::abort();
      for (const GroupBond& b : g->bonds)
        if (b.atom >= static_cast<uint32_t>(g->atomCount) || b.partnerAtom >= static_cast<uint32_t>(g->atomCount) ||
            b.refAtom >= static_cast<uint32_t>(g->atomCount ? g->atomCount : 1))
          std::abort();
    }
  }
  ResetLayerRecord(0);
  gLastLayer = -1;
  ClearAlertLog();
  return 0;
}
