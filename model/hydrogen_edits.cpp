// The hydrogen table through edits of a layer's groups (see
// hydrogen_edits.h).
#include "model/hydrogen_edits.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/hydrogen_names.h"
#include "model/residue_bonds.h"
#include "model/state.h"

namespace {

bool ValidLayer(int layer) { return layer >= 0 && layer < kMaxLayers; }

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }
bool Placed(const Point3& p) { return !IsUnplaced(p.x) && !IsUnplaced(p.y) && !IsUnplaced(p.z); }

Point3 At(const std::vector<double>& block, int atom) { return Point3(&block[3 * static_cast<size_t>(atom)]); }

// Groups whose hydrogens the table holds: amino acids and nucleotides. A
// HET group or a modified residue holds its hydrogens among its atoms.
bool HoldsTableHydrogens(const GroupRecord& g) {
  return !IsHetGroup(g) && g.code != kModifiedCode && !IsPseudoGroup(g) && g.atomCount > 0;
}

// The two atoms that fix a hydrogen on `carrier`: its first two bonded
// heavy atoms, or its one bonded atom and the first atom bonded to that one,
// by the bonds of the residue (never by distance: a side chain turned
// through a clash inside its residue passes atoms that are not bonded). A
// residue whose type changed keeps only its backbone's bonds; atoms the
// block does not place do not count.
std::vector<int> FrameAtoms(const GroupRecord& g, bool sameType, const std::vector<double>& block, int count,
                            int carrier) {
  auto bonded = [&](int atom) {
    std::vector<int> out = ResidueBondedAtoms(g, atom);
    std::erase_if(out, [&](int k) {
      return k >= count || (!sameType && IsAminoAcidGroup(g) && k >= 4) || !Placed(&block[3 * static_cast<size_t>(k)]);
    });
    return out;
  };
  std::vector<int> refs = bonded(carrier);
  if (refs.size() == 1) {
    for (int k : bonded(refs[0]))
      if (k != carrier) {
        refs.push_back(k);
        break;
      }
  }
  if (refs.size() > 2) refs.resize(2);
  return refs;
}

// An orthonormal frame at origin o from the directions to r1 and r2; false
// when they are collinear.
bool Frame(const Point3& o, const Point3& r1, const Point3& r2, Point3 axes[3]) {
  Point3 u = r1 - o;
  const double lu = Length(u);
  if (!(lu > 1e-6)) return false;
  u = u * (1 / lu);
  Point3 v = r2 - o;
  v = v - u * Dot(u, v);
  const double lv = Length(v);
  if (!(lv > 1e-6)) return false;
  v = v * (1 / lv);
  axes[0] = u, axes[1] = v, axes[2] = Cross(u, v);
  return true;
}

// p, known in the frame (o, r1, r2), in the frame (no, n1, n2); a shift by
// no - o when either frame is degenerate.
Point3 Carry(const Point3& p, const Point3& o, const Point3& r1, const Point3& r2, const Point3& no,
             const Point3& n1, const Point3& n2) {
  Point3 a[3], b[3];
  if (!Frame(o, r1, r2, a) || !Frame(no, n1, n2, b)) return p + (no - o);
  const Point3 local = p - o;
  return no + b[0] * Dot(local, a[0]) + b[1] * Dot(local, a[1]) + b[2] * Dot(local, a[2]);
}

// The C of the residue a linked amino acid follows, when both are placed.
bool PreviousCarbon(const LayerRecord& L, int g, Point3& c) {
  const GroupRecord& G = *L.groups[g];
  if (g <= 0 || !IsAminoAcidGroup(G) || !(G.flags & kGroupLinkedPrev)) return false;
  const GroupRecord& P = *L.groups[g - 1];
  if (!IsAminoAcidGroup(P) || !Placed(P.atom(2)) || !Placed(G.atom(0))) return false;
  c = Point3(P.atom(2));
  return true;
}

// The amide hydrogen: in the plane of C(i-1), N and CA, on the outer
// bisector of that angle.
Point3 AmideHydrogen(const Point3& n, const Point3& ca, const Point3& c, double length) {
  const Point3 u = ca - n, v = c - n;
  const double lu = Length(u), lv = Length(v);
  if (!(lu > 1e-6) || !(lv > 1e-6)) return Point3(kNoPosition, kNoPosition, kNoPosition);
  const Point3 sum = u * (1 / lu) + v * (1 / lv);
  const double ls = Length(sum);
  if (!(ls > 1e-6)) return Point3(kNoPosition, kNoPosition, kNoPosition);
  return n - sum * (length / ls);
}

// The same place to within a millionth of an Angstrom: a turn leaves the
// atoms on its axis there, give or take the last bits.
bool Same(const Point3& a, const Point3& b) { return DistanceSquared(a, b) < 1e-12; }

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, 4) == 0; }

// A hydrogen slot of the group holds a placed hydrogen.
bool HasPlacedSlot(const GroupRecord& G) {
  const int slots = std::min<int>(G.atomCount + std::max(G.hydrogenCount, 0), static_cast<int>(G.coords.size() / 3));
  for (int a = std::max(G.atomCount, 0); a < slots; ++a)
    if (Placed(G.atom(a))) return true;
  return false;
}

// The force field's hydrogens in the slots of group G, saved as `s` holds
// them, carried with their carriers (each its nearest heavy atom as saved)
// to where those stand now. A slot the command placed itself stays, as do
// all of a group whose type, atoms or slots changed in number.
struct SavedSlots {
  char code = 0;
  int atomCount = 0;
  const std::vector<double>& heavy;
  const std::vector<double>& slots;
  bool hasPreviousC = false;
  Point3 previousC;
};
void FollowSlotCarriers(const SavedSlots& s, GroupRecord& G, const Point3* previousC) {
  const int slots = static_cast<int>(s.slots.size() / 3);
  if (slots == 0 || G.code != s.code || G.atomCount != s.atomCount || G.hydrogenCount != slots ||
      G.coords.size() < 3 * static_cast<size_t>(G.atomCount + slots) || s.heavy.size() < 3 * static_cast<size_t>(s.atomCount))
    return;
  bool moved = false;
  for (int a = 0; a < s.atomCount && !moved; ++a) moved = !Same(At(s.heavy, a), Point3(G.atom(a)));
  // Slots of a group whose own atoms stayed stay too (a file's amide
  // hydrogen keeps its place on an N that did not move).
  if (!moved) return;
  for (int k = 0; k < slots; ++k) {
    const Point3 saved = At(s.slots, k);
    Point3 now(G.atom(G.atomCount + k));
    if (!Placed(saved) || !Same(saved, now)) continue;
    int c = -1;
    double nearest = 1.6 * 1.6;
    for (int a = 0; a < s.atomCount; ++a) {
      const Point3 p = At(s.heavy, a);
      if (!Placed(p)) continue;
      const double d = DistanceSquared(p, saved);
      if (d < nearest) nearest = d, c = a;
    }
    if (c < 0) continue;
    const Point3 oldC = At(s.heavy, c), newC(G.atom(c));
    if (!Placed(newC)) continue;
    // An amide hydrogen after a carbonyl lies on the outer bisector of
    // C(i-1)-N-CA, at the length it had.
    if (c == 0 && IsAminoAcidGroup(G) && previousC && s.hasPreviousC && G.atomCount > 1 && Placed(G.atom(1))) {
      const Point3 p = AmideHydrogen(newC, Point3(G.atom(1)), *previousC, std::sqrt(nearest));
      if (Placed(p)) StorePoint(G.atom(G.atomCount + k), p);
      continue;
    }
    const std::vector<int> refs = FrameAtoms(G, true, s.heavy, s.atomCount, c);
    bool usable = refs.size() == 2;
    for (int r : refs) usable = usable && Placed(G.atom(r));
    Point3 p = saved + (newC - oldC);
    if (usable)
      p = Carry(saved, oldC, At(s.heavy, refs[0]), At(s.heavy, refs[1]), newC, Point3(G.atom(refs[0])),
                Point3(G.atom(refs[1])));
    StorePoint(G.atom(G.atomCount + k), p);
  }
}

// For each of the groups (distinct indices; -1 for none), the indices of
// its entries in the layer's hydrogen table, in one pass over the table.
std::vector<std::vector<size_t>> TableEntriesOfGroups(const LayerRecord& L, const std::vector<int>& groups) {
  std::vector<std::vector<size_t>> entries(groups.size());
  int low = INT_MAX, high = -1;
  for (int g : groups)
    if (g >= 0) low = std::min(low, g), high = std::max(high, g);
  if (high < low) return entries;
  std::vector<int> slot(static_cast<size_t>(high - low + 1), -1);
  for (size_t k = 0; k < groups.size(); ++k)
    if (groups[k] >= 0) slot[static_cast<size_t>(groups[k] - low)] = static_cast<int>(k);
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e) {
    const uint32_t g = L.polarHydrogens[e].group;
    if (g < static_cast<uint32_t>(low) || g > static_cast<uint32_t>(high)) continue;
    const int k = slot[g - static_cast<uint32_t>(low)];
    if (k >= 0) entries[static_cast<size_t>(k)].push_back(e);
  }
  return entries;
}

// The hydrogens on the N of linked amino acid G whose frame (C(i-1), N,
// CA) changed: each entry of `onN` with the place it had, its N then at
// oldN. A proline's N keeps none; any other keeps one, the amide's (H or
// HN) when there is one, on the outer bisector of C(i-1)-N-CA at the
// length it had (1.01 A when that was no N-H bond). Entries that go are
// added to `erase`.
void PlaceAmideHydrogens(LayerRecord& L, const GroupRecord& G,
                         const std::vector<std::pair<size_t, const PolarHydrogen*>>& onN, const Point3& oldN,
                         const Point3& previousC, std::vector<size_t>& erase) {
  if (onN.empty()) return;
  if (G.code == 'P') {
    // An imide N carries no hydrogen.
    for (const auto& [e, was] : onN) erase.push_back(e);
    return;
  }
  // One hydrogen stays, the amide's (H or HN) when there is one.
  size_t keep = 0;
  for (size_t m = 0; m < onN.size(); ++m)
    if (!IsTerminalHydrogenName(onN[m].second->name)) keep = m;
  for (size_t m = 0; m < onN.size(); ++m)
    if (m != keep) erase.push_back(onN[m].first);
  PolarHydrogen& h = L.polarHydrogens[onN[keep].first];
  // An N-terminal hydrogen made the amide H is one the command built: it
  // gets a built atom's name and values.
  if (IsTerminalHydrogenName(h.name)) {
    std::memcpy(h.name, HydrogenNameFor(" H  ", LayerHydrogenNaming(L), HydrogenSite::kSingle).c_str(), 5);
    h.bfactor = PolarHydrogen().bfactor;
    h.occupancy = PolarHydrogen().occupancy;
  }
  const Point3 was(onN[keep].second->coords);
  double length = Placed(oldN) && Placed(was) ? Distance(oldN, was) : 1.01;
  if (!(length >= 0.95 && length <= 1.1)) length = 1.01;
  const Point3 p = AmideHydrogen(Point3(G.atom(0)), Point3(G.atom(1)), previousC, length);
  if (Placed(p)) StorePoint(h.coords, p);
}

}  // namespace

void FreeLayerHBonds(int layer) {
  if (!ValidLayer(layer)) return;
  std::vector<HBondRecord>().swap(gLayer[layer].hbonds);
}

void RenumberHydrogenGroups(int layer, const std::vector<int>& newIndex) {
  if (!ValidLayer(layer)) return;
  std::vector<PolarHydrogen>& table = gLayer[layer].polarHydrogens;
  std::vector<PolarHydrogen> kept;
  kept.reserve(table.size());
  for (PolarHydrogen h : table) {
    if (h.group >= newIndex.size() || newIndex[h.group] < 0) continue;
    h.group = static_cast<uint32_t>(newIndex[h.group]);
    kept.push_back(h);
  }
  table.swap(kept);
}

bool LayerHasOwnHydrogens(int layer) {
  if (!ValidLayer(layer)) return false;
  const LayerRecord& L = gLayer[layer];
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.atom != 0 || h.group >= static_cast<uint32_t>(L.groupCount())) return true;
    const GroupRecord& g = *L.groups[h.group];
    const bool nTerminus = IsAminoAcidGroup(g) && !(g.flags & kGroupLinkedPrev);
    if (!nTerminus || !IsTerminalHydrogenName(h.name)) return true;
  }
  return false;
}

std::vector<double> GroupCoordinates(int layer, int group) {
  if (!ValidLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return {};
  return gLayer[layer].groups[group]->coords;
}

std::vector<size_t> GroupHydrogenEntries(const LayerRecord& L, int group) {
  std::vector<size_t> out;
  if (group < 0) return out;
  const uint32_t g = static_cast<uint32_t>(group);
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e)
    if (L.polarHydrogens[e].group == g) out.push_back(e);
  return out;
}

void GiveHydrogensCarrierValues(int layer, int first, int last, int firstCarrier, bool withOccupancy) {
  if (!ValidLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int n = std::min<int>(L.groupCount(), static_cast<int>(L.atomInfos.size()));
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  if (first > last) return;
  for (PolarHydrogen& h : L.polarHydrogens) {
    if (h.group < static_cast<uint32_t>(first) || h.group > static_cast<uint32_t>(last)) continue;
    const std::vector<AtomInfo>& infos = L.atomInfos[h.group];
    const int heavy = std::min<int>(L.groups[h.group]->atomCount, static_cast<int>(infos.size()));
    if (h.atom < static_cast<uint32_t>(std::max(firstCarrier, 0)) || h.atom >= static_cast<uint32_t>(heavy)) continue;
    h.bfactor = infos[h.atom].bfactor;
    if (withOccupancy) h.occupancy = infos[h.atom].occupancy;
  }
}

void EraseHydrogenEntries(int layer, std::vector<size_t> entries) {
  if (!ValidLayer(layer) || entries.empty()) return;
  std::sort(entries.begin(), entries.end());
  std::vector<PolarHydrogen>& table = gLayer[layer].polarHydrogens;
  size_t out = entries.front(), next = 0;
  for (size_t e = entries.front(); e < table.size(); ++e) {
    bool drop = false;
    while (next < entries.size() && entries[next] == e) drop = true, ++next;
    if (!drop) table[out++] = table[e];
  }
  table.resize(std::min(out, table.size()));
}

// ---------------------------------------------------------------------------
// CarrierSnapshot

CarrierSnapshot::CarrierSnapshot(int layer, int first, int last) : layer_(layer) {
  if (!ValidLayer(layer)) return;
  const int n = gLayer[layer].groupCount();
  const int from = std::max(first - 1, 0), to = std::min(last + 1, n - 1);
  for (int g = from; g <= to; ++g) Take(g);
  CollectHydrogens();
}

CarrierSnapshot::CarrierSnapshot(int layer, const std::vector<int>& groups) : layer_(layer) {
  if (!ValidLayer(layer)) return;
  const int n = gLayer[layer].groupCount();
  std::vector<int> wanted;
  wanted.reserve(3 * groups.size());
  for (int g : groups)
    for (int k = g - 1; k <= g + 1; ++k)
      if (g >= 0 && g < n && k >= 0 && k < n) wanted.push_back(k);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (int g : wanted) Take(g);
  CollectHydrogens();
}

// The table's entries of the groups taken, in one pass over the table.
void CarrierSnapshot::CollectHydrogens() {
  const LayerRecord& L = gLayer[layer_];
  std::vector<int> indices;
  indices.reserve(groups_.size());
  for (const Saved& saved : groups_) indices.push_back(saved.index);
  const std::vector<std::vector<size_t>> entries = TableEntriesOfGroups(L, indices);
  for (size_t k = 0; k < groups_.size(); ++k)
    if (groups_[k].pseudo.empty())
      for (size_t e : entries[k]) groups_[k].hydrogens.push_back(L.polarHydrogens[e]);
}

CarrierSnapshot CarrierSnapshot::OfLayer(int layer) {
  CarrierSnapshot s;
  s.layer_ = layer;
  if (!ValidLayer(layer)) return s;
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // The table's entries by group, found once.
  std::vector<int> all(static_cast<size_t>(n));
  for (int g = 0; g < n; ++g) all[static_cast<size_t>(g)] = g;
  const std::vector<std::vector<size_t>> byGroup = TableEntriesOfGroups(L, all);
  s.groups_.reserve(static_cast<size_t>(n));
  for (int g = 0; g < n; ++g) {
    // Only groups with hydrogens, and those that carry a pseudo-group's,
    // need their heavy atoms.
    Saved saved = Save(L, g, !byGroup[g].empty() || (g > 0 && (L.groups[g - 1]->flags & kGroupHHT)));
    if (!(L.groups[g]->flags & kGroupHHT))
      for (size_t e : byGroup[g]) saved.hydrogens.push_back(L.polarHydrogens[e]);
    s.groups_.push_back(std::move(saved));
  }
  return s;
}

CarrierSnapshot::Saved CarrierSnapshot::Save(const LayerRecord& L, int g, bool withHeavy) {
  const GroupRecord& G = *L.groups[g];
  Saved saved;
  saved.record = &G;
  saved.index = g;
  saved.code = G.code;
  saved.atomCount = std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3));
  if (G.flags & kGroupHHT) {
    saved.pseudo.assign(G.coords.begin(), G.coords.begin() + 3 * static_cast<long>(saved.atomCount));
  } else if (withHeavy || HasPlacedSlot(G)) {
    saved.heavy.assign(G.coords.begin(), G.coords.begin() + 3 * static_cast<long>(saved.atomCount));
    saved.hasPreviousC = PreviousCarbon(L, g, saved.previousC);
    const size_t end = std::min(G.coords.size(), 3 * static_cast<size_t>(saved.atomCount + std::max(G.hydrogenCount, 0)));
    saved.slots.assign(G.coords.begin() + 3 * static_cast<long>(saved.atomCount), G.coords.begin() + static_cast<long>(end));
  }
  return saved;
}

void CarrierSnapshot::Take(int g) { groups_.push_back(Save(gLayer[layer_], g, true)); }

void CarrierSnapshot::Add(int group) {
  if (!ValidLayer(layer_) || group < 0 || group >= gLayer[layer_].groupCount()) return;
  const LayerRecord& L = gLayer[layer_];
  const GroupRecord* record = L.groups[group].get();
  for (const Saved& s : groups_)
    if (s.record == record) return;
  Saved saved = Save(L, group, true);
  if (saved.pseudo.empty())
    for (size_t e : GroupHydrogenEntries(L, group)) saved.hydrogens.push_back(L.polarHydrogens[e]);
  groups_.push_back(std::move(saved));
}

void CarrierSnapshot::SetBefore(int group, const std::vector<double>& block) {
  if (!ValidLayer(layer_) || group < 0 || group >= gLayer[layer_].groupCount()) return;
  const LayerRecord& L = gLayer[layer_];
  const GroupRecord* record = L.groups[group].get();
  for (Saved& s : groups_) {
    if (s.record != record) continue;
    const size_t n = std::min(block.size() / 3, static_cast<size_t>(s.atomCount));
    s.heavy.assign(block.begin(), block.begin() + 3 * static_cast<long>(n));
    s.atomCount = static_cast<int>(n);
  }
  // The next residue's amide hydrogen stood on this C.
  if (group + 1 < L.groupCount() && block.size() >= 9) {
    const GroupRecord* next = L.groups[group + 1].get();
    for (Saved& s : groups_)
      if (s.record == next && s.hasPreviousC) s.previousC = At(block, 2);
  }
}

const CarrierSnapshot::Saved* CarrierSnapshot::Find(int group) const {
  if (!ValidLayer(layer_) || group < 0 || group >= gLayer[layer_].groupCount()) return nullptr;
  const GroupRecord* record = gLayer[layer_].groups[group].get();
  for (const Saved& s : groups_)
    if (s.record == record) return &s;
  return nullptr;
}

std::vector<double> CarrierSnapshot::AtomsOf(int group) const {
  const Saved* s = Find(group);
  return s && s->pseudo.empty() ? s->heavy : std::vector<double>();
}

void CarrierSnapshot::GiveBackSlots() const {
  if (!ValidLayer(layer_)) return;
  LayerRecord& L = gLayer[layer_];
  for (const Saved& s : groups_) {
    if (s.slots.empty() || !s.pseudo.empty()) continue;
    // The group where it stands now: at its old index unless groups were
    // inserted or removed meanwhile.
    int g = s.index < L.groupCount() && L.groups[s.index].get() == s.record ? s.index : -1;
    for (int k = 0; g < 0 && k < L.groupCount(); ++k)
      if (L.groups[k].get() == s.record) g = k;
    if (g < 0) continue;
    GroupRecord& G = *L.groups[g];
    const size_t from = 3 * static_cast<size_t>(G.atomCount);
    if (G.atomCount != s.atomCount || 3 * static_cast<size_t>(std::max(G.hydrogenCount, 0)) != s.slots.size() ||
        G.coords.size() < from + s.slots.size())
      continue;
    std::copy(s.slots.begin(), s.slots.end(), G.coords.begin() + static_cast<std::ptrdiff_t>(from));
  }
}

// ---------------------------------------------------------------------------
// FollowCarriers

void FollowCarriers(const CarrierSnapshot& before) {
  const int layer = before.layer_;
  if (!ValidLayer(layer) || before.groups_.empty()) return;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // Where each saved group is now: at its old index unless groups were
  // inserted or removed meanwhile.
  std::unordered_map<const GroupRecord*, int> where;
  auto indexOf = [&](const GroupRecord* record, int hint) {
    if (hint >= 0 && hint < n && L.groups[hint].get() == record) return hint;
    if (where.empty())
      for (int g = 0; g < n; ++g) where.emplace(L.groups[g].get(), g);
    const auto found = where.find(record);
    return found == where.end() ? -1 : found->second;
  };
  std::unordered_map<const GroupRecord*, const CarrierSnapshot::Saved*> byRecord;
  for (const CarrierSnapshot::Saved& s : before.groups_) byRecord.emplace(s.record, &s);
  auto savedOf = [&](const GroupRecord* record) -> const CarrierSnapshot::Saved* {
    const auto found = byRecord.find(record);
    return found == byRecord.end() ? nullptr : found->second;
  };
  // The saved groups where they are now, and the table's entries of each,
  // found in one pass over the table.
  std::vector<int> now(before.groups_.size(), -1);
  for (size_t k = 0; k < before.groups_.size(); ++k)
    now[k] = indexOf(before.groups_[k].record, before.groups_[k].index);
  const std::vector<std::vector<size_t>> entriesOf = TableEntriesOfGroups(L, now);
  std::vector<size_t> erase;  // entries that go

  for (size_t k = 0; k < before.groups_.size(); ++k) {
    const CarrierSnapshot::Saved& s = before.groups_[k];
    const int g = now[k];
    if (g < 0) continue;
    GroupRecord& G = *L.groups[g];

    // An N-terminal pseudo-group: its atoms follow N, CA and C of the
    // residue after it.
    if (G.flags & kGroupHHT) {
      if (g + 1 >= n || s.pseudo.empty()) continue;
      const GroupRecord& R = *L.groups[g + 1];
      const CarrierSnapshot::Saved* r = savedOf(&R);
      if (!r || r->atomCount < 3 || R.atomCount < 3 || static_cast<int>(r->heavy.size()) < 9) continue;
      const Point3 on = At(r->heavy, 0), oa = At(r->heavy, 1), oc = At(r->heavy, 2);
      const Point3 nn(R.atom(0)), na(R.atom(1)), nc(R.atom(2));
      if (!Placed(on) || !Placed(oa) || !Placed(oc) || !Placed(nn) || !Placed(na) || !Placed(nc)) continue;
      const bool same = Same(on, nn) && Same(oa, na) && Same(oc, nc);
      const int count = std::min<int>(G.atomCount, static_cast<int>(s.pseudo.size() / 3));
      // Atoms the command placed itself (a turn of the whole run, a
      // minimisation step) stay where it put them.
      bool untouched = true;
      for (int a = 0; a < count; ++a) untouched = untouched && Same(At(s.pseudo, a), Point3(G.atom(a)));
      if (same || !untouched) continue;
      for (int a = 0; a < count; ++a) {
        const Point3 p = At(s.pseudo, a);
        if (Placed(p)) StorePoint(G.atom(a), Carry(p, on, oa, oc, nn, na, nc));
      }
      continue;
    }
    Point3 previousC;
    const bool amide = PreviousCarbon(L, g, previousC) && G.atomCount >= 2;
    FollowSlotCarriers({s.code, s.atomCount, s.heavy, s.slots, s.hasPreviousC, s.previousC}, G,
                       amide ? &previousC : nullptr);
    // A modified residue's last atom, the placeholder of its amide hydrogen
    // standing on its N or a hydrogen of it (the third of an N-terminus),
    // stays with the N unless the command placed it.
    if (G.code == kModifiedCode && s.atomCount == G.atomCount && s.atomCount > 1 &&
        s.heavy.size() >= 3 * static_cast<size_t>(s.atomCount) && static_cast<size_t>(g) < L.atomInfos.size() &&
        static_cast<size_t>(s.atomCount) <= L.atomInfos[g].size() &&
        L.atomInfos[g][static_cast<size_t>(s.atomCount - 1)].element == kElementH) {
      const int last = s.atomCount - 1;
      const Point3 was = At(s.heavy, last), wasN = At(s.heavy, 0), nowN(G.atom(0));
      if (Placed(was) && Placed(wasN) && Placed(nowN) && DistanceSquared(was, wasN) <= 1.3 * 1.3 &&
          Same(was, Point3(G.atom(last))))
        StorePoint(G.atom(last), nowN + (was - wasN));
    }
    // (A modified residue starting its chain keeps its N-terminal hydrogens
    // in the table: they follow its N as the others follow theirs.)
    if (!(HoldsTableHydrogens(G) || G.code == kModifiedCode) || s.hydrogens.empty() || entriesOf[k].empty())
      continue;

    // Entries now and as saved, paired by carrier, name and their order
    // among entries of that carrier and name.
    std::vector<std::pair<size_t, const PolarHydrogen*>> pairs;
    {
      std::vector<bool> used(s.hydrogens.size(), false);
      for (size_t e : entriesOf[k]) {
        const PolarHydrogen& entry = L.polarHydrogens[e];
        for (size_t w = 0; w < s.hydrogens.size(); ++w) {
          const PolarHydrogen& was = s.hydrogens[w];
          if (used[w] || was.atom != entry.atom || !SameName(was.name, entry.name)) continue;
          used[w] = true;
          pairs.emplace_back(e, &was);
          break;
        }
      }
    }
    std::vector<std::pair<size_t, const PolarHydrogen*>> onN;
    const int heavyNow = std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3));
    for (const auto& [e, was] : pairs) {
      const int c = static_cast<int>(was->atom);
      if (c >= heavyNow || c >= s.atomCount) continue;
      // A side chain of another type: its hydrogens are the command's.
      if (G.code != s.code && IsAminoAcidGroup(G) && c >= 4) continue;
      if (c == 0 && amide) {
        onN.emplace_back(e, was);
        continue;
      }
      PolarHydrogen& h = L.polarHydrogens[e];
      const Point3 saved(was->coords);
      const Point3 oldC = At(s.heavy, c), newC(G.atom(c));
      if (!Placed(saved) || !Placed(oldC) || !Placed(newC)) continue;
      const std::vector<int> refs = FrameAtoms(G, G.code == s.code, s.heavy, s.atomCount, c);
      bool usable = refs.size() == 2;
      for (int k : refs) usable = usable && k < heavyNow && Placed(G.atom(k));
      Point3 p = saved + (newC - oldC);
      if (usable) {
        const Point3 o1 = At(s.heavy, refs[0]), o2 = At(s.heavy, refs[1]);
        const Point3 n1(G.atom(refs[0])), n2(G.atom(refs[1]));
        const bool same = Same(oldC, newC) && Same(o1, n1) && Same(o2, n2);
        p = same ? saved : Carry(saved, oldC, o1, o2, newC, n1, n2);
      }
      StorePoint(h.coords, p);
    }
    if (onN.empty()) continue;
    // The amide hydrogen.
    const Point3 oldN = At(s.heavy, 0), oldCa = s.atomCount > 1 ? At(s.heavy, 1) : oldN;
    const Point3 nowN(G.atom(0)), nowCa(G.atom(1));
    const bool same = s.hasPreviousC && Same(s.previousC, previousC) && Same(oldN, nowN) && Same(oldCa, nowCa);
    if (same) {
      for (const auto& [e, was] : onN) std::memcpy(L.polarHydrogens[e].coords, was->coords, sizeof was->coords);
      continue;
    }
    PlaceAmideHydrogens(L, G, onN, oldN, previousC, erase);
  }
  if (!erase.empty()) {
    EraseHydrogenEntries(layer, std::move(erase));
    FreeLayerHBonds(layer);
  }
}

void MoveHydrogensWithCarriers(int layer, int group, const std::vector<double>& before) {
  if (!ValidLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  CarrierSnapshot snapshot(layer, group, group);
  snapshot.SetBefore(group, before);
  FollowCarriers(snapshot);
}

void PlaceHydrogensAcrossMove(int layer, const std::vector<uint8_t>& moved) {
  if (!ValidLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int n = std::min<int>(L.groupCount(), static_cast<int>(moved.size()));
  // The residues linked to one on the other side of the move's edge.
  std::vector<int> across;
  for (int g = 1; g < n; ++g)
    if (moved[g] != moved[g - 1] && L.groups[g]->atomCount >= 2) {
      Point3 c;
      if (PreviousCarbon(L, g, c)) across.push_back(g);
    }
  if (across.empty() || L.polarHydrogens.empty()) return;
  const std::vector<std::vector<size_t>> entries = TableEntriesOfGroups(L, across);
  std::vector<size_t> erase;
  for (size_t k = 0; k < across.size(); ++k) {
    const int g = across[k];
    const GroupRecord& G = *L.groups[g];
    // The hydrogens on the N as they stand: those of a moved residue went
    // with it, those of the other stayed.
    // A file's hydrogen (one with a B-factor of its own) stays as the file
    // placed it on its N: an Undo gives it back exactly.
    auto built = [&L](size_t e) { return L.polarHydrogens[e].atom == 0 && L.polarHydrogens[e].bfactor == kNoBFactor; };
    std::vector<PolarHydrogen> was;
    std::vector<std::pair<size_t, const PolarHydrogen*>> onN;
    bool file = false;
    for (size_t e : entries[k]) {
      if (built(e)) was.push_back(L.polarHydrogens[e]);
      file = file || (L.polarHydrogens[e].atom == 0 && !built(e));
    }
    if (file) continue;
    size_t m = 0;
    for (size_t e : entries[k])
      if (built(e)) onN.emplace_back(e, &was[m++]);
    Point3 previousC;
    PreviousCarbon(L, g, previousC);
    PlaceAmideHydrogens(L, G, onN, Point3(G.atom(0)), previousC, erase);
  }
  if (!erase.empty()) {
    EraseHydrogenEntries(layer, std::move(erase));
    FreeLayerHBonds(layer);
  }
}
