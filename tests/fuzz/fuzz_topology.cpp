// Fuzzes the residue topology reader on a fixed group (an alanine with its
// amide hydrogen, followed by an OXT group, with parameter codes 1 to 60 of
// every kind): any file must be read or refused, and a topology that was
// read must index only atoms that exist (offset groups included) and end
// every exclusion list with its two terminators.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "build/force_field_params.h"
#include "build/topology_reader.h"
#include "model/records.h"
#include "model/state.h"

namespace {

void Setup() {
  LayerRecord& L = gLayer[0];
  gLastLayer = 0;
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " H  "};
  GroupRecord& a = AppendGroup(L);
  ResizeGroupAtoms(a, L.atomInfos.back(), 5, 1);
  for (int i = 0; i < 6; ++i) std::memcpy(L.atomInfos.back()[i].name, names[i], 5);
  GroupRecord& o = AppendGroup(L);
  o.flags = kGroupOXT;
  ResizeGroupAtoms(o, L.atomInfos.back(), 1, 0);
  std::memcpy(L.atomInfos.back()[0].name, " OXT", 5);
  ForceFieldParams& f = gForceFieldParams;
  for (int c = 1; c <= 60; ++c) {
    f.bonds.push_back(BondParam{});
    f.bonds.back().code = static_cast<int16_t>(c);
    f.angles.push_back(AngleParam{});
    f.angles.back().code = static_cast<int16_t>(c);
    f.impropers.push_back(ImproperParam{});
    f.impropers.back().code = static_cast<int16_t>(c);
    f.torsions.push_back(TorsionParam{});
    f.torsions.back().code = static_cast<int16_t>(c);
  }
}

bool Valid(int atom, int offset) {
  const long g = offset;  // the group read is group 0
  if (g < 0 || g >= gLayer[0].groupCount()) return false;
  return atom >= 0 && atom < gLayer[0].groups[g]->atomCount + gLayer[0].groups[g]->hydrogenCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  static const std::string path = "/tmp/talma_fuzz_topology_" + std::to_string(getpid()) + ".tpl";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  Topology t;
  if (ReadTopologyFile(path, 0, 0, t) != 0) return 0;
  for (const TopologyBond& b : t.bonds)
    if (!Valid(b.atom1, b.offset1) || !Valid(b.atom2, b.offset2)) std::abort();
  for (const TopologyAngle& a : t.angles)
    if (!Valid(a.atom1, a.offset1) || !Valid(a.central, a.offsetCentral) || !Valid(a.atom3, a.offset3)) std::abort();
  for (const TopologyTorsion& x : t.torsions)
    for (int k = 0; k < 4; ++k)
      if (!Valid(x.atoms[k], x.offsets[k])) std::abort();
  for (const auto& list : t.exclusionLists)
    if (list.size() < 2 || list.back() != 999) std::abort();
  return 0;
}
