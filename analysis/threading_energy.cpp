// The threading energy and its mean-force tables (see threading_energy.h).
#include "analysis/threading_energy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "analysis/alignment.h"
#include "model/alerts.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/group_energies.h"
#include "model/line_reader.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

// Reads mean-force tables from text files and scores the residues of a layer against them. Loading
// fills one of the table slots and the single shared header, from which MeanForceBin turns a
// distance into a bin, so a table must be loaded before distances are binned.
// ComputeThreadingEnergy loads the default file itself when its slot is empty, picks the
// participating groups, sums pair energies per residue, then stores and smooths them in the
// layer's record. ThreadingEnergyAllPairs gets the same sums by a plain double loop and returns
// them instead of storing them.
MeanForceHeader gMeanForceHeader;

namespace {

// Also the order in which the file must list its pairs: 20 letters give 400 blocks, each opened by
// its two letters.
const char kLetters[] = "ACDEFGHIKLMNPQRSTVWY";
// Used both as the cone search radius and as the distance beyond which MeanForceBin goes straight
// to the last bin.
constexpr double kConeRadius = 50.0;
constexpr uint32_t kHasPartner = 0x4000;

std::unique_ptr<MeanForceTable> gTables[kMeanForceTableCount];

bool ParseUnsigned(const std::string& line, uint32_t& value) {
  const char* s = line.c_str();
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  // strtoul wraps negative numbers into large positive ones, so a minus sign anywhere in the line
  // is refused. Text after the number is ignored.
  if (end == s || line.find('-') != std::string::npos || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ParseReal(const std::string& line, double& value) {
  const char* s = line.c_str();
  char* end = nullptr;
  value = std::strtod(s, &end);
  // strtod also accepts "inf" and "nan" and overflows to infinity; the finite test keeps these out
  // of the table.
  return end != s && std::isfinite(value);
}

// An amino acid of the energy: code up to 'Y', no terminal pseudo-group.
bool IsEnergyResidue(const GroupRecord& g) {
  return IsAlignedAminoAcid(g) && !(g.flags & (kGroupHHT | kGroupOXT));
}

bool EnsureRecord(LayerRecord& L) {
  if (!L.energies) L.energies = std::make_unique<EnergyBlock>();
  std::vector<float>& e = L.energies->groupEnergies[0];
  // Two floats per group: the raw energy of group i goes to slot 2*i. Zeroing them all leaves
  // groups that take no part at 0.
  e.assign(2 * static_cast<size_t>(L.groupCount()), 0.0f);
  return true;
}

// Residues taking part: all amino acids; on a raw sequence only those whose
// column the reference holds (bit 0x4000 set here).
std::vector<uint8_t> Participants(int layer) {
  LayerRecord& L = gLayer[layer];
  std::vector<uint8_t> on(static_cast<size_t>(L.groupCount()), 0);
  // A raw sequence with no loaded reference, or one that is itself the reference, finds no
  // columns: its partner bits are cleared and no group takes part.
  const bool raw = L.flags & kLayerRawSequence;
  std::vector<uint8_t> referenceColumns;
  if (raw && IsLoadedLayer(gReferenceLayer) && gReferenceLayer != layer)
    for (const auto& g : gLayer[gReferenceLayer].groups)
      if (g->alignColumn != kNotAligned) {
        if (g->alignColumn >= referenceColumns.size()) referenceColumns.resize(g->alignColumn + 1, 0);
        referenceColumns[g->alignColumn] = 1;
      }
  for (int i = 0; i < L.groupCount(); ++i) {
    GroupRecord& g = *L.groups[i];
    if (raw) {
      // The bound is tested before the lookup, since a raw sequence may run past the last column
      // the reference uses.
      const bool partner = g.alignColumn != kNotAligned && g.alignColumn < referenceColumns.size() &&
                           referenceColumns[g.alignColumn];
      g.flags = partner ? (g.flags | kHasPartner) : (g.flags & ~kHasPartner);
      if (!partner) continue;
    }
    on[static_cast<size_t>(i)] = IsEnergyResidue(g) ? 1 : 0;
  }
  return on;
}

double CaToSideChain(const GroupRecord& i, const GroupRecord& j) {
  // The distance is not symmetric: it runs from the CA of i to the CB of j, so swapping the two
  // residues generally gives another value and another bin.
  const int atom = j.code == 'G' ? 1 : 4;
  const double *p = i.atom(1), *q = j.atom(atom);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

const MeanForceTable* MeanForceTableAt(int table) {
  return table >= 0 && table < kMeanForceTableCount ? gTables[table].get() : nullptr;
}

void FreeMeanForceTables() {
  for (auto& t : gTables) t.reset();
}

int LoadMeanForcePotential(const std::string& name, int table) {
  if (table < 0 || table >= kMeanForceTableCount) return 1;
  const std::string file = name.empty() ? "default.PP" : name;
  // A name with a slash is taken as a path; a bare name is looked up in the data folder.
  const std::string path = file.find('/') == std::string::npos ? PathFor(kPathData, file) : file;
  FileHandle in = OpenFile(path, "r");
  if (!in) {
    ShowAlert("Can't open file");
    return 1;
  }
  // A format error empties the slot even when it held an earlier table, but leaves the shared
  // header as it was.
  auto bad = [&]() {
    ShowAlert("Bad File Format");
    gTables[table].reset();
    return 1;
  };
  std::string line;
  MeanForceHeader h;
  double w = 0, dmin = 0, dmax = 0;
  if (ReadLine(in.get(), line) != 0) return bad();
  if (ReadLine(in.get(), line) != 0 || !ParseUnsigned(line, h.first)) return bad();
  if (ReadLine(in.get(), line) != 0 || !ParseUnsigned(line, h.second)) return bad();
  if (ReadLine(in.get(), line) != 0 || !ParseReal(line, w)) return bad();
  if (ReadLine(in.get(), line) != 0 || !ParseReal(line, dmin)) return bad();
  if (ReadLine(in.get(), line) != 0 || !ParseReal(line, dmax)) return bad();
  if (!(w > 0 && w < 100 && dmax > 0 && dmax < 1000 && dmin >= 0 && dmin < 1000)) return bad();
  h.width = static_cast<float>(w);
  h.dmin = static_cast<float>(dmin);
  h.dmax = static_cast<float>(dmax);
  h.W = static_cast<int>(10 * w);
  // A width under 0.1 truncates to 0 and must be refused before the division below.
  if (h.W < 1) return bad();
  h.bins = static_cast<int>(10 * dmax) / h.W;
  if (h.bins < 1 || h.bins > kMeanForceBins) return bad();
  // The limits are in the 0.2 A steps MeanForceBin counts in. With w = 0.5, dmin = 3 and dmax =
  // 10: W = 5, bins = 100 / 5 = 20, lo = 30 / 2 = 15 and hi = 100 / 2 = 50.
  h.lo = static_cast<int>(10 * (dmin + 0.05)) / 2;
  h.hi = static_cast<int>(10 * (dmax + 0.05)) / 2;
  auto t = std::make_unique<MeanForceTable>();
  for (const char* a = kLetters; *a; ++a)
    for (const char* b = kLetters; *b; ++b) {
      if (ReadLine(in.get(), line) != 0 || line.size() < 2 || line[0] != *a || line[1] != *b) return bad();
      for (int k = 0; k < h.bins; ++k) {
        double v = 0;
        if (ReadLine(in.get(), line) != 0 || !ParseReal(line, v)) return bad();
        // Same index layout as MeanForceTable::At. Letters absent from kLetters keep energy 0.
        t->energies[(static_cast<size_t>(*a - 'A') * kMeanForceLetters + static_cast<size_t>(*b - 'A')) *
                        kMeanForceBins + static_cast<size_t>(k)] = static_cast<float>(v);
      }
    }
  t->name = file.substr(0, 31);
  // The table and its header are installed only once every line has been read, so a half-read
  // table is never used.
  gTables[table] = std::move(t);
  gMeanForceHeader = h;
  return 0;
}

int MeanForceBin(double d) {
  const MeanForceHeader& h = gMeanForceHeader;
  if (h.W < 1 || h.bins < 1) return 0;
  // 255 can only mean "too far", as 50 A itself gives 250. With the header W = 5, lo = 15, hi =
  // 50, a distance of 6 A gives b = 30 and bin 2 * 30 / 5 = 12.
  const int b = d > kConeRadius ? 255 : static_cast<int>((d + 0.05) * 5);
  if (b == 255) return h.bins - 1;
  if (b <= h.lo) return 0;
  if (b >= h.hi) return h.bins - 1;
  return std::min(2 * b / h.W, h.bins - 1);
}

int ComputeThreadingEnergy(int first, int last, int table, int) {
  if (table < 0 || table >= kMeanForceTableCount) return 1;
  if (!gTables[table] && LoadMeanForcePotential("", table) != 0) return 1;
  const MeanForceTable& T = *gTables[table];
  first = std::max(first, 0);
  last = std::min(last, gLastLayer);
  for (int layer = first; layer <= last; ++layer) {
    LayerRecord& L = gLayer[layer];
    EnsureRecord(L);
    const std::vector<uint8_t> on = Participants(layer);
    // Partners outside the cone: bin 0 of each letter pair, by letter counts.
    int counts[kMeanForceLetters] = {};
    for (int j = 0; j < L.groupCount(); ++j)
      if (on[static_cast<size_t>(j)]) ++counts[L.groups[j]->code - 'A'];
    std::vector<double> points;
    ConeSideChainPoints(layer, points);
    SpatialGrid grid;
    BuildSpatialGrid(grid, std::move(points), 12.5);
    std::vector<float>& energies = L.energies->groupEnergies[0];
    double total = 0;
    std::vector<int> cone;
    for (int i = 0; i < L.groupCount(); ++i) {
      if (!on[static_cast<size_t>(i)]) continue;
      const GroupRecord& gi = *L.groups[i];
      const char a = gi.code;
      double e = 0;
      // Every participant is first charged at bin 0, then cone members are corrected. For an A
      // among one other A and two L, this gives 2 AA0 + 2 AL0, less AA0 for itself; an L in the
      // cone at bin 12 adds AL12 - AL0, leaving AA0 + AL0 + AL12.
      for (int b = 0; b < kMeanForceLetters; ++b)
        if (counts[b]) e += counts[b] * static_cast<double>(T.At(a, static_cast<char>('A' + b), 0));
      e -= T.At(a, a, 0);  // i is no partner of itself
      cone.clear();
      CollectConeNeighbours(layer, i, kConeRadius, gNeighborConeAngle, grid, cone);
      for (int j : cone) {
        if (j == i || !on[static_cast<size_t>(j)]) continue;
        const GroupRecord& gj = *L.groups[j];
        e += static_cast<double>(T.At(a, gj.code, MeanForceBin(CaToSideChain(gi, gj)))) - T.At(a, gj.code, 0);
      }
      energies[2 * static_cast<size_t>(i)] = static_cast<float>(e);
      total += e;
    }
    L.energies->totals[0] = static_cast<float>(total);
    // Set before smoothing, which is passed a layer and a window but no kind.
    gEnergyKind = 0;
    SmoothGroupEnergies(layer, gEnergySmoothWindow);
  }
  return 0;
}

std::vector<float> ThreadingEnergyAllPairs(int layer, int table) {
  std::vector<float> out;
  // Unlike ComputeThreadingEnergy, this loads nothing: an empty slot or an unloaded layer gives an
  // empty vector.
  const MeanForceTable* T = MeanForceTableAt(table);
  if (!T || !IsLoadedLayer(layer)) return out;
  LayerRecord& L = gLayer[layer];
  const std::vector<uint8_t> on = Participants(layer);
  out.assign(static_cast<size_t>(L.groupCount()), 0.0f);
  std::vector<uint32_t> saved(static_cast<size_t>(L.groupCount()));
  // The cone is read back through the groups' selection flag, so the flags are kept here and
  // restored after the walk.
  for (int i = 0; i < L.groupCount(); ++i) saved[static_cast<size_t>(i)] = L.groups[i]->flags;
  for (int i = 0; i < L.groupCount(); ++i) {
    if (!on[static_cast<size_t>(i)]) continue;
    SelectConeNeighbours(layer, i, kConeRadius, gNeighborConeAngle);
    const GroupRecord& gi = *L.groups[i];
    // Summed in float, where ComputeThreadingEnergy sums in double, so compare the two with a
    // tolerance.
    float e = 0;
    for (int j = 0; j < L.groupCount(); ++j) {
      if (j == i || !on[static_cast<size_t>(j)]) continue;
      const GroupRecord& gj = *L.groups[j];
      // Distance 0 stands for "outside the cone": it gives b = 0, which is never above lo, hence
      // bin 0.
      const double d = (gj.flags & kGroupSelected) ? CaToSideChain(gi, gj) : 0.0;
      e += T->At(gi.code, gj.code, MeanForceBin(d));
    }
    out[static_cast<size_t>(i)] = e;
  }
  for (int i = 0; i < L.groupCount(); ++i) L.groups[i]->flags = saved[static_cast<size_t>(i)];
  return out;
}

void SmoothGroupEnergies(int layer) { SmoothGroupEnergies(layer, gEnergySmoothWindow); }

std::string MeanForceTableName() {
  const MeanForceTable* t = MeanForceTableAt(0);
  // With slot 0 empty, this names the file that the next energy computation on table 0 would load.
  return t ? t->name : "default.PP";
}
