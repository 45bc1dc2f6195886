// Reads arbitrary bytes as a GRASP surface into layer 0 and checks it.
#include <cstdint>
#include <string_view>

#include "fuzz_surface_common.h"
#include "maps/surface_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartSurfaceFuzzing();
  MemoryMapInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckReadSurface(ReadGraspSurfaceFrom(0, input));
  return 0;
}
