// Reads arbitrary bytes as the program's own potential-map file into slot
// 0, checks what a read map must hold and contours it once.
#include <cstdint>
#include <string_view>

#include "fuzz_map_common.h"
#include "maps/surface_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMapFuzzing();
  MemoryMapInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckReadMap(ReadPotentialMapFileFrom(0, input) == 0 ? 0 : 1);
  return 0;
}
