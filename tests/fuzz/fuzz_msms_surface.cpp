// Reads arbitrary bytes as an MSMS vertex and face pair (split at the
// first "@@" line) into layer 0 and checks the surface.
#include <cstdint>
#include <string_view>

#include "fuzz_surface_common.h"
#include "maps/surface_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartSurfaceFuzzing();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find("\n@@\n");
  std::string_view vertices = bytes.substr(0, split);
  std::string_view faces = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 4);
  MemoryMapInput v(vertices), f(faces);
  CheckReadSurface(ReadMsmsSurfaceFrom(0, v, f));
  return 0;
}
