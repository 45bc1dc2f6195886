// Reads arbitrary text as the fragment fit's result files: "bestfit.tmp"
// sorted into "bestfit.txt" for fragment lengths 1, 4 and 5, every sorted
// line read back as a clicked line would be (it must read back), and the
// text itself read as one clicked line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "maps/fragment_fit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string codes;
  std::vector<long> rotamers;
  for (int length : {1, 4, 5}) {
    std::string sorted;
    if (!SortFragmentMatches(text, length, sorted)) continue;
    std::istringstream in(sorted);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
      if (!ParseFragmentLine(line, length, codes, rotamers) || rotamers.size() != static_cast<size_t>(length))
        std::abort();
    ParseFragmentLine(text, length, codes, rotamers);
  }
  return 0;
}
