// Threading the model onto the template (see threading.h).
#include "analysis/threading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/analysis_hooks.h"
#include "analysis/group_edits.h"
#include "analysis/layer_alignment.h"
#include "model/alerts.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/point.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/comparison_colors.h"

namespace {

constexpr double kPark = 9e99;
constexpr int kNoBFactor = 9999;
constexpr double kBreak2 = 9.0;  // C-N junction above 3 A: the chain is broken
constexpr double kNone = std::numeric_limits<double>::infinity();

bool HasColumn(const GroupRecord& g) { return g.alignColumn != kNotAligned; }
bool IsTerminal(const GroupRecord& g) { return g.flags & (kGroupHHT | kGroupOXT); }

bool Placed(const double* p) { return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80 && std::fabs(p[2]) < 9e80; }

// Template group of each column: the first amino acid holding it (-1 none).
std::vector<int> TemplateByColumn(const LayerRecord& T) {
  std::vector<int> byColumn;
  for (int g = 0; g < T.groupCount(); ++g) {
    const GroupRecord& t = *T.groups[g];
    if (!HasColumn(t)) continue;
    if (t.alignColumn >= byColumn.size()) byColumn.resize(t.alignColumn + 1, -1);
    if (byColumn[t.alignColumn] < 0) byColumn[t.alignColumn] = g;
  }
  return byColumn;
}

int At(const std::vector<int>& byColumn, int64_t column) {
  return column >= 0 && column < static_cast<int64_t>(byColumn.size()) ? byColumn[static_cast<size_t>(column)] : -1;
}

void ParkAtom(LayerRecord& L, int g, int a) {
  double* p = L.groups[g]->atom(a);
  p[0] = p[1] = p[2] = kPark;
  if (static_cast<size_t>(g) < L.atomInfos.size() && static_cast<size_t>(a) < L.atomInfos[g].size())
    L.atomInfos[g][a].bfactor = kNoBFactor;
}

// Returns whether the atom moved.
bool CopyAtom(LayerRecord& M, int g, int a, const LayerRecord& T, int t, int b) {
  const bool moved = std::memcmp(M.groups[g]->atom(a), T.groups[t]->atom(b), 3 * sizeof(double)) != 0;
  std::memcpy(M.groups[g]->atom(a), T.groups[t]->atom(b), 3 * sizeof(double));
  if (static_cast<size_t>(g) < M.atomInfos.size() && static_cast<size_t>(a) < M.atomInfos[g].size()) {
    const bool known = static_cast<size_t>(t) < T.atomInfos.size() && static_cast<size_t>(b) < T.atomInfos[t].size();
    M.atomInfos[g][a].bfactor = known ? T.atomInfos[t][b].bfactor : 0;
  }
  return moved;
}

// Squared distance from atom a of one group to atom b of another; kNone
// when either is missing or unplaced.
double Distance2(const GroupRecord& g, int a, const GroupRecord& h, int b) {
  if (g.atomCount <= a || h.atomCount <= b) return kNone;
  const double *p = g.atom(a), *q = h.atom(b);
  if (!Placed(p) || !Placed(q)) return kNone;
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// Side chain of model group g from the first rotamer of its type on its own
// (new) backbone; parked when the library holds none or the backbone gives
// no frame.
void PlaceFirstRotamer(LayerRecord& M, int g) {
  GroupRecord& group = *M.groups[g];
  const int n = group.atomCount - 4;
  if (n <= 0) return;
  const RotamerRange range = LookupRotamerRange(group.code, group.flags);
  const Point3* points = range.count > 0 ? RotamerPoints(range, 0, n) : nullptr;
  const Point3 ca(group.atom(1)), nAtom(group.atom(0)), c(group.atom(2));
  const double normal = Length(Cross(nAtom - ca, c - ca));
  if (!points || !Placed(group.atom(0)) || !Placed(group.atom(1)) || !Placed(group.atom(2)) || !(normal > 1e-6)) {
    for (int a = 4; a < group.atomCount; ++a) ParkAtom(M, g, a);
    return;
  }
  double ax, ay, az;
  ComputeFrameAngles(ca, nAtom, c, ax, ay, az);
  for (int i = 0; i < n; ++i) {
    const Point3 p = MapFromLocalFrame(points[i], ca, ax, ay, az);
    double* out = group.atom(4 + i);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    if (static_cast<size_t>(g) < M.atomInfos.size() && static_cast<size_t>(4 + i) < M.atomInfos[g].size())
      M.atomInfos[g][4 + i].bfactor = M.atomInfos[g][1].bfactor;
  }
}

// Consecutive residues of the model linked as a load of its saved file
// links them (MarkChainBreaks): where the C of one lies within 2 A of the
// next one's N. A raw sequence starts with every residue linked; threaded
// across a break of the template, or with residues parked, it has breaks
// there, where a save leaves them too.
void LinkAsTheAtomsLie(LayerRecord& M) {
  for (int i = 1; i < M.groupCount(); ++i) {
    GroupRecord &p = *M.groups[i - 1], &g = *M.groups[i];
    if (p.chain != g.chain || !IsAminoAcidGroup(p) || !IsAminoAcidGroup(g)) continue;
    const double* c = p.atom(2);
    const double* n = g.atom(0);
    const bool linked = Placed(c) && Placed(n) && DistanceSquared(Point3(c), Point3(n)) <= 4.0;
    if (linked) {
      p.flags |= kGroupLinkedNext;
      g.flags |= kGroupLinkedPrev;
    } else {
      p.flags &= ~kGroupLinkedNext;
      g.flags &= ~kGroupLinkedPrev;
    }
  }
}

bool Usable(int templateLayer, int model) {
  return IsLoadedLayer(templateLayer) && IsLoadedLayer(model) && templateLayer != model;
}

bool IsResidue(const GroupRecord& g) { return IsAlignable(g) && g.atomCount >= 4; }

// Moves model group g to the column (its own column changes only).
void MoveTo(LayerRecord& M, int g, int64_t column) { M.groups[g]->alignColumn = static_cast<uint32_t>(column); }

}  // namespace

void CopyTemplateBackbone(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  const LayerRecord& T = gLayer[templateLayer];
  LayerRecord& M = gLayer[model];
  const std::vector<int> byColumn = TemplateByColumn(T);
  bool moved = false;
  for (int g = 0; g < M.groupCount(); ++g) {
    GroupRecord& group = *M.groups[g];
    if (!HasColumn(group) || group.atomCount < 3 || IsTerminal(group)) continue;
    const int t = At(byColumn, group.alignColumn);
    if (t < 0 || T.groups[t]->atomCount < 3 || IsTerminal(*T.groups[t])) continue;
    for (int a = 0; a < 3; ++a) moved = CopyAtom(M, g, a, T, t, a) || moved;
  }
  // The model's atoms are what a save writes: an edit like any other.
  if (moved) MarkLayerChanged(model);
}

void ParkUnalignedModelAtoms(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  const LayerRecord& T = gLayer[templateLayer];
  LayerRecord& M = gLayer[model];
  const std::vector<int> byColumn = TemplateByColumn(T);
  for (int g = 0; g < M.groupCount(); ++g) {
    const GroupRecord& group = *M.groups[g];
    if (group.flags & kGroupLocked) continue;
    const int t = HasColumn(group) ? At(byColumn, group.alignColumn) : -1;
    if (t >= 0 && IsAlignedAminoAcid(*T.groups[t]) && !IsTerminal(*T.groups[t])) continue;
    const int atoms = static_cast<int>(group.coords.size() / 3);
    for (int a = 0; a < atoms; ++a) ParkAtom(M, g, a);
  }
}

void ThreadModelOnTemplate(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  const ModelTextWatch watch(model);
  RemoveHydrogens(model, model, false);
  // The terminal groups go with the hydrogens: threading moves or parks
  // the residues they stand on and joins or breaks the chains they end. An
  // energy or Add Hydrogens gives them back where the chains now end.
  DeleteTerminalGroups(model);
  const LayerRecord& T = gLayer[templateLayer];
  LayerRecord& M = gLayer[model];
  const std::vector<int> byColumn = TemplateByColumn(T);
  for (int g = 0; g < M.groupCount(); ++g) {
    GroupRecord& group = *M.groups[g];
    if (group.flags & kGroupLocked) continue;
    const int t = HasColumn(group) ? At(byColumn, group.alignColumn) : -1;
    if (t < 0 || IsTerminal(group)) {
      group.flags &= ~kGroupShown;
      continue;
    }
    // The force field's hydrogens in its slots go with the table's: they
    // stood on atoms that now take the template's places.
    const int slots = std::min<int>(group.atomCount + std::max(group.hydrogenCount, 0),
                                    static_cast<int>(group.coords.size() / 3));
    for (int a = std::max(group.atomCount, 0); a < slots; ++a) ParkAtom(M, g, a);
    const GroupRecord& partner = *T.groups[t];
    if (std::strncmp(group.resName, partner.resName, 3) == 0) {
      const int n = std::min(group.atomCount, partner.atomCount);
      for (int a = 0; a < n; ++a) CopyAtom(M, g, a, T, t, a);
      for (int a = n; a < group.atomCount; ++a) ParkAtom(M, g, a);
    } else {
      if (group.atomCount < 4 || partner.atomCount < 4) {
        group.flags &= ~kGroupShown;
        continue;
      }
      for (int a = 0; a < 4; ++a) CopyAtom(M, g, a, T, t, a);
      if (group.code != 'G') PlaceFirstRotamer(M, g);
    }
    group.flags = (group.flags & ~kGroupShown) | (partner.flags & kGroupShown);
  }
  if (gModellingSettings && gModellingSettings->alignPlot) ComputeThreadingEnergy(model, model, 0, 1);
  if (gModellingSettings && gModellingSettings->autoThreadingColor) {
    ColorByThreadingEnergy(model, model, true);
    gRedrawFlags |= kRedrawPanelRows;
  }
  ParkUnalignedModelAtoms(templateLayer, model);
  // The model is edited like any other layer: closing asks, the tables
  // built from its atoms are built again, and its chain and cysteines are
  // joined where its atoms now lie, its cysteines copied onto the
  // template's bridges paired as those are. Threaded again as it was (the
  // alignment unchanged), it is no edit: only the tables are built again.
  LinkAsTheAtomsLie(M);
  FindDisulfides(model);
  if (watch.Changed()) MarkLayerChanged(model);
  else CountModelEdit(model);
  gRedrawFlags |= kRedrawDisplay | kRedrawAlign;
}

void RefineGapsByBackboneDistance(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  CopyTemplateBackbone(templateLayer, model);
  const LayerRecord& T = gLayer[templateLayer];
  LayerRecord& M = gLayer[model];
  const std::vector<int> byColumn = TemplateByColumn(T);
  // Each move shortens one break; the cap only guards against a template
  // whose distances would let two moves undo each other.
  int64_t moves = 0;
  const int64_t maxMoves = 4 * static_cast<int64_t>(M.groupCount()) + 16;
  for (int i = 4; i < M.groupCount() - 4 && moves < maxMoves;) {
    const GroupRecord &a = *M.groups[i - 1], &b = *M.groups[i];
    if (!IsResidue(a) || !IsResidue(b) || !HasColumn(a) || !HasColumn(b) || a.chain != b.chain) {
      ++i;
      continue;
    }
    const int64_t ca = a.alignColumn, cb = b.alignColumn;
    const double d0 = Distance2(a, 2, b, 0);
    if (cb - ca == 1 || !(d0 > kBreak2)) {
      ++i;
      continue;
    }
    const int bAfter = At(byColumn, ca + 1), bEnd = At(byColumn, cb + 1);
    const int aStart = At(byColumn, ca - 1), aBefore = At(byColumn, cb - 1);
    const double dB = bAfter >= 0 && bEnd >= 0 ? Distance2(*T.groups[bAfter], 2, *T.groups[bEnd], 0) : kNone;
    const double dA = aStart >= 0 && aBefore >= 0 ? Distance2(*T.groups[aStart], 2, *T.groups[aBefore], 0) : kNone;
    if (dA < dB) {
      if (dA < d0) {
        MoveTo(M, i - 1, cb - 1);
        CopyTemplateBackbone(templateLayer, model);
        ++moves;
        i = std::max(4, i - 2);
        continue;
      }
    } else if (dB < d0) {
      MoveTo(M, i, ca + 1);
      CopyTemplateBackbone(templateLayer, model);
      ++moves;
      continue;
    }
    ++i;
  }
}

void JoinIsolatedResidues(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  const LayerRecord& T = gLayer[templateLayer];
  LayerRecord& M = gLayer[model];
  const std::vector<int> byColumn = TemplateByColumn(T);
  for (int k = 1; k <= 3; ++k) {
    for (int i = 4; i < M.groupCount() - 4; ++i) {
      const int s = k == 3 ? i - 1 : i;
      const int e = s + k - 1;
      const GroupRecord &before = *M.groups[s - 1], &after = *M.groups[e + 1];
      bool ok = HasColumn(before) && HasColumn(after) && IsAlignable(before) && IsAlignable(after);
      for (int g = s; ok && g <= e; ++g) {
        const GroupRecord& r = *M.groups[g];
        ok = IsAlignable(r) && HasColumn(r) && r.chain == before.chain && (g == s || r.alignColumn == M.groups[g - 1]->alignColumn + 1);
      }
      if (!ok || after.chain != before.chain) continue;
      const int64_t cb = before.alignColumn, ca = after.alignColumn;
      const int64_t first = M.groups[s]->alignColumn, last = M.groups[e]->alignColumn;
      if (first - cb == 1 || ca - last == 1 || first <= cb || ca <= last) continue;
      const int tR = At(byColumn, ca - 1), tL = At(byColumn, cb + 1);
      bool left = false;
      if (tL >= 0 && tR < 0) {
        left = true;
      } else if (tL < 0 && tR >= 0) {
        left = false;
      } else if (tL >= 0 && tR >= 0) {
        const double dR = tL > 0 ? Distance2(*T.groups[tL - 1], 2, *T.groups[tR], 0) : kNone;
        const double dL = tR + 1 < T.groupCount() ? Distance2(*T.groups[tL], 2, *T.groups[tR + 1], 0) : kNone;
        left = dL < dR;
      } else {
        continue;
      }
      const int64_t start = left ? cb + 1 : ca - k;
      for (int g = s; g <= e; ++g) MoveTo(M, g, start + (g - s));
    }
  }
}

void ThreadAfterSequenceFit(int templateLayer, int model) {
  if (!Usable(templateLayer, model)) return;
  JoinIsolatedResidues(templateLayer, model);
  RefineGapsByBackboneDistance(templateLayer, model);
  if (gModellingSettings && gModellingSettings->autoUpdateThreading) ThreadModelOnTemplate(templateLayer, model);
}

void UpdateThreadingNow() {
  const int raw = RawSequenceLayer();
  if (raw < 0) {
    ShowAlert("Sorry, you need to load a raw sequence first");
    return;
  }
  if (raw == gReferenceLayer) return;
  ThreadModelOnTemplate(gReferenceLayer, raw);
}
