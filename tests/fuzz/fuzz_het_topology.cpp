// Fuzzes the HET topology reader and the GROMOS job writer that uses it: a
// fixed layer (a glycine and a sulphate group named "SO4", both selected)
// and any text as the sulphate's ".het" file. The text must parse or be
// refused; a parsed topology keeps 12-column lines and a 4-character
// building block; the job is written or refused and the layer is never
// changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "build/het_topology.h"
#include "build/minimize_jobs.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/state.h"

namespace {

std::string gFolder;

void Setup() {
  gFolder = "/tmp/talma_fuzz_het_" + std::to_string(getpid());
  std::filesystem::create_directories(gFolder + "/_stuff_/grmtopol");
  gBaseDir = gFolder;
  LayerRecord& L = gLayer[0];
  gLastLayer = 0;
  const char* gly[] = {" N  ", " CA ", " C  ", " O  "};
  const char* so4[] = {" S  ", " O1 ", " O2 ", " O3 ", " O4 "};
  GroupRecord& g = AppendGroup(L);
  InitGroupHeader(g, kGroupSelected, 1, 'A', "GLY", "1", 'G', 0);
  ResizeGroupAtoms(g, L.atomInfos.back(), 4, 0);
  for (int i = 0; i < 4; ++i) std::memcpy(L.atomInfos.back()[i].name, gly[i], 5);
  GroupRecord& h = AppendGroup(L);
  InitGroupHeader(h, kGroupSelected, 5, 'A', "SO4", "2", kHetCode, 0);
  ResizeGroupAtoms(h, L.atomInfos.back(), 5, 0);
  for (int i = 0; i < 5; ++i) std::memcpy(L.atomInfos.back()[i].name, so4[i], 5);
  for (auto& group : L.groups)
    for (int a = 0; a < group->atomCount; ++a) group->atom(a)[0] = a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  ClearAlertLog();  // the log of a long run would only grow
  const std::string text(reinterpret_cast<const char*>(data), size);
  HetTopology t;
  if (ParseHetTopology(text, t)) {
    if (t.blockName.size() != 4) std::abort();
    for (const std::string& line : t.lines)
      if (line.size() != 12) std::abort();
  }
  if (std::FILE* f = std::fopen((gFolder + "/_stuff_/grmtopol/SO4.het").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  const std::string before(reinterpret_cast<const char*>(gLayer[0].groups[1]->coords.data()),
                           gLayer[0].groups[1]->coords.size() * sizeof(double));
  std::string job;
  GromosJobText(0, job);
  if (std::string(reinterpret_cast<const char*>(gLayer[0].groups[1]->coords.data()),
                  gLayer[0].groups[1]->coords.size() * sizeof(double)) != before ||
      gLayer[0].groups[1]->code != kHetCode || std::strcmp(gLayer[0].groups[1]->resNumText, "2") != 0)
    std::abort();
  return 0;
}
