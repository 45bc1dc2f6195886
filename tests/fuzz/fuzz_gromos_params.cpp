// Fuzzes the GROMOS96 parameter readers. The first byte chooses the file
// (0 bonds, 1 angles, 2 impropers, 3 torsions, 4 non-bonded, 5 non-bonded
// then selection, the two texts split at the first NUL byte); the rest is
// the file. Any file must be read or refused with an alert, and a table
// that was read must hold finite numbers, selection values 1 to 3 and
// N x N of them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "build/force_field_params.h"
#include "model/alerts.h"

namespace {

std::string WriteTemp(const char* suffix, const uint8_t* data, size_t size) {
  const std::string path = "/tmp/talma_fuzz_gromos_" + std::to_string(getpid()) + suffix;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    return true;
  }();
  (void)quiet;
  ClearAlertLog();
  if (size < 1) return 0;
  const int kind = data[0] % 6;
  ++data;
  --size;
  ReleaseAllParams();
  const ForceFieldParams& f = gForceFieldParams;
  if (kind == 5) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = split ? static_cast<size_t>(split - data) : size;
    ReadParamFile(ParamFile::kNonBonded, WriteTemp("_nb", data, first));
    const size_t rest = split ? size - first - 1 : 0;
    if (ReadParamFile(ParamFile::kSelection, WriteTemp("_sel", split ? split + 1 : data, rest))) {
      Check(f.selection.size() == f.nonBonded.size() * f.nonBonded.size());
      for (int16_t v : f.selection) Check(v >= 1 && v <= 3);
    }
    return 0;
  }
  const ParamFile files[] = {ParamFile::kBonds, ParamFile::kAngles, ParamFile::kImpropers, ParamFile::kTorsions,
                             ParamFile::kNonBonded};
  if (!ReadParamFile(files[kind], WriteTemp("", data, size))) return 0;
  for (const BondParam& p : f.bonds) Check(std::isfinite(p.forceConstant) && std::isfinite(p.idealLength));
  for (const AngleParam& p : f.angles) Check(std::isfinite(p.forceConstant) && std::fabs(p.cosIdeal) <= 1);
  for (const TorsionParam& p : f.torsions) Check(p.multiplicity >= 0 && p.multiplicity <= 6);
  for (const NonBondedParam& p : f.nonBonded) Check(std::isfinite(p.sqrtC6) && std::isfinite(p.sqrtC12[2]));
  return 0;
}
