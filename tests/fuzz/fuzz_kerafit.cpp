// Fuzzes the Kerafit alignment reader on a template and a raw sequence. A
// file is taken (0) or refused (1) with the model's columns unchanged; a
// taken file leaves the model's columns rising, inside its length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/alignment_export.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Builds the layer afresh from one letter per group, each with one atom at the origin. A '*'
// becomes a group of code 127 that takes no column, so "MQIFVK*TLTGK" gives 12 groups but columns
// 0 to 10 and an alignLength of 11: K has column 5 and the T after the star column 6.
void MakeLayer(int l, const std::string& letters, bool raw) {
  LayerRecord& L = gLayer[l];
  L = LayerRecord();
  L.flags = kEmptyLayerFlags | (raw ? kLayerRawSequence : 0);
  L.name = raw ? "model" : "template";
  uint32_t column = 0;
  for (char c : letters) {
    auto g = std::make_unique<GroupRecord>();
    g->code = c == '*' ? 127 : c;
    g->atomCount = 1;
    g->coords.assign(3, 0.0);
    g->alignColumn = c == '*' ? kNotAligned : column++;
    L.groups.push_back(std::move(g));
    L.atomInfos.emplace_back(1);
  }
  L.alignLength = column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  // The application state is set up once per process, while both layers are rebuilt for each
  // input, so an alignment taken from one input does not reach the next.
  if (!started) {
    started = true;
    if (InitApplicationState(1024, 768) != 1) std::abort();
  }
  MakeLayer(0, "MQIFVK*TLTGK", false);
  MakeLayer(1, "MQIWVKTLWGKE", true);
  gLastLayer = 1;
  gReferenceLayer = 0;
  gModellingSettings->autoUpdateThreading = 0;
  static const std::string path = "/tmp/talma_fuzz_kerafit_" + std::to_string(getpid()) + ".txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::vector<uint32_t> before;
  for (const auto& g : gLayer[1].groups) before.push_back(g->alignColumn);
  const int status = LoadKerafitAlignmentFile(path);
  Check(status == 0 || status == 1);
  const LayerRecord& M = gLayer[1];
  if (status == 1) {
    for (size_t g = 0; g < before.size(); ++g) Check(M.groups[g]->alignColumn == before[g]);
    return 0;
  }
  // Starting at -1 lets column 0 pass the strict comparison, and a repeated column fails it. The
  // signed 64-bit type holds -1 beside any 32-bit column.
  int64_t last = -1;
  for (const auto& g : M.groups) {
    if (g->alignColumn == kNotAligned) continue;
    Check(static_cast<int64_t>(g->alignColumn) > last);
    last = g->alignColumn;
  }
  // If no group is aligned, last is still -1 and this holds even for a length of 0.
  Check(last < static_cast<int64_t>(M.alignLength));
  return 0;
}
