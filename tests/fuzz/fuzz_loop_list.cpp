// Fuzzes the loop lists a user may open: any bytes as a list of the phi/psi
// kind ("#LOOP") or the database kind ("#Loop"), read through the header
// check and then every candidate line applied as a click would, on residues
// 1-12 of 1ubq with the shipped loop database. Beyond not crashing: a
// refused header or line leaves the layer's coordinates as they were, and
// an applied line keeps the file's size.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "build/loop_database.h"
#include "build/loop_results.h"
#include "fuzz_loop_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = "/tmp/talma_fuzz_loop_list_" + std::to_string(getpid());
  static bool ready = [] {
    ::mkdir(folder.c_str(), 0700);
    loopfuzz::Setup(folder);
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    return true;
  }();
  (void)ready;
  if (size < 5) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int kind = text.compare(0, 5, "#LOOP") == 0 ? 3 : text.compare(0, 5, "#Loop") == 0 ? 4 : 0;
  if (kind == 0) return 0;
  const std::string path = folder + "/list";
  std::FILE* f = std::fopen(path.c_str(), "wb+");
  if (!f) return 0;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
  loopfuzz::Reset();
  const int header = ReadLoopFileHeader(f, kind);
  if (header < 0) {
    if (!loopfuzz::Unchanged()) std::abort();
  } else {
    // The candidate lines after the header, at most 8 of them.
    size_t at = 0;
    for (int k = 0; k < header && at < text.size(); ++k) {
      const size_t end = text.find_first_of("\r\n", at);
      at = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    for (int n = 0; n < 8 && at < text.size(); ++n) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (kind == 3) ApplyLoopCandidate(f, static_cast<int64_t>(at), line);
      else FetchLoopFromDb(f, static_cast<int64_t>(at), line);
      std::fseek(f, 0, SEEK_END);
      if (std::ftell(f) != static_cast<long>(size)) std::abort();
      at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  std::fclose(f);
  return 0;
}
