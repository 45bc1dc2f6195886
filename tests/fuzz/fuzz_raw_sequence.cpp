// Reads arbitrary bytes as raw sequences (FastA and sequence-database
// entries) through the layer loader, with the same checks as the structure
// files. The rotamer library is left unread: a raw sequence's side chains
// are placed by the same rebuild the structure-file target covers, and
// scoring every rotamer of every residue would slow this target to a crawl.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_layer_load.h"
#include "model/alerts.h"
#include "model/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    if (InitApplicationState(1024, 768) != 1) std::abort();
    return true;
  }();
  (void)ready;
  LoadAll(std::string_view(reinterpret_cast<const char*>(data), size), true);
  return 0;
}
