// Fuzzes the loop database reader: any bytes as "_loopDB_", scanned for the
// loop between residues 3 and 8 of 1ubq (its first 12 residues loaded).
// Beyond not crashing, the scan must leave the layer's coordinates as they
// were, whatever the file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "build/loop_database.h"
#include "fuzz_loop_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = "/tmp/talma_fuzz_loop_db_" + std::to_string(getpid());
  static bool ready = [] {
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/_stuff_").c_str(), 0700);
    loopfuzz::Setup(folder);
    gBaseDir = folder;
    return true;
  }();
  (void)ready;
  if (std::FILE* f = std::fopen((folder + "/_stuff_/_loopDB_").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  loopfuzz::Reset();
  SearchLoopDb(0, 2, 5);
  if (!loopfuzz::Unchanged()) std::abort();
  return 0;
}
