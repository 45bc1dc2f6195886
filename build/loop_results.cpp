// Loop result files: header checks, applying and scoring a phi/psi
// candidate line, and the clash list (see loop_results.h).
#include "build/loop_results.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/loop_database.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/hydrogen_edits.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

float gLoopEnergy = 0;
float gLoopThreadingEnergy = 0;
float gLoopRms = 0;
std::string gLoopFragmentSequence;
int16_t gRamaBadCount = 0;
int16_t gRamaBadGlyCount = 0;
int16_t gRamaWeakProCount = 0;
int16_t gRamaBadProCount = 0;
float gLoopAccessibility = 0;

namespace {

constexpr int kN = 0, kCA = 1, kC = 2, kO = 3, kCB = 4;
constexpr size_t kMaxHeaderLine = 1023;
constexpr int kMaxClashRecords = 1024;

const char kIncompatible[] = "Sorry, this loop file is not compatible with the current version of talma";
const char kNoLoop[] = "Sorry, this loop file does not contain any loop";
const char kOtherSequence[] = "The current layer does not have the sequence corresponding to the rebuilt loop";
const char kAnchorsMoved[] =
    "The distance between anchor amino-acids is greater than expected. Can't use these loops!";
const char kAnchorsMovedSince[] =
    "The anchor amino-acids moved since these loops were searched. Can't use these loops!";
const char kDamagedLine[] = "Sorry, this line of the loop file is damaged; it was not applied.";

// One line ending at LF, CR or CR LF; false at the end of the file or for a
// line longer than the header lines may be.
bool ReadHeaderLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::fgetc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && c != '\r') {
    if (line.size() >= kMaxHeaderLine) return false;
    line += static_cast<char>(c);
    c = std::fgetc(file);
  }
  if (c == '\r') {
    const int next = std::fgetc(file);
    if (next != '\n' && next != EOF) std::ungetc(next, file);
  }
  return true;
}

// A whole-field number: digits with an optional sign and blanks around.
bool ParseInteger(const std::string& text, long& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtol(begin, &end, 10);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  return *end == 0;
}

bool Placed(const GroupRecord& g, int atom) {
  if (atom >= g.atomCount || 3 * static_cast<size_t>(atom) + 2 >= g.coords.size()) return false;
  const double* p = g.atom(atom);
  return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]);
}

Point3 AtomOf(const GroupRecord& g, int atom) { return Point3(g.atom(atom)); }

bool Placed(const Point3& p) { return !IsUnplaced(p.x) && !IsUnplaced(p.y) && !IsUnplaced(p.z); }

int Refuse(const char* text) {
  ShowAlert(text);
  return -1;
}

// The force-field energy as its 13 columns hold it.
float WritableEnergy(double value) {
  if (!std::isfinite(value) || value > 999999900.0) return kHugeLoopEnergy;
  return static_cast<float>(std::max(value, -999999872.0));
}
// The threading energy as its 9 columns hold it.
float WritableThreading(double value) {
  if (!std::isfinite(value)) return 999999.99f;
  return static_cast<float>(std::clamp(value, -99999.99, 999999.99));
}

// The stored score of a line: a field that does not read as a finite number
// shows as huge.
float ShownScore(double value) { return std::isfinite(value) ? static_cast<float>(value) : kHugeLoopEnergy; }

constexpr int kSG = 5;
// An S-S bond: its length (A) and the C-S-S angle at each sulfur (degrees),
// with the deviations the fit weighs them by and the largest it accepts.
constexpr double kSSLength = 2.04, kSSLengthScale = 0.02, kSSLengthTolerance = 0.1;
constexpr double kCSSAngle = 104.0, kCSSAngleScale = 5.0, kCSSAngleTolerance = 15.0;
// A sulfur left this close to a former partner would be paired again with
// a geometry no bond has.
constexpr double kUnbondedSS = 3.0;
// A sulfur the bond handling turns clashes with a heavy atom closer than
// this (its own residue, the other sulfur and that one's CB aside): the
// shortest contacts of a sulfur in refined structures, to oxygens and
// nitrogens, are about 3.2 A.
constexpr double kSulfurClash = 2.9;
// The CB and SG a foreseen cysteine gets on a candidate's backbone: the CB
// at the CA-CB length, N-CA-CB angle and CB-CA-N-C torsion of L-amino
// acids, the SG at a usual CB-SG length and CA-CB-SG angle.
constexpr double kCACBLength = 1.53, kNCACBAngle = 110.5, kCBTorsion = -121.0;
constexpr double kCBSGLength = 1.81, kCACBSGAngle = 114.0;
// Two CBs farther apart than this cannot hold a sound S-S bond between
// their sulfurs (CB-SG 1.81 A, S-S at most 2.14 A, C-S-S at most 119
// degrees): such a pair only needs its closest approach.
constexpr double kBridgeableCBs = 5.3;
// The chi1 grid (degrees) every bond fit starts from: the foresight of a
// line and the rebuild of its click fit alike.
constexpr int kBridgeGrid = 5;

// The disulfides of the cysteines of a rebuilt range. They are remembered
// from one rebuild of the same range to the next, so that a candidate whose
// backbone cannot keep a bond does not make the next candidate forget it;
// with each, the sulfur of a partner outside the range as it stood before
// the first rebuild, which a candidate that cannot keep the bond gives back.
struct RangeBridge {
  int cysteine = -1, partner = -1;  // the partner after the cysteine when both are inside
  Point3 partnerSulfur;             // of a partner outside the range
  Point3 partnerN, partnerCA, partnerCB;  // the partner's atoms that sulfur stands on
};
struct RangeBridges {
  int layer = -1, start = -1, end = -1;
  std::vector<RangeBridge> bridges;
};
RangeBridges gRangeBridges;

bool IsPlacedCysteine(const LayerRecord& L, int g) {
  if (g < 0 || g >= L.groupCount()) return false;
  const GroupRecord& G = *L.groups[g];
  if (G.code != 'C' || !IsAminoAcidGroup(G)) return false;
  for (int at : {kN, kCA, kCB, kSG})
    if (!Placed(G, at)) return false;
  return true;
}

// The sulfur a rebuild remembered for a partner outside the range, on the
// partner as it stands now. No rebuild moves the partner's N, CA and CB,
// but another edit since may have (a torsion set elsewhere turns the chain
// it lies on): the sulfur goes with them, as it went with the rest of its
// residue. A partner whose N, CA and CB no longer stand as they stood,
// moved together, is not the one remembered: its sulfur is its own.
Point3 RememberedSulfur(const RangeBridge& known, const GroupRecord& P) {
  const Point3 n = AtomOf(P, kN), ca = AtomOf(P, kCA), cb = AtomOf(P, kCB);
  if (n == known.partnerN && ca == known.partnerCA && cb == known.partnerCB) return known.partnerSulfur;
  const bool rigid = std::fabs(Distance(n, ca) - Distance(known.partnerN, known.partnerCA)) < 1e-3 &&
                     std::fabs(Distance(ca, cb) - Distance(known.partnerCA, known.partnerCB)) < 1e-3 &&
                     std::fabs(Distance(n, cb) - Distance(known.partnerN, known.partnerCB)) < 1e-3 &&
                     Length(Cross(n - ca, cb - ca)) > 1e-6 && Placed(known.partnerSulfur);
  if (!rigid) return AtomOf(P, kSG);
  double ox = 0, oy = 0, oz = 0, nx = 0, ny = 0, nz = 0;
  ComputeFrameAngles(known.partnerCA, known.partnerN, known.partnerCB, ox, oy, oz);
  ComputeFrameAngles(ca, n, cb, nx, ny, nz);
  return MapFromLocalFrame(MapToLocalFrame(known.partnerSulfur, known.partnerCA, ox, oy, oz), ca, nx, ny, nz);
}

// The disulfides of the cysteines of groups [start, end), as the layer
// pairs them now and as the last rebuild of the same range remembered them.
std::vector<RangeBridge> RangeDisulfides(int layer, int start, int end) {
  const LayerRecord& L = gLayer[layer];
  const bool sameRange =
      gRangeBridges.layer == layer && gRangeBridges.start == start && gRangeBridges.end == end;
  std::vector<RangeBridge> bridges;
  auto inside = [&](int g) { return g >= start && g < end; };
  auto add = [&](int c, int partner) {
    if (inside(partner) && partner < c) std::swap(c, partner);
    if (!inside(c) || c == partner || !IsPlacedCysteine(L, c) || !IsPlacedCysteine(L, partner)) return;
    for (const RangeBridge& b : bridges)
      if (b.cysteine == c || b.partner == partner || b.cysteine == partner || b.partner == c) return;
    RangeBridge b;
    b.cysteine = c;
    b.partner = partner;
    const GroupRecord& P = *L.groups[partner];
    b.partnerSulfur = AtomOf(P, kSG);
    b.partnerN = AtomOf(P, kN);
    b.partnerCA = AtomOf(P, kCA);
    b.partnerCB = AtomOf(P, kCB);
    if (sameRange)
      for (const RangeBridge& known : gRangeBridges.bridges)
        if (known.cysteine == c && known.partner == partner) b.partnerSulfur = RememberedSulfur(known, P);
    bridges.push_back(b);
  };
  for (int g = start; g < end; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.flags & kGroupDisulfide) add(g, G.disulfidePartner);
  }
  if (sameRange)
    for (const RangeBridge& known : gRangeBridges.bridges) {
      const int c = known.cysteine, partner = known.partner;
      if (partner < 0 || partner >= L.groupCount() || c < 0 || c >= L.groupCount()) continue;
      // A cysteine the layer has paired with another one meanwhile is that
      // one's now.
      const GroupRecord& P = *L.groups[partner];
      const GroupRecord& C = *L.groups[c];
      if ((P.flags & kGroupDisulfide) && P.disulfidePartner != c) continue;
      if ((C.flags & kGroupDisulfide) && C.disulfidePartner != partner) continue;
      add(c, partner);
    }
  gRangeBridges = {layer, start, end, bridges};
  return bridges;
}

// A cysteine's SG as its chi1 turns: the CB, the CB-SG length and the
// CA-CB-SG angle stay where they are.
struct SulfurTurn {
  Point3 n, ca, cb, sg;
  double length = 0, angle = 0;
  bool usable = false;
  SulfurTurn(const Point3& n_, const Point3& ca_, const Point3& cb_, const Point3& sg_)
      : n(n_), ca(ca_), cb(cb_), sg(sg_) {
    length = Distance(cb, sg);
    angle = ComputeBondAngle(ca, cb, sg);
    usable = length > 1.0 && length < 2.5 && angle > 60 && angle < 170;
  }
  explicit SulfurTurn(const GroupRecord& G)
      : SulfurTurn(AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kCB), AtomOf(G, kSG)) {}
  Point3 At(double chi1) const { return PlaceAtomInternal(cb, ca, n, length, angle, chi1); }
};

// A cysteine on a candidate's backbone: its CB where an L-amino acid has
// it, its SG at the usual length and angle.
SulfurTurn PredictedCysteine(const Point3& n, const Point3& ca, const Point3& c) {
  const Point3 cb = PlaceAtomInternal(ca, n, c, kCACBLength, kNCACBAngle, kCBTorsion);
  return SulfurTurn(n, ca, cb, PlaceAtomInternal(cb, ca, n, kCBSGLength, kCACBSGAngle, -60));
}

bool HeavyAtom(const LayerRecord& L, int g, int at) {
  const GroupRecord& G = *L.groups[g];
  if (!Placed(G, at) || IsParked(G.atom(at))) return false;  // parked while rotamers are chosen
  return !(static_cast<size_t>(g) < L.atomInfos.size() && static_cast<size_t>(at) < L.atomInfos[g].size() &&
           L.atomInfos[g][at].element == kElementH);
}

// The heavy atoms of the layer a sulfur turning about `cb` can reach,
// without those keep(g, atom) leaves out.
template <typename Keep>
SulfurRoom RoomAround(const LayerRecord& L, const Point3& cb, double limit, const Keep& keep) {
  SulfurRoom room;
  room.limit = limit;
  const double reach = 2.5 + limit;  // the longest CB-SG a turn allows, and the clash distance
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    for (int at = 0; at < G.atomCount; ++at) {
      if (!keep(g, at) || !HeavyAtom(L, g, at)) continue;
      const Point3 p = AtomOf(G, at);
      if (DistanceSquared(p, cb) < reach * reach) room.atoms.push_back(p);
    }
  }
  return room;
}

// The room a partner outside the range [start, end) keeps clear of among
// the atoms outside the range (its own residue and the other cysteine's CB
// and SG left out): the clash distance, or less when its own sulfur already
// lies closer to one of them.
SulfurRoom OutsideRoom(const LayerRecord& L, int partner, int cysteine, const Point3& cb, const Point3& ownSulfur,
                       int start, int end) {
  SulfurRoom room = RoomAround(L, cb, kSulfurClash, [&](int g, int at) {
    return (g < start || g >= end) && g != partner && !(g == cysteine && (at == kCB || at == kSG));
  });
  for (const Point3& a : room.atoms) room.limit = std::min(room.limit, Distance(a, ownSulfur));
  // The atoms a turn cannot bring within the limit of its sulfur go.
  const double reach = 2.5 + room.limit;
  std::erase_if(room.atoms, [&](const Point3& a) { return !(DistanceSquared(a, cb) < reach * reach); });
  return room;
}

// The room of a bonded cysteine's sulfur in the layer as it stands: a
// cysteine of the rebuilt range [start, end) keeps clear of the atoms
// outside the range and of the range's backbone (the range's side chains
// make room for it or count their clashes); a partner outside the range,
// which the rebuild only turns when no clash results, keeps clear of every
// atom, but no closer than it already was to the atoms outside the range.
// Neither counts its own residue, nor the other sulfur and its CB.
SulfurRoom BridgeRoom(const LayerRecord& L, int cysteine, int other, const Point3& cb, int start, int end,
                      const Point3* ownSulfur) {
  auto inRange = [&](int g) { return g >= start && g < end; };
  const bool inside = inRange(cysteine);
  auto keep = [&](int g, int at) {
    if (g == cysteine || (g == other && (at == kCB || at == kSG))) return false;
    return !inside || !inRange(g) || at < kCB;
  };
  const double limit =
      !inside && ownSulfur ? OutsideRoom(L, cysteine, other, cb, *ownSulfur, start, end).limit : kSulfurClash;
  return RoomAround(L, cb, limit, keep);
}

bool AnglesSound(const Point3& cb1, const Point3& sg1, const Point3& cb2, const Point3& sg2) {
  return std::fabs(ComputeBondAngle(cb1, sg1, sg2) - kCSSAngle) <= kCSSAngleTolerance &&
         std::fabs(ComputeBondAngle(cb2, sg2, sg1) - kCSSAngle) <= kCSSAngleTolerance;
}
// How far SG1-SG2 is from an S-S bond, weighed (0 for an ideal one).
double BondCost(const Point3& cb1, const Point3& sg1, const Point3& cb2, const Point3& sg2) {
  const double d = (Distance(sg1, sg2) - kSSLength) / kSSLengthScale;
  const double a1 = (ComputeBondAngle(cb1, sg1, sg2) - kCSSAngle) / kCSSAngleScale;
  const double a2 = (ComputeBondAngle(cb2, sg2, sg1) - kCSSAngle) / kCSSAngleScale;
  return d * d + a1 * a1 + a2 * a2;
}
bool SoundBond(const Point3& cb1, const Point3& sg1, const Point3& cb2, const Point3& sg2) {
  return std::fabs(Distance(sg1, sg2) - kSSLength) <= kSSLengthTolerance && AnglesSound(cb1, sg1, cb2, sg2);
}

// The chi1 of `turn` whose SG lies farthest from a point.
double FarthestChi1(const SulfurTurn& turn, const Point3& from) {
  double farthest = 0, distance = -1;
  for (int k = -180; k < 180; ++k) {
    const double d = Distance(turn.At(k), from);
    if (d > distance) distance = d, farthest = k;
  }
  return farthest;
}

// The best S-S bond two turning sulfurs can make where their rooms allow
// them: the chi1 of each and whether the bond is sound. The turns are tried
// gridStep degrees apart, then (unless gridOnly) finer around the best
// pair; only pairs whose S-S length is near a bond's are weighed.
struct BridgeFit {
  double chi1 = 0, chi2 = 0;
  bool sound = false;
  double gap = 1e300;  // the allowed grid pair's S-S length nearest a bond's, as |length - kSSLength|
};
BridgeFit FitBridge(const SulfurTurn& one, const SulfurTurn& other, int gridStep, const SulfurRoom& roomOne,
                    const SulfurRoom& roomOther, bool gridOnly = false) {
  BridgeFit fit;
  std::vector<Point3> firsts, seconds;
  std::vector<bool> firstAllowed, secondAllowed;
  for (int k = -180; k < 180; k += gridStep) {
    firsts.push_back(one.At(k));
    seconds.push_back(other.At(k));
    firstAllowed.push_back(roomOne.Allows(firsts.back()));
    secondAllowed.push_back(roomOther.Allows(seconds.back()));
  }
  // A pair farther from a bond's length than a finer turn can bring it is
  // not weighed (a turn of a degree moves an SG by 0.03 A at most).
  const double nearBond = kSSLengthTolerance + 0.03 * gridStep;
  double bestCost = 1e300;
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (!firstAllowed[i]) continue;
    for (size_t j = 0; j < seconds.size(); ++j) {
      if (!secondAllowed[j]) continue;
      const double d = Distance(firsts[i], seconds[j]);
      fit.gap = std::min(fit.gap, std::fabs(d - kSSLength));
      if (std::fabs(d - kSSLength) > nearBond) continue;
      const double value = BondCost(one.cb, firsts[i], other.cb, seconds[j]);
      if (value < bestCost) {
        bestCost = value;
        fit.chi1 = -180.0 + gridStep * static_cast<double>(i);
        fit.chi2 = -180.0 + gridStep * static_cast<double>(j);
      }
    }
  }
  if (bestCost > 1e299) return fit;
  fit.sound = SoundBond(one.cb, one.At(fit.chi1), other.cb, other.At(fit.chi2));
  if (gridOnly) return fit;
  // Finer looks around the best pair, where the rooms allow.
  for (const double step : {gridStep / 10.0, gridStep / 100.0}) {
    const double c1 = fit.chi1, c2 = fit.chi2;
    Point3 near1[21], near2[21];
    bool allowed1[21], allowed2[21];
    for (int k = 0; k < 21; ++k) {
      near1[k] = one.At(c1 + (k - 10) * step);
      near2[k] = other.At(c2 + (k - 10) * step);
      allowed1[k] = roomOne.Allows(near1[k]);
      allowed2[k] = roomOther.Allows(near2[k]);
    }
    for (int i = 0; i < 21; ++i)
      for (int j = 0; j < 21; ++j) {
        if (!allowed1[i] || !allowed2[j]) continue;
        const double value = BondCost(one.cb, near1[i], other.cb, near2[j]);
        if (value < bestCost) bestCost = value, fit.chi1 = c1 + (i - 10) * step, fit.chi2 = c2 + (j - 10) * step;
      }
  }
  fit.sound = SoundBond(one.cb, one.At(fit.chi1), other.cb, other.At(fit.chi2));
  return fit;
}

// The sulfurs (group, atom) the bond handling of the last rebuild put in
// place by itself: the rotamer library did not choose them, and a partner
// outside the range was moved.
struct BondPlacements {
  int layer = -1;
  std::vector<std::pair<int, int>> atoms;
};
BondPlacements gBondPlacements;

// Makes the disulfide of a cysteine of a rebuilt range again: the
// cysteine (and a partner inside the range) gets the CB and SG geometry the
// loop builders foresee candidates with (PredictedCysteine), and both
// sulfurs turn about CA-CB to where the S-S bond needs them and their rooms
// allow them (BridgeRoom): a partner outside the range only turns where no
// clash results. When no such turn makes a sound bond, the bond is given
// up: a partner outside the range keeps its own sulfur, and, when `last`,
// the cysteine keeps its rotamer or, when that leaves its SG close enough
// to be paired again at a false length, turns it as far from the partner's
// as it can. Returns whether the bond was made.
bool KeepDisulfide(LayerRecord& L, const RangeBridge& bridge, int start, int end, bool last) {
  GroupRecord& C = *L.groups[bridge.cysteine];
  GroupRecord& P = *L.groups[bridge.partner];
  const bool partnerInside = bridge.partner >= start && bridge.partner < end;
  if (!partnerInside) StorePoint(P.atom(kSG), bridge.partnerSulfur);
  const SulfurTurn one = PredictedCysteine(AtomOf(C, kN), AtomOf(C, kCA), AtomOf(C, kC));
  const SulfurTurn other = partnerInside ? PredictedCysteine(AtomOf(P, kN), AtomOf(P, kCA), AtomOf(P, kC))
                                         : SulfurTurn(P);
  L.flags |= kLayerRebuildHydrogens;
  auto placed = [&](int g, int at) {
    if (last) gBondPlacements.atoms.emplace_back(g, at);
  };
  if (one.usable && other.usable && Distance(one.cb, other.cb) <= kBridgeableCBs) {
    const SulfurRoom roomOne = BridgeRoom(L, bridge.cysteine, bridge.partner, one.cb, start, end, nullptr);
    const SulfurRoom roomOther =
        BridgeRoom(L, bridge.partner, bridge.cysteine, other.cb, start, end, partnerInside ? nullptr : &other.sg);
    const BridgeFit fit = FitBridge(one, other, kBridgeGrid, roomOne, roomOther);
    if (fit.sound) {
      StorePoint(C.atom(kCB), one.cb);
      StorePoint(C.atom(kSG), one.At(fit.chi1));
      placed(bridge.cysteine, kSG);
      if (partnerInside) StorePoint(P.atom(kCB), other.cb);
      const Point3 sulfur = other.At(fit.chi2);
      if (partnerInside || Distance(sulfur, other.sg) > 1e-9) placed(bridge.partner, kSG);
      StorePoint(P.atom(kSG), sulfur);
      return true;
    }
  }
  if (!last) return false;
  const SulfurTurn rotamer(C), partner(P);
  if (rotamer.usable && Distance(rotamer.sg, partner.sg) < kUnbondedSS) {
    StorePoint(C.atom(kSG), rotamer.At(FarthestChi1(rotamer, partner.sg)));
    placed(bridge.cysteine, kSG);
    // Two cysteines of the range whose CBs lie close: the partner turns
    // away too.
    const Point3 sulfur = AtomOf(C, kSG);
    if (partnerInside && partner.usable && Distance(sulfur, partner.sg) < kUnbondedSS) {
      StorePoint(P.atom(kSG), partner.At(FarthestChi1(partner, sulfur)));
      placed(bridge.partner, kSG);
    }
  }
  return false;
}

}  // namespace

float LoopEnergyForFile(double value) { return WritableEnergy(value); }
float LoopThreadingForFile(double value) { return WritableThreading(value); }

void RebuildLoopSideChains(int layer, int start, int end) {
  RebuildLoopSideChains(layer, start, end, CarrierSnapshot(layer, start, end - 1));
}

void RebuildLoopSideChains(int layer, int start, int end, const CarrierSnapshot& before) {
  LayerRecord& L = gLayer[layer];
  const std::vector<RangeBridge> bridges = RangeDisulfides(layer, start, end);
  // Every candidate starts from the bonds the range had at its first
  // rebuild: the thiol hydrogens an earlier candidate that broke one gave
  // its two cysteines go, and the two count as paired again, so that a
  // candidate that breaks it gives them theirs anew (ThiolHydrogens),
  // where the layer's hydrogens go, whatever was built before it.
  for (const RangeBridge& b : bridges) {
    if (!IsPlacedCysteine(L, b.cysteine) || !IsPlacedCysteine(L, b.partner)) continue;
    // The H-bond records name the table's entries by index.
    if (std::erase_if(L.polarHydrogens, [&](const PolarHydrogen& h) {
          return h.atom == kSG &&
                 (h.group == static_cast<uint32_t>(b.cysteine) || h.group == static_cast<uint32_t>(b.partner));
        }) > 0)
      FreeLayerHBonds(layer);
    GroupRecord& C = *L.groups[b.cysteine];
    GroupRecord& P = *L.groups[b.partner];
    C.flags = (C.flags | kGroupDisulfide) & ~kGroupMetalCys;
    P.flags = (P.flags | kGroupDisulfide) & ~kGroupMetalCys;
    C.disulfidePartner = b.partner;
    P.disulfidePartner = b.cysteine;
  }
  // A free cysteine's thiol hydrogen, taken while a rotamer tried bonded
  // its sulfur, comes back when the loop leaves it free; a bonded one the
  // loop frees gets its own.
  const ThiolHydrogens thiols(layer);
  gBondPlacements = {layer, {}};
  // A partner outside the range turns its sulfur for the bond: its
  // hydrogens follow it too.
  CarrierSnapshot followed = before;
  for (const RangeBridge& b : bridges)
    if (b.partner < start || b.partner >= end) followed.Add(b.partner);
  // A partner outside the range starts from the sulfur it had before the
  // range's first rebuild, whatever an earlier candidate made of it: a
  // candidate gives the same loop whatever was built before it (and what
  // its line foresaw).
  for (const RangeBridge& b : bridges)
    if ((b.partner < start || b.partner >= end) && IsPlacedCysteine(L, b.partner))
      StorePoint(L.groups[b.partner]->atom(kSG), b.partnerSulfur);
  // The side chains are parked far away while the rotamers are chosen, so
  // that none is scored against the old ones. Their hydrogens wait outside
  // the table meanwhile (a carrier's parked place is no place to follow);
  // at the end every hydrogen of the range follows its carrier from the
  // snapshot taken before the command moved anything.
  std::vector<std::vector<double>> now;
  for (int g = start; g < end; ++g) now.push_back(GroupCoordinates(layer, g));
  auto inRange = [&](const PolarHydrogen& h) {
    return h.group >= static_cast<uint32_t>(start) && h.group < static_cast<uint32_t>(end);
  };
  std::vector<PolarHydrogen> waiting;
  {
    std::vector<PolarHydrogen> kept;
    for (const PolarHydrogen& h : L.polarHydrogens) (inRange(h) && h.atom >= kCB ? waiting : kept).push_back(h);
    L.polarHydrogens.swap(kept);
  }
  const Point3 parked(kParkedCoordinate, kParkedCoordinate, kParkedCoordinate);
  for (int g = start; g < end; ++g) {
    GroupRecord& G = *L.groups[g];
    for (int at = kCB; at < G.atomCount; ++at) StorePoint(G.atom(at), parked);
    // The O lies in the plane of the peptide to the next group's N.
    if (g + 1 >= L.groupCount() || !Placed(*L.groups[g + 1], kN) || !Placed(G, kC) || !Placed(G, kCA)) continue;
    const Point3 c = AtomOf(G, kC), ca = AtomOf(G, kCA), next = AtomOf(*L.groups[g + 1], kN);
    Point3 o = PlaceAtomByTwoAngles(c, ca, next, 1.229, 120.4, 122.9);
    if (o.x > 999.9) o = PlaceAtomInternal(c, ca, next, 1.229, 120.4, 180);
    StorePoint(G.atom(kO), o);
  }
  // A first look at the bonds on the new backbone turns the sulfur of a
  // partner outside the range to where its bond needs it (where no clash
  // results), so that the range's rotamers are chosen around it.
  for (const RangeBridge& b : bridges)
    if ((b.partner < start || b.partner >= end) && IsPlacedCysteine(L, b.cysteine) && IsPlacedCysteine(L, b.partner))
      KeepDisulfide(L, b, start, end, false);
  FixSideChainsQuick(layer, start, end, false);
  // The rotamers' fixed chi1 values seldom meet a partner's sulfur: each
  // bond is made again from the new backbone where it allows one.
  for (const RangeBridge& b : bridges)
    if (IsPlacedCysteine(L, b.cysteine) && IsPlacedCysteine(L, b.partner)) KeepDisulfide(L, b, start, end, true);
  // A side chain no rotamer was put on (a modified residue's) keeps its
  // place on its backbone: carried from the CA, N and C it stood on before
  // the command to the new ones, the placeholder of an amide hydrogen
  // standing on the N with the N.
  for (int g = start; g < end; ++g) {
    GroupRecord& G = *L.groups[g];
    std::vector<double> old = before.AtomsOf(g);
    if (old.size() != now[static_cast<size_t>(g - start)].size()) old = now[static_cast<size_t>(g - start)];
    if (old.size() < 3 * static_cast<size_t>(kCB)) continue;
    const Point3 oldN(&old[3 * kN]), oldCA(&old[3 * kCA]), oldC(&old[3 * kC]);
    const Point3 newN = AtomOf(G, kN), newCA = AtomOf(G, kCA), newC = AtomOf(G, kC);
    const bool same = oldN == newN && oldCA == newCA && oldC == newC;
    const bool frames = Placed(oldN) && Placed(oldCA) && Placed(oldC) && Placed(newN) && Placed(newCA) &&
                        Placed(newC) && Length(Cross(oldN - oldCA, oldC - oldCA)) > 1e-6 &&
                        Length(Cross(newN - newCA, newC - newCA)) > 1e-6;
    double ox = 0, oy = 0, oz = 0, nx = 0, ny = 0, nz = 0;
    if (frames) {
      ComputeFrameAngles(oldCA, oldN, oldC, ox, oy, oz);
      ComputeFrameAngles(newCA, newN, newC, nx, ny, nz);
    }
    for (int at = kCB; at < G.atomCount && 3 * static_cast<size_t>(at) + 2 < old.size(); ++at) {
      if (G.atom(at)[0] != parked.x || G.atom(at)[1] != parked.y || G.atom(at)[2] != parked.z) continue;
      const Point3 p(&old[3 * static_cast<size_t>(at)]);
      Point3 to = p;
      if (!same && frames && Placed(p))
        to = DistanceSquared(p, oldN) < 0.1 * 0.1 ? newN + (p - oldN)
                                                   : MapFromLocalFrame(MapToLocalFrame(p, oldCA, ox, oy, oz), newCA, nx, ny, nz);
      StorePoint(G.atom(at), to);
    }
  }
  L.polarHydrogens.insert(L.polarHydrogens.end(), waiting.begin(), waiting.end());
  // The force field's hydrogens went along with the atoms the candidate's
  // backbone moved on its way, side chains that are now rebuilt included:
  // they follow their carriers from where they stood before the command,
  // as the table's do.
  followed.GiveBackSlots();
  FollowCarriers(followed);
  FindDisulfides(layer);
  thiols.GiveBack();
}

LoopBridges::LoopBridges(int layer, int start, int end) : layer_(layer), start_(start), end_(end) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (const RangeBridge& b : RangeDisulfides(layer, start, end)) {
    Bridge bridge;
    bridge.cysteine = b.cysteine;
    bridge.partner = b.partner;
    bridge.partnerInside = b.partner >= start && b.partner < end;
    const GroupRecord& P = *L.groups[b.partner];
    bridge.n = AtomOf(P, kN);
    bridge.ca = AtomOf(P, kCA);
    bridge.cb = AtomOf(P, kCB);
    bridge.sg = b.partnerSulfur;
    // A partner outside keeps clear of the atoms outside the range (those of
    // the range move with each candidate).
    if (!bridge.partnerInside) bridge.room = OutsideRoom(L, b.partner, b.cysteine, bridge.cb, bridge.sg, start, end);
    bridges_.push_back(bridge);
  }
}

namespace {

// The turning sulfurs of a bridge on a candidate's backbone: a cysteine of
// the range predicted from its N, CA and C, a partner outside as it stands.
template <typename Bridge>
std::pair<SulfurTurn, SulfurTurn> BridgeTurns(int layer, int start, int end, const Bridge& b,
                                              const LoopBackbone& backbone) {
  const LayerRecord& L = gLayer[layer];
  auto predicted = [&](int g) {
    Point3 n, ca, c;
    if (g > start && g < end && backbone(g, n, ca, c)) return PredictedCysteine(n, ca, c);
    const GroupRecord& G = *L.groups[g];
    return PredictedCysteine(AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kC));
  };
  return {predicted(b.cysteine), b.partnerInside ? predicted(b.partner) : SulfurTurn(b.n, b.ca, b.cb, b.sg)};
}

// What a rebuild of a range changes in the layer and the loop state, given
// back when the foresight of a candidate is done.
class RebuildTrial {
 public:
  RebuildTrial(int layer, int start, int end, const std::vector<int>& partners) : layer_(layer) {
    LayerRecord& L = gLayer[layer];
    for (int g = std::max(start - 1, 0); g <= end && g < L.groupCount(); ++g) Keep(L, g);
    for (int g : partners)
      if (g < start - 1 || g > end) Keep(L, g);
    for (const auto& G : L.groups) marks_.emplace_back(G->flags, G->disulfidePartner);
    hbonds_ = L.hbonds;
    hydrogens_ = L.polarHydrogens;
    flags_ = L.flags;
    unsaved_ = L.unsavedChanges;
    changeMarks_ = L.changeMarks;
    range_ = gRangeBridges;
    placements_ = gBondPlacements;
    clashScore_ = gLoopClashScore;
  }
  ~RebuildTrial() {
    LayerRecord& L = gLayer[layer_];
    for (auto& [g, coords, infos] : groups_) {
      L.groups[g]->coords = std::move(coords);
      if (static_cast<size_t>(g) < L.atomInfos.size()) L.atomInfos[g] = std::move(infos);
    }
    for (size_t g = 0; g < marks_.size() && g < L.groups.size(); ++g) {
      L.groups[g]->flags = marks_[g].first;
      L.groups[g]->disulfidePartner = marks_[g].second;
    }
    L.hbonds = std::move(hbonds_);
    L.polarHydrogens = std::move(hydrogens_);
    L.flags = flags_;
    L.unsavedChanges = unsaved_;
    L.changeMarks = changeMarks_;
    // The trial may have built tables for its candidate (the topologies of
    // a disulfide it made): they are not this model's.
    CountModelEdit(layer_);
    gRangeBridges = std::move(range_);
    gBondPlacements = std::move(placements_);
    gLoopClashScore = clashScore_;
  }
  RebuildTrial(const RebuildTrial&) = delete;
  RebuildTrial& operator=(const RebuildTrial&) = delete;

 private:
  void Keep(const LayerRecord& L, int g) {
    groups_.emplace_back(g, L.groups[g]->coords,
                         static_cast<size_t>(g) < L.atomInfos.size() ? L.atomInfos[g] : std::vector<AtomInfo>());
  }
  int layer_;
  std::vector<std::tuple<int, std::vector<double>, std::vector<AtomInfo>>> groups_;
  std::vector<std::pair<uint32_t, int32_t>> marks_;
  std::vector<HBondRecord> hbonds_;
  std::vector<PolarHydrogen> hydrogens_;
  uint32_t flags_ = 0;
  uint8_t unsaved_ = 0;
  uint64_t changeMarks_ = 0;
  RangeBridges range_;
  BondPlacements placements_;
  int16_t clashScore_ = 0;
};

}  // namespace

bool LoopBridges::Keeps(const LoopBackbone& backbone) const {
  const SulfurRoom anywhere;
  for (const Bridge& b : bridges_) {
    const auto [one, other] = BridgeTurns(layer_, start_, end_, b, backbone);
    if (!one.usable || !other.usable) continue;
    if (::Distance(one.cb, other.cb) > kBridgeableCBs) return false;
    // A coarse look first: most closures that keep the bond show it there,
    // and one whose sulfurs never come near a bond's length on the coarse
    // grid (a turn of 5 degrees moves an SG by 0.15 A at most) cannot.
    const BridgeFit coarse = FitBridge(one, other, 2 * kBridgeGrid, anywhere, b.room, true);
    if (coarse.sound) continue;
    if (coarse.gap > kSSLengthTolerance + 0.3 || !FitBridge(one, other, kBridgeGrid, anywhere, b.room).sound)
      return false;
  }
  return true;
}

namespace {

// Whether the rebuild of groups [start, end) moves a hydrogen of the
// layer's table: those of the loop groups, of the first anchor but its
// amide hydrogen (its C turns with its phi), and the second anchor's amide
// hydrogen (it stands on the last loop group's C).
bool MovedHydrogen(const PolarHydrogen& h, int start, int end) {
  const int g = static_cast<int>(std::min<uint32_t>(h.group, INT32_MAX));
  return (g > start && g < end) || (g == start && h.atom != kN) || (g == end && h.atom == kN);
}

bool PlacedHydrogen(const PolarHydrogen& h) {
  return !IsUnplaced(h.coords[0]) && !IsUnplaced(h.coords[1]) && !IsUnplaced(h.coords[2]);
}

// The element of a group's atom (0 when the layer does not say).
int ElementOf(const LayerRecord& L, int g, int at) {
  return static_cast<size_t>(g) < L.atomInfos.size() && static_cast<size_t>(at) < L.atomInfos[g].size()
             ? L.atomInfos[g][at].element
             : 0;
}

double ElementRadius(int element) {
  return element > 0 && element < kElementCount ? ElementTable[element].radius : ElementTable[kElementC].radius;
}

}  // namespace

LoopContacts::Contact LoopContacts::HeavyContact(int g, int at) const {
  const LayerRecord& L = gLayer[layer_];
  Contact c;
  c.group = g, c.atom = at, c.carrierGroup = g, c.carrierAtom = at;
  c.element = ElementOf(L, g, at);
  c.at = AtomOf(*L.groups[g], at);
  return c;
}

LoopContacts::Contact LoopContacts::TableContact(size_t index) const {
  const PolarHydrogen& h = gLayer[layer_].polarHydrogens[index];
  Contact c;
  c.group = c.carrierGroup = static_cast<int>(h.group);
  c.carrierAtom = static_cast<int>(h.atom);
  c.table = static_cast<int>(index);
  c.hydrogen = true;
  c.element = kElementH;
  c.at = Point3(h.coords);
  std::memcpy(c.name, h.name, sizeof c.name);
  return c;
}

LoopContacts::LoopContacts(int layer, int start, int end)
    : layer_(layer), start_(start), end_(end), backbone_(layer, start, end) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  hydrogens_ = LayerHasOwnHydrogens(layer);
  std::vector<double> points;
  auto add = [&](const Contact& c) {
    points.insert(points.end(), {c.at.x, c.at.y, c.at.z});
    fixed_.push_back(c);
  };
  for (int g = 0; g < L.groupCount(); ++g) {
    const bool inRange = g >= start && g < end;
    const GroupRecord& G = *L.groups[g];
    for (int at = 0; at < G.atomCount; ++at) {
      if (HeavyAtom(L, g, at)) {
        if (!(inRange && !(g == start && at < kC))) add(HeavyContact(g, at));
        continue;
      }
      // A terminal pseudo-group's hydrogens are its own atoms, each bonded
      // to its residue's N.
      if (!hydrogens_ || inRange || !Placed(G, at) || ElementOf(L, g, at) != kElementH) continue;
      for (const GroupBond& b : G.bonds)
        if (static_cast<int>(b.atom) == at && b.partnerGroup < static_cast<uint32_t>(L.groupCount())) {
          Contact c = HeavyContact(g, at);
          c.carrierGroup = static_cast<int>(b.partnerGroup);
          c.carrierAtom = static_cast<int>(b.partnerAtom);
          c.hydrogen = true;
          add(c);
          break;
        }
    }
  }
  if (hydrogens_)
    for (size_t k = 0; k < L.polarHydrogens.size(); ++k) {
      const PolarHydrogen& h = L.polarHydrogens[k];
      if (h.group < static_cast<uint32_t>(L.groupCount()) && !MovedHydrogen(h, start, end) && PlacedHydrogen(h)) {
        add(TableContact(k));
        fixedTable_.push_back(KeyOf(h));
      }
    }
  std::sort(fixedTable_.begin(), fixedTable_.end());
  BuildSpatialGrid(grid_, std::move(points), kSulfurClash);
}

LoopContacts::TableKey LoopContacts::KeyOf(const PolarHydrogen& h) {
  return {static_cast<int>(h.group), static_cast<int>(h.atom), std::string(h.name, strnlen(h.name, 4))};
}

double LoopContacts::PlainLimit(const Contact& a, const Contact& b) const {
  if (!a.hydrogen && !b.hydrogen) return gHBondMinDist;
  // A hydrogen is smaller than a heavy atom: the clash distance of heavy
  // atoms (two carbons' radii apart) shrinks with the radii of the pair. A
  // polar hydrogen and an N or O acceptor may come as close as an H-bond
  // lets them. No hydrogen comes closer to a heavy atom it does not stand
  // on than kHydrogenContact, whatever the settings.
  const Contact& h = a.hydrogen ? a : b;
  const Contact& other = a.hydrogen ? b : a;
  const int carrier = ElementOf(gLayer[layer_], h.carrierGroup, h.carrierAtom);
  if (!other.hydrogen && (carrier == kElementN || carrier == kElementO) &&
      (other.element == kElementN || other.element == kElementO))
    return std::max(std::min(gHBondMinDistH, gHBondMinDist), kHydrogenContact);
  const double scaled =
      gHBondMinDist * (ElementRadius(a.element) + ElementRadius(b.element)) / (2 * ElementRadius(kElementC));
  const double limit = std::min(scaled, gHBondMinDist);
  return other.hydrogen ? limit : std::max(limit, kHydrogenContact);
}

bool LoopContacts::Clash(const Contact& a, const Contact& b, double d2, bool bondSulfur) const {
  if (d2 <= kSameAtomDistance2) return false;
  const double plain = PlainLimit(a, b);
  const double limit = bondSulfur && !a.hydrogen && !b.hydrogen ? std::max(kSulfurClash, plain) : plain;
  if (!(d2 < limit * limit)) return false;
  // Atoms at most three bonds apart come no closer than their bonds allow.
  const int hydrogens = (a.hydrogen ? 1 : 0) + (b.hydrogen ? 1 : 0);
  std::vector<PathAtom> path = BondPath(layer_, a.carrierGroup, a.carrierAtom, b.carrierGroup, b.carrierAtom, 3 - hydrogens);
  if (path.empty()) return true;
  if (a.hydrogen) path.insert(path.begin(), kElementH);
  if (b.hydrogen) path.push_back(kElementH);
  const double allowed = std::min(ClosestBondedApproach(path), plain);
  return d2 < allowed * allowed;
}

int LoopContacts::Count(std::vector<HBondRecord>* records) const {
  if (!IsLoadedLayer(layer_)) return 0;
  const LayerRecord& L = gLayer[layer_];
  // The sulfurs the last rebuild turned for a bond.
  static const std::vector<std::pair<int, int>> kNone;
  const std::vector<std::pair<int, int>>& turned = gBondPlacements.layer == layer_ ? gBondPlacements.atoms : kNone;
  auto isTurned = [&](int g, int at) { return std::find(turned.begin(), turned.end(), std::pair{g, at}) != turned.end(); };
  std::vector<Contact> moved;
  for (int g = start_; g < end_ && g < L.groupCount(); ++g)
    for (int at = g == start_ ? kC : 0; at < L.groups[g]->atomCount; ++at)
      if (HeavyAtom(L, g, at)) {
        moved.push_back(HeavyContact(g, at));
        moved.back().bondSulfur = isTurned(g, at);
      }
  // Outside the range: those turned sulfurs, and the hydrogens of their
  // groups on CB and beyond, which turn with the chi1 (the rebuild makes
  // them follow their carriers). Their old places on the grid are passed
  // over.
  std::vector<std::pair<int, int>> movedOutside;
  std::vector<int> turnedOutside;  // the groups of those sulfurs
  for (const auto& [g, at] : turned)
    if ((g < start_ || g >= end_) && g >= 0 && g < L.groupCount() && HeavyAtom(L, g, at) &&
        std::find(movedOutside.begin(), movedOutside.end(), std::pair{g, at}) == movedOutside.end()) {
      moved.push_back(HeavyContact(g, at));
      moved.back().bondSulfur = true;
      movedOutside.emplace_back(g, at);
      if (std::find(turnedOutside.begin(), turnedOutside.end(), g) == turnedOutside.end()) turnedOutside.push_back(g);
    }
  auto turnsWithSulfur = [&](int g, int carrierAtom) {
    return carrierAtom >= kCB && std::find(turnedOutside.begin(), turnedOutside.end(), g) != turnedOutside.end();
  };
  // A hydrogen outside the range the table gained since the grid was made
  // (the thiol hydrogen of a partner the rebuild freed) stands as a fixed
  // one would: its clashes with the moved atoms count.
  std::vector<Contact> gained;
  if (hydrogens_)
    for (size_t k = 0; k < L.polarHydrogens.size(); ++k) {
      const PolarHydrogen& h = L.polarHydrogens[k];
      if (h.group >= static_cast<uint32_t>(L.groupCount()) || !PlacedHydrogen(h)) continue;
      if (MovedHydrogen(h, start_, end_) || turnsWithSulfur(static_cast<int>(h.group), static_cast<int>(h.atom)))
        moved.push_back(TableContact(k));
      else if (!std::binary_search(fixedTable_.begin(), fixedTable_.end(), KeyOf(h)))
        gained.push_back(TableContact(k));
    }
  auto movedSince = [&](const Contact& c) {
    if (c.hydrogen) return c.table >= 0 && turnsWithSulfur(c.group, c.carrierAtom);
    return std::find(movedOutside.begin(), movedOutside.end(), std::pair{c.group, c.atom}) != movedOutside.end();
  };
  // The index of a table hydrogen now: a fixed one's may have changed since
  // the counter was made (the rebuild moves the range's entries).
  auto tableIndex = [&](const Contact& c) {
    if (c.table < 0 || !c.hydrogen) return -1;
    const size_t at = static_cast<size_t>(c.table);
    auto same = [&](const PolarHydrogen& h) {
      return static_cast<int>(h.group) == c.group && static_cast<int>(h.atom) == c.carrierAtom &&
             std::memcmp(h.name, c.name, sizeof h.name) == 0;
    };
    if (at < L.polarHydrogens.size() && same(L.polarHydrogens[at])) return c.table;
    for (size_t k = 0; k < L.polarHydrogens.size(); ++k)
      if (same(L.polarHydrogens[k])) return static_cast<int>(k);
    return -1;
  };
  int count = 0;
  auto pair = [&](const Contact& m, const Contact& other, double d2, bool bondSulfur) {
    if (!Clash(m, other, d2, bondSulfur)) return;
    ++count;
    if (!records) return;
    const bool tableM = m.hydrogen && m.table >= 0, tableOther = other.hydrogen && other.table >= 0;
    // A record names one table hydrogen at most: a pair of two is counted
    // without one.
    if (tableM && tableOther) return;
    if (!tableM && !tableOther) {
      records->push_back(ClashRecord(m.group, other.group, m.atom, other.atom, d2));
      return;
    }
    const Contact& h = tableM ? m : other;
    const Contact& heavy = tableM ? other : m;
    const int index = tableIndex(h);
    if (index < 0) return;
    HBondRecord r = ClashRecord(h.group, heavy.group, index, heavy.atom, d2);
    r.viaHydrogen = 1;
    records->push_back(r);
  };
  // The farthest a pair can clash: a sulfur turned for a bond, and any
  // other pair (a hydrogen's limit may exceed the clash distance).
  const double plainReach = std::max(gHBondMinDist, hydrogens_ ? kHydrogenContact : 0.0);
  const double reach = std::max(kSulfurClash, plainReach);
  for (size_t i = 0; i < moved.size(); ++i) {
    const Contact& m = moved[i];
    const double centre[3] = {m.at.x, m.at.y, m.at.z};
    VisitPointsWithin(grid_, centre, m.bondSulfur ? reach : plainReach, [&](uint32_t p, double d2) {
      const Contact& other = fixed_[p];
      if (!movedOutside.empty() && movedSince(other)) return;
      pair(m, other, d2, m.bondSulfur);
    });
    for (const Contact& other : gained) {
      const double d2 = DistanceSquared(m.at, other.at);
      if (d2 <= (m.bondSulfur ? reach : plainReach) * (m.bondSulfur ? reach : plainReach))
        pair(m, other, d2, m.bondSulfur);
    }
    for (size_t j = i + 1; j < moved.size(); ++j)
      pair(m, moved[j], DistanceSquared(m.at, moved[j].at), m.bondSulfur || moved[j].bondSulfur);
  }
  return count;
}

int BuildLoopClashList(int layer, int start, int end, const LoopContacts* contacts) {
  if (!IsLoadedLayer(layer)) return 0;
  std::optional<LoopContacts> made;
  if (!contacts) contacts = &made.emplace(layer, start, end);
  const int backbone = contacts->backbone().Fill();
  std::vector<HBondRecord> found;
  const int moved = contacts->Count(&found);
  LayerRecord& L = gLayer[layer];
  // A pair the CA-CB contacts hold already is counted once.
  auto recorded = [&](const HBondRecord& h) {
    for (int k = 0; k < backbone && k < L.hbondCount(); ++k) {
      const HBondRecord& r = L.hbonds[static_cast<size_t>(k)];
      if ((r.group1 == h.group1 && r.atom1 == h.atom1 && r.group2 == h.group2 && r.atom2 == h.atom2) ||
          (r.group1 == h.group2 && r.atom1 == h.atom2 && r.group2 == h.group1 && r.atom2 == h.atom1))
        return true;
    }
    return false;
  };
  int count = backbone + moved;
  for (const HBondRecord& h : found) {
    if (recorded(h)) {
      --count;
      continue;
    }
    if (L.hbondCount() < kMaxClashRecords) L.hbonds.push_back(h);
  }
  L.hbonds.shrink_to_fit();
  return count;
}

namespace {

// The clash counter of a list's lines. Every rebuild starts a partner
// outside the range from the sulfur it had before the range's first
// rebuild, and a line that does not turn it leaves it there, hydrogens and
// all: when an earlier click turned it, the atoms no rebuild moves are
// taken with the partner put back so.
LoopContacts RestingPartnerContacts(int layer, int start, int end) {
  if (!IsLoadedLayer(layer)) return LoopContacts(layer, start, end);
  LayerRecord& L = gLayer[layer];
  std::vector<RangeBridge> turned;
  std::vector<int> partners;
  for (const RangeBridge& b : RangeDisulfides(layer, start, end)) {
    partners.push_back(b.partner);
    if ((b.partner < start || b.partner >= end) && IsPlacedCysteine(L, b.partner) &&
        Distance(AtomOf(*L.groups[b.partner], kSG), b.partnerSulfur) > 1e-9)
      turned.push_back(b);
  }
  if (turned.empty()) return LoopContacts(layer, start, end);
  const RebuildTrial trial(layer, start, end, partners);
  std::vector<int> groups;
  for (const RangeBridge& b : turned) groups.push_back(b.partner);
  const CarrierSnapshot before(layer, groups);
  for (const RangeBridge& b : turned) StorePoint(L.groups[b.partner]->atom(kSG), b.partnerSulfur);
  FollowCarriers(before);
  return LoopContacts(layer, start, end);
}

}  // namespace

LoopForesight::LoopForesight(int layer, int start, int end)
    : layer_(layer), start_(start), end_(end), contacts_(RestingPartnerContacts(layer, start, end)) {
  if (!IsLoadedLayer(layer)) return;
  for (const RangeBridge& b : RangeDisulfides(layer, start, end)) partners_.push_back(b.partner);
}

LoopForesight::Result LoopForesight::Foresee(const std::function<void()>& putBackbone) const {
  Result seen;
  if (!IsLoadedLayer(layer_)) return seen;
  const RebuildTrial trial(layer_, start_, end_, partners_);
  // The hydrogens of the table follow their carriers from where they stood
  // before the backbone moved, as a click's do.
  const CarrierSnapshot before(layer_, start_, end_ - 1);
  putBackbone();
  {
    const GroupRecord& last = *gLayer[layer_].groups[end_ - 1];
    const GroupRecord& anchor = *gLayer[layer_].groups[end_];
    seen.closure = MeasureLoopClosure(AtomOf(last, kCA), AtomOf(last, kC), AtomOf(anchor, kN), AtomOf(anchor, kCA));
  }
  RebuildLoopSideChains(layer_, start_, end_, before);
  seen.bridge = MeasureLoopBridges(layer_, start_, end_);
  seen.clashes = BuildLoopClashList(layer_, start_, end_, &contacts_);
  return seen;
}

std::vector<LoopForesight::Result> LoopForesight::ForeseeAll(size_t count,
                                                             const std::function<void(size_t)>& putBackbone) const {
  std::vector<Result> seen(count);
  for (size_t k = 0; k < count; ++k) seen[k] = Foresee([&] { putBackbone(k); });
  return seen;
}

double MeasureLoopBridges(int layer, int start, int end) {
  if (!IsLoadedLayer(layer) || gRangeBridges.layer != layer || gRangeBridges.start != start ||
      gRangeBridges.end != end)
    return -1;
  const LayerRecord& L = gLayer[layer];
  double worst = -1;
  for (const RangeBridge& b : gRangeBridges.bridges)
    if (IsPlacedCysteine(L, b.cysteine) && IsPlacedCysteine(L, b.partner))
      worst = std::max(worst, Distance(AtomOf(*L.groups[b.cysteine], kSG), AtomOf(*L.groups[b.partner], kSG)));
  return worst;
}

std::string LoopBridgeField(double distance) {
  if (!(distance >= 0)) return "";
  char text[32];
  std::snprintf(text, sizeof text, " SS%6.2f", std::min(distance, 999.99));
  return text;
}

double ReadLoopBridgeField(const std::string& line) {
  const size_t bang = line.find('!');
  if (bang == std::string::npos) return -1;
  const size_t at = line.find(" SS", bang);
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const double value = std::strtod(line.c_str() + at + 3, &end);
  return end == line.c_str() + at + 3 || !std::isfinite(value) ? -1 : value;
}

bool WriteLoopBridgeField(std::FILE* file, int64_t lineStart, const std::string& text, double distance) {
  const size_t bang = text.find('!');
  const size_t at = bang == std::string::npos ? std::string::npos : text.find(" SS", bang);
  if (at == std::string::npos || !(distance >= 0) || text.size() < at + 9) return false;
  const std::string field = LoopBridgeField(distance);
  return std::fseek(file, static_cast<long>(lineStart + static_cast<int64_t>(at)), SEEK_SET) == 0 &&
         std::fwrite(field.data(), 1, field.size(), file) == field.size() && std::fflush(file) == 0;
}

int LoopHeaderLineCount(int kind) { return kind == 3 ? 32 : 6; }

namespace {
const char kNoSoundClosure[] = "no line closes within 0.05 A and 10 degrees of a trans peptide";
// The version of a first line: the number from column 22 on (blanks
// before it skipped), up to a blank; *after (when given) where it ends.
bool ReadLoopFileVersion(const std::string& line, long& version, size_t* after = nullptr) {
  const size_t from = line.size() > 22 ? line.find_first_not_of(' ', 22) : std::string::npos;
  if (from == std::string::npos) return false;
  const size_t end = std::min(line.find(' ', from), line.size());
  if (after) *after = end;
  return ParseInteger(line.substr(from, end - from), version);
}
}  // namespace

std::string LoopFileFirstLine(int kind, unsigned long count, bool someLineSound) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %9lu. talma 260", kind == 3 ? "#LOOP" : "#Loop", count);
  return text + (count > 0 && !someLineSound ? std::string(" ") + kNoSoundClosure : std::string()) + "\n";
}

std::string LoopFileNote(const std::string& firstLine) {
  long version = 0;
  size_t after = 0;
  if (!ReadLoopFileVersion(firstLine, version, &after)) return "";
  const size_t from = firstLine.find_first_not_of(' ', after), to = firstLine.find_last_not_of(' ');
  return from == std::string::npos ? "" : firstLine.substr(from, to - from + 1);
}

int ReadLoopFileHeader(std::FILE* file, int kind) {
  if (!file || !IsLoadedLayer(gCurrentLayer)) return -1;
  std::rewind(file);
  std::string lines[6];
  for (std::string& line : lines)
    if (!ReadHeaderLine(file, line)) return Refuse(kIncompatible);
  long version = 0, count = 0;
  if (!ReadLoopFileVersion(lines[0], version) || version != 260) return Refuse(kIncompatible);
  if (!ParseInteger(lines[0].substr(5, 10), count) || count <= 0) return Refuse(kNoLoop);

  const std::string& sequence = lines[3];
  if (sequence.empty() || sequence.size() + 1 > kMaxLoopPositions) return Refuse(kIncompatible);
  unsigned first = 0, number = 0;
  if (std::sscanf(lines[4].c_str(), "%u %u", &first, &number) < 1) return Refuse(kOtherSequence);
  const LayerRecord& L = gLayer[gCurrentLayer];
  const long groups = L.groupCount();
  // The first loop group follows the first anchor; the second anchor comes
  // after the last loop group.
  const auto holdsSequence = [&](long at) {
    if (at < 1 || at + long(sequence.size()) >= groups) return false;
    for (size_t k = 0; k < sequence.size(); ++k)
      if (L.groups[static_cast<size_t>(at) + k]->code != sequence[k]) return false;
    return true;
  };
  // The header names the range by the indices of its search; groups since
  // inserted or removed before it (the terminal groups of an energy
  // preparation) moved it, and the range kept from the search followed them.
  if (!holdsSequence(first)) {
    const int followed = FollowedLoopOriginStart(gCurrentLayer, static_cast<int>(first) - 1);
    if (followed >= 0) first = static_cast<unsigned>(followed + 1);
  }
  if (!holdsSequence(first)) return Refuse(kOtherSequence);
  const int start = static_cast<int>(first) - 1;
  const int length = static_cast<int>(sequence.size()) + 1;
  const GroupRecord& a = *L.groups[start];
  const GroupRecord& b = *L.groups[start + length];
  double distance = 0;
  char* end = nullptr;
  distance = std::strtod(lines[5].c_str(), &end);
  if (end == lines[5].c_str() || !Placed(a, kCA) || !Placed(b, kCA) ||
      !(std::fabs(distance - Distance(AtomOf(a, kCA), AtomOf(b, kCA))) <= 0.05))
    return Refuse(kAnchorsMoved);
  // The loops of a search close on its anchors as they stood: a torsion
  // turned beyond them since may keep their distance, not their places.
  if (!LoopAnchorsStandAsKept(gCurrentLayer, start, start + length)) return Refuse(kAnchorsMovedSince);
  if (kind == 3 && !LoopFirstAnchorAsKept(gCurrentLayer, start, start + length)) return Refuse(kOtherSequence);

  std::array<PhiPsiPairs, 26> library{};
  if (kind == 3) {
    for (PhiPsiPairs& pairs : library) {
      std::string line;
      char letter = 0;
      int declared = -1;
      if (!ReadHeaderLine(file, line) || std::sscanf(line.c_str(), "%c %d", &letter, &declared) != 2 ||
          declared < 0 || declared > kMaxLoopPairs || !ReadPhiPsiLetterLine(line, pairs) || pairs.count != declared)
        return Refuse(kIncompatible);
    }
  }
  gLoopSearchLayer = gCurrentLayer;
  gLoopStart = start;
  gLoopLength = length;
  gLoopsFound = static_cast<int32_t>(std::min<long>(count, INT32_MAX));
  if (kind == 3) gPhiPsiLibrary = library;
  return LoopHeaderLineCount(kind);
}

int ApplyLoopCandidate(std::FILE* file, int64_t lineStart, const std::string& text) {
  // Scores after the "!": clash count, energy, threading energy, last field.
  const size_t bang = text.find('!');
  if (bang != 24) {
    ShowAlert(kDamagedLine);
    return 1;
  }
  double scores[4] = {0, 0, 0, 0};
  {
    const char* p = text.c_str() + bang + 1;
    for (double& value : scores) {
      char* end = nullptr;
      value = std::strtod(p, &end);
      if (end == p) {
        ShowAlert(kDamagedLine);
        return 1;
      }
      p = end;
    }
  }
  // Building the loop fixes its side chains over the mutation's state: a
  // pending mutation or torsion edit is accepted or discarded first, as the
  // user answers, before the header is checked against the range (a
  // mutation of a residue in it that Discard takes back) and the line's
  // residues are read.
  SettlePendingEdits();
  if (ReadLoopFileHeader(file, 3) < 0) return 1;
  const int layer = gLoopSearchLayer;
  int s = gLoopStart, e = gLoopStart + gLoopLength;
  LayerRecord& L = gLayer[layer];

  // Every pair index first: a damaged line changes nothing.
  int indices[kMaxLoopPositions] = {};
  if (text.size() < 62 + 3 * static_cast<size_t>(gLoopLength) - 1) {
    ShowAlert(kDamagedLine);
    return 1;
  }
  for (int i = 0; i < gLoopLength; ++i) {
    long value = -1;
    const char code = L.groups[s + i]->code;
    if (!ParseInteger(text.substr(62 + 3 * static_cast<size_t>(i), 2), value) || code < 'A' || code > 'Z' ||
        value < 0 || value >= gPhiPsiLibrary[code - 'A'].count || !IsAminoAcidGroup(*L.groups[s + i])) {
      ShowAlert(kDamagedLine);
      return 1;
    }
    indices[i] = static_cast<int>(value);
  }
  for (int g = s; g <= e; ++g)
    if (!IsAminoAcidGroup(*L.groups[g]) || !Placed(*L.groups[g], kN) || !Placed(*L.groups[g], kCA) ||
        !Placed(*L.groups[g], kC)) {
      ShowAlert(kDamagedLine);
      return 1;
    }

  // The candidate is built from the range as it stood before the search,
  // whatever the line clicked before left there; the hydrogens of the
  // table then stand on the groups and anchors as they are put back.
  const ModelTextWatch watch(layer);
  PutBackLoopOrigin(layer, s, e);
  const HeavyAtomsBefore origin(layer, LoopClickGroups(layer, s, e));
  const CarrierSnapshot before(layer, s, e - 1);
  BuildCandidateBackbone(layer, s, e, indices);
  RebuildLoopSideChains(layer, s, e, before);
  // The clashes of what the click built, shown in the 3D view whether or
  // not the line was scored before.
  gLoopClashScore = static_cast<int16_t>(std::min(BuildLoopClashList(layer, s, e), int(INT16_MAX)));
  PlaceHydrogensAroundLoop(layer, origin);
  // The line clicked again: the model as it was, its hydrogens placed
  // again as the last click placed them.
  if (watch.Changed()) MarkLayerChanged(layer);
  else CountModelEdit(layer);
  gRedrawFlags |= kRedrawDisplay;
  gLoopRms = 0;

  if (scores[1] != 0 || scores[2] != 0) {
    gLoopThreadingEnergy = ShownScore(scores[2]);
    gLoopEnergy = ShownScore(scores[1]);
    return 0;
  }
  const double threading = gBuildHooks.LayerThreadingEnergy ? gBuildHooks.LayerThreadingEnergy(layer) : 0;
  gLoopThreadingEnergy = WritableThreading(threading);
  L.flags |= kLayerRebuildHydrogens;
  // Without a force field (no parameter files, no topology in the range)
  // the line shows an energy of 0.
  gLoopEnergy = WritableEnergy(ForceFieldEnergy(layer, s, e - 1, 0x760).value_or(0.0));
  // The energy's preparation may have inserted terminal groups before the
  // range: the loop's anchors followed them.
  s = gLoopStart;
  e = gLoopStart + gLoopLength;
  const GroupRecord& last = *L.groups[e - 1];
  const GroupRecord& anchor = *L.groups[e];
  const double angle1 = ComputeBondAngle(AtomOf(last, kCA), AtomOf(last, kC), AtomOf(anchor, kN));
  const double angle2 = ComputeBondAngle(AtomOf(last, kC), AtomOf(anchor, kN), AtomOf(anchor, kCA));

  // The line must still be in the file as it was read.
  std::string now(text.size(), '\0');
  if (std::fseek(file, static_cast<long>(lineStart), SEEK_SET) != 0 ||
      std::fread(now.data(), 1, now.size(), file) != now.size() || now != text) {
    ShowAlert("The loop file changed on disk; the scores of this line were not written.");
    return 0;
  }
  char fields[64];
  const int written = std::snprintf(fields, sizeof fields, "%8.2f %8.2f!%5d%13.2f%9.2f", angle1 - 116.6,
                                    angle2 - 121.9, gLoopClashScore, gLoopEnergy, gLoopThreadingEnergy);
  if (written != 45 || std::fseek(file, static_cast<long>(lineStart + bang - 17), SEEK_SET) != 0 ||
      std::fwrite(fields, 1, 45, file) != 45 || std::fflush(file) != 0 ||
      (ReadLoopBridgeField(text) >= 0 && !WriteLoopBridgeField(file, lineStart, text, MeasureLoopBridges(layer, s, e)))) {
    ShowAlert("The scores of this loop could not be written into its file.");
  }
  return 0;
}

namespace {

constexpr double kCBContact = 3.4, kCAContact = 2.9;  // a CA this close to a CB, to a glycine's CA

// The point of a residue that looks for CAs near it: its CB, a glycine's CA.
struct ContactPoint {
  int atom;
  const double* at;
  double limit;
};
ContactPoint PointOfResidue(const GroupRecord& R) {
  const bool glycine = R.code == 'G' || !Placed(R, kCB);
  return {glycine ? kCA : kCB, R.atom(glycine ? kCA : kCB), glycine ? kCAContact : kCBContact};
}

bool HasContactCA(const GroupRecord& G) { return IsAminoAcidGroup(G) && Placed(G, kCA); }

// Whether a CA lies near a point, as the grid's search and the exact test
// find it together; d its distance.
bool NearCA(const ContactPoint& p, const double* ca, double& d) {
  const double dx = ca[0] - p.at[0], dy = ca[1] - p.at[1], dz = ca[2] - p.at[2];
  const double d2 = dx * dx + dy * dy + dz * dz;
  if (!(d2 <= p.limit * p.limit)) return false;
  d = Distance(Point3(p.at), Point3(ca));
  return d < p.limit;
}

}  // namespace

BackboneContacts::BackboneContacts(int layer, int start, int end) : layer_(layer), start_(start), end_(end) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  std::vector<double> cas;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if ((g >= start && g < end) || !HasContactCA(G)) continue;
    outside_.push_back(g);
    cas.insert(cas.end(), {G.atom(kCA)[0], G.atom(kCA)[1], G.atom(kCA)[2]});
  }
  BuildSpatialGrid(grid_, std::move(cas), kCBContact);
  fixed_.resize(outside_.size());
  std::vector<uint32_t> near;
  for (size_t i = 0; i < outside_.size(); ++i) {
    const ContactPoint p = PointOfResidue(*L.groups[outside_[i]]);
    near.clear();
    FindPointsWithin(grid_, p.at, p.limit, near);
    double d = 0;
    for (uint32_t k : near)
      if (k != i && NearCA(p, L.groups[outside_[k]]->atom(kCA), d)) fixed_[i].push_back({outside_[k], d});
  }
}

int BackboneContacts::Fill() const {
  if (!IsLoadedLayer(layer_)) return 0;
  LayerRecord& L = gLayer[layer_];
  L.hbonds.clear();
  const int from = std::clamp(start_, 0, L.groupCount()), to = std::clamp(end_, from, L.groupCount());
  std::vector<int> inside;
  for (int g = from; g < to; ++g)
    if (HasContactCA(*L.groups[g])) inside.push_back(g);
  const int32_t color = 14 < static_cast<int>(gColorIndices.size()) ? gColorIndices[14] : 0;
  std::vector<Contact> near;
  std::vector<uint32_t> found;
  // Each residue in group order, the CAs near its point in group order.
  auto add = [&](int r, const ContactPoint& p) {
    HBondRecord h;
    h.group2 = static_cast<uint32_t>(r);
    h.atom1 = kCA;
    h.atom2 = static_cast<uint32_t>(p.atom);
    h.color = color;
    h.visible = 1;
    h.viaHydrogen = 0;
    for (const Contact& c : near) {
      h.group1 = static_cast<uint32_t>(c.group);
      h.distance = c.distance;
      L.hbonds.push_back(h);
      if (static_cast<int>(L.hbonds.size()) >= kMaxClashRecords) return false;
    }
    return true;
  };
  auto nearInside = [&](int r, const ContactPoint& p) {
    double d = 0;
    for (int g : inside)
      if (g != r && NearCA(p, L.groups[g]->atom(kCA), d)) near.push_back({g, d});
  };
  auto byGroup = [](const Contact& a, const Contact& b) { return a.group < b.group; };
  size_t i = 0, j = 0;
  while (i < outside_.size() || j < inside.size()) {
    const bool out = j >= inside.size() || (i < outside_.size() && outside_[i] < inside[j]);
    const int r = out ? outside_[i] : inside[j];
    const ContactPoint p = PointOfResidue(*L.groups[r]);
    near.clear();
    if (out) {
      near = fixed_[i];
    } else {
      found.clear();
      FindPointsWithin(grid_, p.at, p.limit, found);
      double d = 0;
      for (uint32_t k : found)
        if (NearCA(p, L.groups[outside_[k]]->atom(kCA), d)) near.push_back({outside_[k], d});
    }
    nearInside(r, p);
    std::sort(near.begin(), near.end(), byGroup);
    if (!add(r, p)) return kMaxClashRecords;
    out ? ++i : ++j;
  }
  L.hbonds.shrink_to_fit();
  return L.hbondCount();
}

int BuildClashList(int layer) { return BackboneContacts(layer, 0, 0).Fill(); }

LoopScores CurrentLoopScores() {
  LoopScores s;
  s.clashCount = gLoopClashScore;
  s.energy = gLoopEnergy;
  s.ppScore = gLoopThreadingEnergy;
  s.rms = gLoopRms;
  s.ramaBadCount = gRamaBadCount;
  s.ramaBadGlyCount = gRamaBadGlyCount;
  s.ramaWeakProCount = gRamaWeakProCount;
  s.ramaBadProCount = gRamaBadProCount;
  s.accessibility = gLoopAccessibility;
  s.sequence = gLoopFragmentSequence;
  return s;
}

namespace {

std::vector<double> HeavyCoordinates(const GroupRecord& G) {
  const size_t n = 3 * static_cast<size_t>(std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3)));
  return std::vector<double>(G.coords.begin(), G.coords.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

bool LoopModelState::Take(int layer, int first, int end) {
  if (!IsLoadedLayer(layer)) return false;
  const LayerRecord& L = gLayer[layer];
  whole_ = end < 0;
  if (whole_) first = 0, end = L.groupCount();
  first = std::clamp(first, 0, L.groupCount());
  end = std::clamp(end, first, L.groupCount());
  layer_ = layer, first_ = first, end_ = whole_ ? -1 : end;
  taken_ = first;
  groupCount_ = L.groupCount();
  groups_.clear();
  for (int g = first; g < end; ++g) {
    const GroupRecord& G = *L.groups[g];
    Group kept;
    kept.code = G.code;
    kept.chain = G.chain;
    std::memcpy(kept.resNumText, G.resNumText, sizeof kept.resNumText);
    kept.atomCount = G.atomCount;
    kept.flags = G.flags;
    kept.disulfidePartner = G.disulfidePartner;
    kept.coords = G.coords;
    groups_.push_back(std::move(kept));
  }
  hydrogens_.clear();
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (whole_ || (static_cast<int>(h.group) >= first - 1 && static_cast<int>(h.group) <= end)) hydrogens_.push_back(h);
  for (int side = 0; side < 2; ++side) {
    const int g = side == 0 ? first - 1 : end;
    beside_[side].clear();
    if (!whole_ && g >= 0 && g < L.groupCount()) beside_[side] = HeavyCoordinates(*L.groups[g]);
  }
  previousC_ = !whole_ && HasPreviousC(L, first);
  hbonds_ = L.hbonds;
  flags_ = L.flags;
  unsaved_ = L.unsavedChanges;
  changeMarks_ = L.changeMarks;
  scores_ = CurrentLoopScores();
  return true;
}

bool LoopModelState::Restore() {
  if (!IsLoadedLayer(layer_)) return false;
  LayerRecord& L = gLayer[layer_];
  // A range stays itself when groups are added after it (the energy
  // preparation's OXT groups); the whole layer must keep its groups.
  if (whole_ ? L.groupCount() != groupCount_ : first_ + static_cast<int>(groups_.size()) > L.groupCount()) return false;
  for (size_t k = 0; k < groups_.size(); ++k) {
    const GroupRecord& G = *L.groups[first_ + k];
    const Group& kept = groups_[k];
    if (G.code != kept.code || G.chain != kept.chain || std::strncmp(G.resNumText, kept.resNumText, 4) != 0 ||
        G.atomCount != kept.atomCount || G.coords.size() < 3 * static_cast<size_t>(kept.atomCount) ||
        kept.coords.size() < 3 * static_cast<size_t>(kept.atomCount))
      return false;
  }
  // The hydrogens of the range and its neighbours as they stand, on the
  // atoms as they stand (a range given back keeps those the layer gained
  // since it was kept).
  std::optional<CarrierSnapshot> current;
  if (!whole_) current.emplace(layer_, first_, first_ + static_cast<int>(groups_.size()) - 1);
  for (size_t k = 0; k < groups_.size(); ++k) {
    const int g = first_ + static_cast<int>(k);
    GroupRecord& G = *L.groups[g];
    const Group& kept = groups_[k];
    // The hydrogen slots come back too unless the energy preparation has
    // renewed them meanwhile (a cysteine's, when its bond came or went).
    if (G.coords.size() == kept.coords.size()) G.coords = kept.coords;
    else std::copy_n(kept.coords.begin(), 3 * static_cast<size_t>(kept.atomCount), G.coords.begin());
    // Of a range, the marks its side chains are rebuilt by come back: the
    // secondary structure (the rotamers' class) and the disulfides, which
    // the display and the last click renewed. Its selection is the user's.
    const uint32_t marks = whole_ ? ~0u : kGroupSecondaryMask | kGroupDisulfide | kGroupMetalCys;
    G.flags = (G.flags & ~marks) | (kept.flags & marks);
    G.disulfidePartner = kept.disulfidePartner;
  }
  // What was built for the candidates (topologies, pair lists, H-bonds) is
  // built again for the atoms given back, whatever the flags taken back say.
  CountModelEdit(layer_);
  if (!whole_) {
    // The groups beside the range get back the hydrogens their backbone
    // carries (the amide H on the range's last C); their side chains' stay
    // with the side chains, which the range's groups do not put back (the
    // partner of a cysteine of the range keeps the sulfur and hydrogens a
    // click gave it until the next one turns them together).
    // A carrier of which none was kept (the layer got its hydrogens after
    // the range was kept: Add Hydrogens after the search) keeps those it
    // has now, which follow it to where it is given back.
    const int first = first_, end = first_ + static_cast<int>(groups_.size());
    // A group beside the range moved since (a torsion edit after the
    // search turned what follows): its hydrogens follow their carriers.
    bool still[2] = {false, false};
    for (int side = 0; side < 2; ++side) {
      const int g = side == 0 ? first - 1 : end;
      still[side] = g >= 0 && g < L.groupCount() && HeavyCoordinates(*L.groups[g]) == beside_[side];
    }
    auto putBack = [&](const PolarHydrogen& h) {
      const int g = static_cast<int>(h.group);
      return (g >= first && g < end) || (((g == first - 1 && still[0]) || (g == end && still[1])) && h.atom < 4);
    };
    std::vector<std::pair<uint32_t, uint32_t>> keptCarriers;
    for (const PolarHydrogen& h : hydrogens_)
      if (putBack(h)) keptCarriers.emplace_back(h.group, h.atom);
    std::sort(keptCarriers.begin(), keptCarriers.end());
    std::erase_if(L.polarHydrogens, [&](const PolarHydrogen& h) {
      return putBack(h) && std::binary_search(keptCarriers.begin(), keptCarriers.end(), std::pair{h.group, h.atom});
    });
    FollowCarriers(*current);
    for (const PolarHydrogen& h : hydrogens_)
      if (putBack(h)) L.polarHydrogens.push_back(h);
    L.flags |= kLayerRebuildHydrogens;
    return true;
  }
  L.polarHydrogens = hydrogens_;
  L.hbonds = hbonds_;
  L.flags = flags_ | kLayerRebuildHydrogens;
  L.unsavedChanges = unsaved_;
  L.changeMarks = changeMarks_;
  gLoopClashScore = static_cast<int16_t>(scores_.clashCount);
  gRamaBadCount = static_cast<int16_t>(scores_.ramaBadCount);
  gRamaBadGlyCount = static_cast<int16_t>(scores_.ramaBadGlyCount);
  gRamaWeakProCount = static_cast<int16_t>(scores_.ramaWeakProCount);
  gRamaBadProCount = static_cast<int16_t>(scores_.ramaBadProCount);
  gLoopAccessibility = scores_.accessibility;
  gLoopThreadingEnergy = scores_.ppScore;
  gLoopEnergy = scores_.energy;
  gLoopRms = scores_.rms;
  gLoopFragmentSequence = scores_.sequence;
  return true;
}

bool LoopModelState::KeepsRange(int layer, int first, int end) const {
  return Holds(layer, first, end) && !whole_ && !groups_.empty() && IsLoadedLayer(layer);
}

bool LoopModelState::AnchorsStandAsKept(int layer, int first, int end) const {
  if (!KeepsRange(layer, first, end)) return true;
  const LayerRecord& L = gLayer[layer];
  if (end >= L.groupCount()) return false;
  // Within a file's precision: atoms a replay put back stand still.
  constexpr double kStill = 1e-3;
  const auto still = [](const GroupRecord& G, const std::vector<double>& kept, int from, int to) {
    for (size_t i = 3 * static_cast<size_t>(from); i < 3 * static_cast<size_t>(to + 1); ++i)
      if (i >= kept.size() || i >= G.coords.size() || !(std::fabs(G.coords[i] - kept[i]) <= kStill)) return false;
    return true;
  };
  // The range goes back whole: what it is bonded to must stand where it
  // was, the C before its first N and the backbone its last C closes on.
  // A first anchor that gained or lost the C before it (a threading again
  // that places the residue before it) would take a phi its lines did not
  // foresee, or keep one they turn.
  if (HasPreviousC(L, first) != previousC_) return false;
  const bool linkedBefore = first > 0 && (L.groups[first]->flags & kGroupLinkedPrev) && !beside_[0].empty();
  return (!linkedBefore || still(*L.groups[first - 1], beside_[0], kC, kC)) && still(*L.groups[end], beside_[1], kN, kC);
}

bool LoopModelState::FirstAnchorAsKept(int layer, int first, int end) const {
  if (!KeepsRange(layer, first, end)) return true;
  const LayerRecord& L = gLayer[layer];
  return first < L.groupCount() && L.groups[first]->code == groups_[0].code;
}

void LoopModelState::FollowGroups(int layer, const std::vector<int>& newIndex) {
  if (layer != layer_) return;
  const auto follow = [&](int64_t g) {
    return g >= 0 && static_cast<size_t>(g) < newIndex.size() ? newIndex[static_cast<size_t>(g)] : -1;
  };
  const int first = follow(first_);
  bool stays = !whole_ && first >= 0;
  for (size_t k = 0; stays && k < groups_.size(); ++k) stays = follow(first_ + static_cast<int64_t>(k)) == first + static_cast<int>(k);
  if (!stays) {
    layer_ = -1;
    return;
  }
  first_ = first;
  end_ = first + static_cast<int>(groups_.size());
  for (Group& kept : groups_) {
    if (!(kept.flags & kGroupDisulfide)) continue;
    kept.disulfidePartner = follow(kept.disulfidePartner);
    if (kept.disulfidePartner < 0) kept.flags &= ~kGroupDisulfide;
  }
  // The hydrogens of the groups beside the range (kept with it) go when
  // their group went.
  std::erase_if(hydrogens_, [&](PolarHydrogen& h) {
    const int to = follow(h.group);
    if (to >= 0) h.group = static_cast<uint32_t>(to);
    return to < 0;
  });
}

namespace {
LoopModelState gLoopOrigin;
}  // namespace

void FollowLoopOriginGroups(int layer, const std::vector<int>& newIndex) { gLoopOrigin.FollowGroups(layer, newIndex); }

int FollowedLoopOriginStart(int layer, int start) { return gLoopOrigin.FollowedFrom(layer, start); }

bool LoopAnchorsStandAsKept(int layer, int start, int end) { return gLoopOrigin.AnchorsStandAsKept(layer, start, end); }

bool LoopFirstAnchorAsKept(int layer, int start, int end) { return gLoopOrigin.FirstAnchorAsKept(layer, start, end); }

namespace {

// The hydrogens the last click placed again around its loop: each group
// whose entries it changed, its heavy atoms then, and its entries before
// and after (the placement changes places, and a histidine's ring
// hydrogen its nitrogen, never the number of entries).
struct LoopRenewal {
  struct Group {
    const GroupRecord* record = nullptr;
    int index = 0;
    std::vector<double> heavy;
    std::vector<PolarHydrogen> before, after;
  };
  int layer = -1;
  std::vector<Group> groups;
};
LoopRenewal gLoopRenewal;

bool SameEntry(const PolarHydrogen& a, const PolarHydrogen& b) {
  return a.group == b.group && a.atom == b.atom && std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
         std::equal(a.coords, a.coords + 3, b.coords);
}

// The hydrogens the last click placed around its loop, as they were before
// it, on the groups that did not change since.
void GiveBackHydrogensAroundLoop(int layer) {
  LoopRenewal renewal = std::move(gLoopRenewal);
  gLoopRenewal = LoopRenewal{};
  if (renewal.layer != layer || !IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  for (const LoopRenewal::Group& kept : renewal.groups) {
    // The group where it stands now, unchanged since the click.
    int g = kept.index;
    if (g >= L.groupCount() || L.groups[g].get() != kept.record) {
      g = -1;
      for (int k = 0; k < L.groupCount() && g < 0; ++k)
        if (L.groups[k].get() == kept.record) g = k;
    }
    if (g < 0 || HeavyCoordinates(*L.groups[g]) != kept.heavy) continue;
    std::vector<size_t> entries;
    for (size_t e = 0; e < L.polarHydrogens.size(); ++e)
      if (L.polarHydrogens[e].group == static_cast<uint32_t>(g)) entries.push_back(e);
    if (entries.size() != kept.after.size()) continue;
    bool same = true;
    for (size_t k = 0; k < entries.size() && same; ++k) {
      PolarHydrogen now = L.polarHydrogens[entries[k]];
      now.group = kept.after[k].group;
      same = SameEntry(now, kept.after[k]);
    }
    if (!same) continue;
    for (size_t k = 0; k < entries.size(); ++k) {
      PolarHydrogen& h = L.polarHydrogens[entries[k]];
      const uint32_t group = h.group;
      h = kept.before[k];
      h.group = group;
    }
  }
}

}  // namespace

void KeepLoopOrigin(int layer, int start, int end) {
  gLoopRenewal = LoopRenewal{};
  gLoopOrigin.Take(layer, start, end);
}

void PlaceHydrogensAroundLoop(int layer, const HeavyAtomsBefore& origin) {
  gLoopRenewal = LoopRenewal{};
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const std::vector<PolarHydrogen> before = L.polarHydrogens;
  PlaceBuiltHydrogensNear(layer, origin.Changed());
  if (L.polarHydrogens.size() != before.size()) return;
  gLoopRenewal.layer = layer;
  std::vector<int> changed;
  for (size_t e = 0; e < before.size(); ++e)
    if (!SameEntry(before[e], L.polarHydrogens[e]) && before[e].group < static_cast<uint32_t>(L.groupCount()))
      changed.push_back(static_cast<int>(before[e].group));
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (int g : changed) {
    LoopRenewal::Group kept;
    kept.record = L.groups[g].get();
    kept.index = g;
    kept.heavy = HeavyCoordinates(*L.groups[g]);
    for (size_t e = 0; e < before.size(); ++e)
      if (before[e].group == static_cast<uint32_t>(g)) {
        kept.before.push_back(before[e]);
        kept.after.push_back(L.polarHydrogens[e]);
      }
    gLoopRenewal.groups.push_back(std::move(kept));
  }
}

std::vector<int> LoopClickGroups(int layer, int start, int end) {
  std::vector<int> groups;
  if (!IsLoadedLayer(layer)) return groups;
  const LayerRecord& L = gLayer[layer];
  for (int g = std::max(start - 1, 0); g <= end && g < L.groupCount(); ++g) groups.push_back(g);
  for (int g = std::max(start, 0); g < end && g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if ((G.flags & kGroupDisulfide) && (G.disulfidePartner < start - 1 || G.disulfidePartner > end))
      groups.push_back(G.disulfidePartner);
  }
  return groups;
}

void PutBackLoopOrigin(int layer, int start, int end) {
  // A list opened from a file, or one whose range changed since its search
  // (a residue mutated), starts from the range as it stands now. Else the
  // hydrogens the last click placed around its loop go back too.
  const bool holds = gLoopOrigin.Holds(layer, start, end);
  if (holds) GiveBackHydrogensAroundLoop(layer);
  if (!holds || !gLoopOrigin.Restore()) KeepLoopOrigin(layer, start, end);
}

void ApplyLoopListLine(int kind, std::FILE* file, int64_t lineStart, const std::string& text) {
  if (kind == 3) ApplyLoopCandidate(file, lineStart, text);
  else FetchLoopFromDb(file, lineStart, text);
}
