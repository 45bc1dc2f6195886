// Fuzzes the mean-force potential reader, then the threading energy of a
// short chain under whatever it read. A file is read (0) or refused (1)
// with the slot left empty; a read header has 1..50 bins, and every bin the
// energy can pick lies inside them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "analysis/alignment.h"
#include "analysis/threading_energy.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Ten residues along a gentle helix-like curve, with CB atoms.
void BuildChain() {
  static bool built = false;
  if (built) return;
  built = true;
  if (InitApplicationState(1024, 768) != 1) std::abort();
  LayerRecord& L = gLayer[0];
  const char letters[] = "ACDEFGHIKW";
  for (int i = 0; i < 10; ++i) {
    auto g = std::make_unique<GroupRecord>();
    g->code = letters[i];
    g->atomCount = 5;
    g->coords.resize(15);
    const double t = i * 1.7;
    const double ca[3] = {2.3 * std::cos(t), 2.3 * std::sin(t), 1.5 * i};
    for (int a = 0; a < 5; ++a)
      for (int k = 0; k < 3; ++k) g->coords[3 * a + k] = ca[k] + (a == 1 ? 0 : 0.5 * (a + 1) * (k == 0 ? std::cos(t) : k == 1 ? std::sin(t) : 0.3));
    g->alignColumn = static_cast<uint32_t>(i);
    L.groups.push_back(std::move(g));
    L.atomInfos.emplace_back(5);
  }
  L.alignLength = 10;
  gLastLayer = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildChain();
  static const std::string path = "/tmp/talma_fuzz_pp_" + std::to_string(getpid()) + ".PP";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  FreeMeanForceTables();
  const int status = LoadMeanForcePotential(path, 0);
  Check(status == 0 || status == 1);
  if (status == 1) {
    Check(MeanForceTableAt(0) == nullptr);
    return 0;
  }
  Check(gMeanForceHeader.bins >= 1 && gMeanForceHeader.bins <= kMeanForceBins);
  for (double d : {0.0, 1.0, 3.0, 7.7, 19.99, 20.0, 49.9, 50.1, 1e6}) {
    const int bin = MeanForceBin(d);
    Check(bin >= 0 && bin < gMeanForceHeader.bins);
  }
  gEnergySmoothWindow = 2;
  Check(ComputeThreadingEnergy(0, 0, 0, 1) == 0);
  Check(gLayer[0].energies && gLayer[0].energies->groupEnergies[0].size() == 20);
  return 0;
}
