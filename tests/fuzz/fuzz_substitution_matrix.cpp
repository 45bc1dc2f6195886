// Fuzzes the substitution-matrix reader, then aligns two short sequences
// under whatever it read. A file is read (status 0) or refused (2) with the
// matrix unchanged; a read matrix holds scores of at most 999 in size, and
// SIM gives blocks inside both sequences whose score adds up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "analysis/sim_align.h"
#include "analysis/substitution_matrix.h"
#include "model/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/talma_fuzz_matrix_" + std::to_string(getpid()) + ".txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ResetSubstitutionMatrix();
  int16_t before[kMatrixSize][kMatrixSize];
  std::memcpy(before, gSubstitutionMatrix, sizeof before);
  const int status = ReadSubstitutionMatrixFile(path);
  Check(status == 0 || status == 2);
  if (status == 2) Check(std::memcmp(before, gSubstitutionMatrix, sizeof before) == 0);
  for (const auto& row : gSubstitutionMatrix)
    for (int16_t v : row) Check(v >= -999 && v <= 999);
  gGapOpenPenalty = 6;
  gGapExtendPenalty = 4;
  const std::string a = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQ", b = "MQIWVKTLTGKTITLEVEPSDTIENVKAKIQW";
  AlignmentResults results;
  Check(SimAlign(a, b, results) != kSimNoMemory);
  int32_t score[23][23];
  FillSimScores(score);
  for (const LocalAlignment& r : results) {
    for (const AlignmentBlock& k : r.blocks) Check(k.start1 >= 1 && k.end1 <= a.size() && k.start2 >= 1 && k.end2 <= b.size());
    if (!r.blocks.empty()) Check(ScoreBlocks(r.blocks, a, b, score, 60, 40) == r.score);
  }
  return 0;
}
