// Random shaking, the B-factor spread over layers and the Y2K check (see
// bulk_edits.h).
#include "analysis/bulk_edits.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "build/mutation.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/hydrogen_edits.h"
#include "model/number_format.h"
#include "model/point.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/state.h"

namespace {

constexpr int kMaxBFactor = 9998;

bool Placed(const double* p) {
  return std::fabs(p[0]) < kNoPositionLimit && std::fabs(p[1]) < kNoPositionLimit &&
         std::fabs(p[2]) < kNoPositionLimit;
}

// A random vector of length d (a zero-length draw is drawn again).
Point3 RandomDisplacement(double d) {
  for (;;) {
    const double x = NextUniform() - 0.5, y = NextUniform() - 0.5, z = NextUniform() - 0.5;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) return Point3(x, y, z) * (d / length);
  }
}

// The index of a modified residue's last atom when it is the placeholder
// of its amide hydrogen, standing on its N or a hydrogen of it (the third
// of an N-terminus), -1 otherwise.
int AmidePlaceholder(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  const int last = G.atomCount - 1;
  if (G.code != kModifiedCode || last < 1 || static_cast<size_t>(g) >= L.atomInfos.size() ||
      static_cast<size_t>(last) >= L.atomInfos[g].size() || L.atomInfos[g][last].element != kElementH ||
      !Placed(G.atom(0)) || !Placed(G.atom(last)))
    return -1;
  return DistanceSquared(Point3(G.atom(last)), Point3(G.atom(0))) <= 1.3 * 1.3 ? last : -1;
}

// For each atom of group g, the atom whose shift it takes in a shake, -1
// for one shaken on its own: a hydrogen among the atoms of a HET group or
// a modified residue goes with the heavy atom it stands on (the nearest
// placed one within 1.3 A), as the table's hydrogens go with theirs.
std::vector<int> OwnHydrogenCarriers(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  std::vector<int> carrier(static_cast<size_t>(std::max(G.atomCount, 0)), -1);
  if ((!IsHetGroup(G) && G.code != kModifiedCode) || static_cast<size_t>(g) >= L.atomInfos.size()) return carrier;
  const std::vector<AtomInfo>& infos = L.atomInfos[g];
  const int count = std::min<int>(G.atomCount, static_cast<int>(infos.size()));
  auto hydrogen = [&](int a) { return infos[static_cast<size_t>(a)].element == kElementH; };
  for (int a = 0; a < count; ++a) {
    if (!hydrogen(a) || !Placed(G.atom(a))) continue;
    double best = 1.3 * 1.3;
    for (int k = 0; k < count; ++k) {
      if (hydrogen(k) || !Placed(G.atom(k))) continue;
      const double d = DistanceSquared(Point3(G.atom(a)), Point3(G.atom(k)));
      if (d <= best) {
        best = d;
        carrier[static_cast<size_t>(a)] = k;
      }
    }
  }
  return carrier;
}

}  // namespace

int RandomizeSelectedGroups(int layer, double d) {
  if (!(d >= 0) || !std::isfinite(d)) {
    ShowAlert("The displacement must be a length of 0 or more Angstrom.");
    return 1;
  }
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const ChangeMarkWatch watch(layer);
  ResetRandomGenerator();
  std::vector<int> shaken;
  std::vector<uint8_t> selected(L.groups.size(), 0);
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->flags & kGroupSelected) {
      shaken.push_back(g);
      selected[static_cast<size_t>(g)] = 1;
    }
  {
    // The hydrogens of the table follow their shaken carriers, those of the
    // neighbours' amide N too.
    CarrierFollower follow{CarrierSnapshot(layer, shaken)};
    // A HET group's entries of the table copy hydrogens among its atoms
    // (the follower leaves them be): each takes the place of the atom it
    // copies, or else its carrier's shift.
    std::vector<std::pair<size_t, int>> copies;  // (entry, atom of its group or -1)
    for (size_t e = 0; e < L.polarHydrogens.size(); ++e) {
      const PolarHydrogen& h = L.polarHydrogens[e];
      if (h.group >= L.groups.size() || !selected[h.group] || !IsHetGroup(*L.groups[h.group])) continue;
      const GroupRecord& G = *L.groups[h.group];
      int copy = -1;
      for (int a = 0; a < G.atomCount && copy < 0; ++a)
        if (Placed(G.atom(a)) && DistanceSquared(Point3(G.atom(a)), Point3(h.coords)) <= 1e-12) copy = a;
      copies.emplace_back(e, copy);
    }
    std::vector<std::vector<Point3>> shifts(L.groups.size());
    for (int g : shaken) {
      GroupRecord& G = *L.groups[g];
      // An N-terminal group's hydrogens stand on the N of its residue: they
      // follow it, shaken or not, as the table's do.
      if (G.flags & kGroupHHT) continue;
      // A modified residue's last atom, the placeholder of its amide
      // hydrogen on its N, goes with the N, and a hydrogen among a group's
      // own atoms with its carrier (their draws are made all the same, so
      // that the other atoms move as they always did).
      const int placeholder = AmidePlaceholder(L, g);
      const std::vector<int> carrier = OwnHydrogenCarriers(L, g);
      std::vector<Point3>& shift = shifts[static_cast<size_t>(g)];
      shift.assign(static_cast<size_t>(G.atomCount), Point3());
      for (int a = 0; a < G.atomCount; ++a) {
        const Point3 v = RandomDisplacement(d);
        if (a == placeholder || carrier[static_cast<size_t>(a)] >= 0 || !Placed(G.atom(a))) continue;
        StorePoint(G.atom(a), Point3(G.atom(a)) + v);
        shift[static_cast<size_t>(a)] = v;
      }
      for (int a = 0; a < G.atomCount; ++a) {
        const int c = carrier[static_cast<size_t>(a)];
        if (a == placeholder || c < 0) continue;
        StorePoint(G.atom(a), Point3(G.atom(a)) + shift[static_cast<size_t>(c)]);
        shift[static_cast<size_t>(a)] = shift[static_cast<size_t>(c)];
      }
    }
    for (const auto& [e, copy] : copies) {
      PolarHydrogen& h = L.polarHydrogens[e];
      const GroupRecord& G = *L.groups[h.group];
      const std::vector<Point3>& shift = shifts[h.group];
      if (copy >= 0) StorePoint(h.coords, Point3(G.atom(copy)));
      else if (h.atom < shift.size()) StorePoint(h.coords, Point3(h.coords) + shift[h.atom]);
    }
  }
  // A move like any other: an edit, the cysteines paired again where their
  // sulfurs now stand. Residues with no atom placed (a raw sequence's
  // unthreaded ones) shake nothing a save writes: no mark.
  if (!shaken.empty() && d > 0) {
    NoteGroupsMoved(layer, GroupsMovedWith(L, selected));
    watch.GiveBackMarkUnlessChanged();
  }
  return 0;
}

int SetStdDevIntoBFactors() {
  const int layers = gLastLayer + 1;
  if (layers < 2 || !IsLoadedLayer(gCurrentLayer)) return 1;
  const LayerRecord& C = gLayer[gCurrentLayer];
  bool same = true;
  for (int l = 0; l < layers && same; ++l) {
    const LayerRecord& L = gLayer[l];
    if (L.groupCount() != C.groupCount()) same = false;
    for (int g = 0; g < C.groupCount() && same; ++g)
      if (L.groups[g]->atomCount != C.groups[g]->atomCount || L.atomInfos.size() <= static_cast<size_t>(g) ||
          static_cast<int>(L.atomInfos[g].size()) < L.groups[g]->atomCount)
        same = false;
  }
  if (!same) {
    ShowAlert("Cannot color by divergence: All layers must have exactly the same number of residues, and all "
              "residues must have the same number of atoms.");
    return 1;
  }
  std::vector<uint8_t> changed(static_cast<size_t>(layers), 0);
  for (int g = 0; g < C.groupCount(); ++g) {
    for (int a = 0; a < C.groups[g]->atomCount; ++a) {
      bool placed = true;
      Point3 mean;
      for (int l = 0; l < layers; ++l) {
        const double* p = gLayer[l].groups[g]->atom(a);
        placed = placed && Placed(p);
        if (placed) mean = mean + Point3(p);
      }
      int32_t value = kNoBFactor;
      if (placed) {
        mean = mean * (1.0 / layers);
        double sum = 0;
        for (int l = 0; l < layers; ++l) sum += DistanceSquared(Point3(gLayer[l].groups[g]->atom(a)), mean);
        const double spread = 100.0 * std::sqrt(sum / (layers - 1));
        value = spread >= kMaxBFactor ? kMaxBFactor : static_cast<int32_t>(spread);
      }
      for (int l = 0; l < layers; ++l) {
        int32_t& bfactor = gLayer[l].atomInfos[g][a].bfactor;
        if (bfactor != value) changed[static_cast<size_t>(l)] = 1;
        bfactor = value;
      }
    }
  }
  // A layer whose B-factors were those already is no edit.
  for (int l = 0; l < layers; ++l)
    if (changed[static_cast<size_t>(l)]) MarkLayerChanged(l);
  return 0;
}

void CheckY2kCompliance() {
  if (gLastLayer < 0 || !IsLoadedLayer(gCurrentLayer)) {
    ShowAlert("Please load a protein first");
    return;
  }
  const int layer = gCurrentLayer;
  SaveSelection(layer);
  SelectByResidueCode(layer, layer, 'Y', false);
  const int count = CountSelectedGroups(layer);
  if (count == 0) {
    ShowAlert("This protein is Y2K compliant!");
  } else if (ConfirmAlert("I'm afraid this protein is not Y2K compliant. I can fix that by mutating the " +
                          FormatInt(count) + " Y to K. Do you wish to proceed ?") == 1) {
    LayerRecord& L = gLayer[layer];
    for (int g = 0; g < L.groupCount(); ++g)
      if (L.groups[g]->flags & kGroupSelected) MutateAndAccept(layer, g, 'K');
    ShowAlert("You no longer have to worry: all Y have been mutated 2 K  :-)");
    gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama;
  } else {
    ShowAlert("Too bad ;-)");
  }
  RestoreSelection(layer);
}
