// Fuzzes the rotamer-library reader: any file must give one of its result
// codes, and a library it accepts must keep every rotamer of every amino
// acid inside the coordinate array and every probability index inside its
// table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "model/dictionary.h"
#include "model/rotamer_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/talma_fuzz_rotolib_" + std::to_string(getpid());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  const int result = ReadRotamerLibrary(path);
  if (result < kRotamersRead || result > kRotamersDamaged) std::abort();
  if (result == kRotamersRead) {
    for (int aa = 0; aa < kAminoAcidCount; ++aa) {
      const AminoAcidEntry& e = AminoAcidTable[aa];
      for (int k = 0; k < kRotamerClassCount; ++k) {
        const RotamerRange r = gRotamerRanges[e.code - 'A'][k];
        if (r.count > 0 && e.sideChainCount > 0 && !RotamerPoints(r, r.count - 1, e.sideChainCount)) std::abort();
        if (!gRotamerProbabilities.empty() && r.count > 0 && RotamerProbabilityOf(r, r.count - 1) < 0) std::abort();
      }
    }
  }
  return 0;
}
