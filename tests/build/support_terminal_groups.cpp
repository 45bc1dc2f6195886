/*
 * Gives a layer the two extra N-terminal hydrogens of each chain start, as a separate two-atom HHT
 * group inserted just ahead of the residue. Positions come from the residue's own backbone, or
 * from its ring for proline, and group indices held by the polar hydrogens are shifted to match.
 */
#include "support_terminal_groups.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "model/geometry.h"
#include "model/records.h"
#include "model/state.h"

void AddHhtGroups(int layer) {
  LayerRecord& L = gLayer[layer];
  for (int s = 0; s < L.groupCount(); ++s) {
    const GroupRecord& r = *L.groups[s];
    if (r.code < 'A' || r.code > 'Y' || r.code == 'X' || (r.flags & kGroupLinkedPrev)) continue;
    // Makes a second call harmless: a residue that already has its HHT group is passed over.
    if (s > 0 && (L.groups[s - 1]->flags & kGroupHHT)) continue;
    auto g = std::make_unique<GroupRecord>();
    std::vector<AtomInfo> infos;
    g->flags = kGroupHHT;
    std::memcpy(g->resName, "HHT", 4);
    g->code = 'X';
    g->chain = r.chain;
    std::memcpy(g->resNumText, r.resNumText, sizeof g->resNumText);
    ResizeGroupAtoms(*g, infos, 2, 0);
    const char* names[2] = {"2H  ", "3H  "};
    for (int a = 0; a < 2; ++a) {
      Point3 p = PlaceAtomInternal(Point3(r.atom(0)), Point3(r.atom(1)), Point3(r.atom(2)), 1.0, 115.0,
                                   a == 0 ? 60.0 : 300.0);
      // Seven atoms guarantee that atom 6, the CD, exists.
      if (r.code == 'P' && r.atomCount >= 7) {
        // NH2+ of a proline: tetrahedral beside CA and CD.
        const Point3 n(r.atom(0)), u = n - Point3(r.atom(1)), v = n - Point3(r.atom(6));
        // 0.9556 rad is about 54.75 degrees, half the tetrahedral angle; out and side are
        // perpendicular, so each hydrogen lands 1.0 from N.
        const Point3 out = u * (1 / Length(u)) + v * (1 / Length(v)), side = Cross(u, v);
        p = n + out * (std::cos(0.9556) / Length(out)) + side * ((a == 0 ? 1 : -1) * std::sin(0.9556) / Length(side));
      }
      g->atom(a)[0] = p.x, g->atom(a)[1] = p.y, g->atom(a)[2] = p.z;
      std::memcpy(infos[a].name, names[a], 5);
      infos[a].element = 1;
    }
    InsertGroup(L, s, std::move(g), std::move(infos));
    // The model's hydrogens follow their groups.
    for (PolarHydrogen& h : L.polarHydrogens)
      if (h.group >= static_cast<uint32_t>(s)) ++h.group;
    // The residue now sits at s + 1; with an insert at 0, s becomes 1 here and the loop goes on at
    // 2.
    ++s;
  }
}
