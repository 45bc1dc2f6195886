// Reads arbitrary bytes as the program's own surface file into layer 0
// and checks it.
#include <cstdint>
#include <string_view>

#include "fuzz_surface_common.h"
#include "maps/surface_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartSurfaceFuzzing();
  MemoryMapInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  const int result = ReadSurfaceFileFrom(0, input);
  CheckReadSurface(result == 0 ? 0 : 1);
  return 0;
}
