// Reads arbitrary bytes as a CCP4 map into slot 0, checks what a read map
// must hold, and contours it once.
#include <cstdint>
#include <string_view>

#include "fuzz_map_common.h"
#include "maps/map_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMapFuzzing();
  MemoryMapInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckReadMap(ReadCcp4MapFrom(input, "fuzz.ccp4"));
  return 0;
}
