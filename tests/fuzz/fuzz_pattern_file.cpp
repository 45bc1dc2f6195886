// Fuzzes the pattern-file scan and the pattern compiler and matcher: the
// input is read as a pattern file against a short sequence with HET groups,
// and its first line is compiled and searched as a Find pattern with one
// mismatch. The scan's list holds only the header and one line per entry
// found; a match selects only residues of the layer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "analysis/pattern_search.h"
#include "model/records.h"
#include "model/state.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void MakeLayer() {
  static bool made = false;
  if (made) return;
  made = true;
  const std::string letters = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  for (char c : letters) {
    auto g = std::make_unique<GroupRecord>();
    g->code = c;
    gLayer[0].groups.push_back(std::move(g));
  }
  auto het = std::make_unique<GroupRecord>();
  het->code = 127;
  gLayer[0].groups.insert(gLayer[0].groups.begin() + 20, std::move(het));
  gLastLayer = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeLayer();
  static const std::string path = "/tmp/talma_fuzz_vespine_" + std::to_string(getpid()) + ".dat";
  static const std::string list = path + ".list";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  gFindMismatches = static_cast<int32_t>(size % 3);
  std::FILE* in = std::fopen(path.c_str(), "r");
  std::FILE* out = std::fopen(list.c_str(), "w");
  Check(in && out);
  const int found = ScanPatternFile(0, in, out);
  std::fclose(in);
  std::fclose(out);
  Check(found >= 0);
  // The first line as a Find pattern (alerts only print without a shell).
  const std::string text(reinterpret_cast<const char*>(data), size);
  gFindText = text.substr(0, text.find('\n')).substr(0, 255);
  gFindStart = static_cast<int32_t>(size) - 3;
  const int32_t before = gFindStart;
  const int n = gLayer[0].groupCount();
  for (auto& g : gLayer[0].groups) g->flags = 0;
  const int hit = MatchPattern(0, true);
  Check(hit == 0 || hit == 1);
  Check(hit ? gFindStart >= 1 && gFindStart <= n : gFindStart == before);
  if (!hit)
    for (auto& g : gLayer[0].groups) Check(!(g->flags & kGroupSelected));
  FindSequence(0);
  return 0;
}
