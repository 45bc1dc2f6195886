// Reads arbitrary bytes as a structure file through the layer loader: the
// record parser, residue and HET-group builders, CONECT and own records and
// the side-chain rebuild. Every layer and model of the text is loaded in
// turn. Beyond not crashing, every loaded group must hold the coordinates and
// atom records its counts say, and every bond must name atoms that exist.
// Raw sequences have their own target (fuzz_raw_sequence).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_layer_load.h"
#include "model/alerts.h"
#include "model/rotamer_library.h"
#include "model/settings.h"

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
  LoadAll(std::string_view(reinterpret_cast<const char*>(data), size), false);
  return 0;
}
