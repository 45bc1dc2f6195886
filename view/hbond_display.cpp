// H-bonds and accessible-surface dots through the scene primitives (see
// view/hbond_display.h). The dot builder keeps its grid, mark table and
// candidate lists from call to call, so a frame allocates nothing once they
// have grown.
#include "view/hbond_display.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "view/displayed_atoms.h"
#include "view/gl_primitives.h"
#include "view/scene_primitives.h"
#include "view/window_projection.h"

namespace {

// Emits a layer's H-bonds and the dots of its accessible surface. Both entry points steer the
// scene primitives through globals such as the current colour, the element and the dash switch, so
// these must be set before each emit call. For dots, GatherLayerAtoms first copies the layer's
// atoms into gAtoms and its grid; then each group marks its neighbour groups, each of its atoms
// collects the spheres that may cover it, and only dots outside all of those are emitted. gAtoms
// is shared, so two dot passes must not overlap.
constexpr double kProbe = 1.4;
constexpr double kNeighbourDistance = 6.6;

// Returns null unless the index is below the atom count and the coordinates reach that far: atom 4
// needs 15 values. The first test also keeps the multiplication from overflowing.
const double* AtomPoint(const GroupRecord& g, uint32_t atom) {
  if (atom >= static_cast<uint32_t>(g.atomCount) || 3u * (atom + 1) > g.coords.size()) return nullptr;
  return g.atom(static_cast<int>(atom));
}

// The group's flags allow its end of an H-bond: sideAtom tells whether the
// end is a side-chain atom (index above 3).
bool FirstEndShown(const GroupRecord& g, bool sideAtom) {
  // When side chains may be drawn alone, either flag is enough here, whichever atom is meant.
  if (gDrawSideAlone) return (g.flags & (kGroupShown | kGroupSideChainShown)) != 0;
  if (!(g.flags & kGroupShown)) return false;
  if (g.code <= 'Y' && g.code != kHetCode && sideAtom) return (g.flags & kGroupSideChainShown) != 0;
  return true;
}

// Stricter than FirstEndShown: a side atom needs the side-chain flag whatever the group's code,
// and a main atom needs the group itself shown. The two tests are not interchangeable.
bool SecondEndShown(const GroupRecord& g, bool sideAtom) {
  const bool shown = (g.flags & kGroupShown) != 0;
  const bool sideShown = (g.flags & kGroupSideChainShown) != 0;
  if (!gDrawSideAlone && !shown) return false;
  if (gDrawSideAlone && !shown && !sideShown) return false;
  if (sideAtom) return sideShown;
  return !gDrawSideAlone || shown;
}

// The sizes are checked before entries 12 and 13 are read, so a short colour table falls through
// to entry 10.
void SetHBondGlColor(int32_t color) {
  const int entry = (gColorIndices.size() > 12 && color == gColorIndices[12])   ? 8
                    : (gColorIndices.size() > 13 && color == gColorIndices[13]) ? 9
                                                                                  : 10;
  std::memcpy(gGlBondColor, gGlElementColors[entry], sizeof gGlBondColor);
}

// The atoms of a layer on a grid, with where each came from.
struct LayerAtoms {
  SpatialGrid grid;
  // Flat x, y, z triples: point p starts at 3 * p, while group, atom and expanded are indexed by p
  // itself.
  std::vector<double> points;
  std::vector<uint32_t> group, atom;
  std::vector<float> expanded;      // van der Waals radius + probe
  std::vector<uint32_t> firstPoint; // per group: its first point
  // Stamps let each group start with fresh marks without clearing the table.
  std::vector<uint32_t> mark;       // per group: the stamp of the group that marked it
  std::vector<uint32_t> candidates;
  float largestExpanded = 0;
};

LayerAtoms gAtoms;

void GatherLayerAtoms(const LayerRecord& record) {
  LayerAtoms& a = gAtoms;
  a.points.clear();
  a.group.clear();
  a.atom.clear();
  a.expanded.clear();
  a.firstPoint.clear();
  a.largestExpanded = 0;
  const auto& infos = record.atomInfos;
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    // Pushed before the null check, so a missing group gets an empty range and indices stay in
    // step. Groups of 3, none and 2 atoms give 0, 3, 3 and, with the closing entry, 5.
    a.firstPoint.push_back(static_cast<uint32_t>(a.group.size()));
    const GroupRecord* g = record.groups[gi].get();
    if (!g) continue;
    for (int k = 0; k < g->atomCount && 3u * (k + 1) <= g->coords.size(); ++k) {
      const double* p = g->atom(k);
      // An atom without an info record counts as element 0.
      const int element = gi < infos.size() && static_cast<size_t>(k) < infos[gi].size() ? infos[gi][k].element : 0;
      const float r = ElementVdwRadius(element) + static_cast<float>(kProbe);
      a.points.insert(a.points.end(), p, p + 3);
      a.group.push_back(static_cast<uint32_t>(gi));
      a.atom.push_back(static_cast<uint32_t>(k));
      a.expanded.push_back(r);
      a.largestExpanded = std::max(a.largestExpanded, r);
    }
  }
  // The closing entry lets the last group's range be read as firstPoint[gi] to firstPoint[gi + 1].
  a.firstPoint.push_back(static_cast<uint32_t>(a.group.size()));
  // Zero means unmarked; the stamps in use start at 1.
  a.mark.assign(record.groups.size(), 0);
  BuildSpatialGrid(a.grid, a.points.data(), static_cast<uint32_t>(a.group.size()), kNeighbourDistance);
}

// One representative atom decides for the whole group. HET groups pass here and are left to
// TestsAtomsInSlab, which must cover the same groups this function cannot decide.
bool SlabSkipsGroup(const GroupRecord& g) {
  if (!gSlabOn || g.code == kHetCode || g.atomCount <= 0) return false;
  if (IsNucleotideGroup(g)) return OutsideSlab(g.atom(10));
  if (g.code <= 'Y') return OutsideSlab(g.atom(GroupAnchorAtom(g)));
  return false;  // other groups are tested atom by atom
}

bool TestsAtomsInSlab(const GroupRecord& g) {
  return gSlabOn && (g.code == kHetCode || (g.code > 'Y' && !IsNucleotideGroup(g)));
}

// A point that cannot be projected counts as outside; the window's edges count as inside.
bool InsideWindow(const double p[3]) {
  int x = 0, y = 0;
  if (!ProjectPointToWindowWide(p, x, y)) return false;
  return x >= 0 && x <= gDisplayWidth && y >= 0 && y <= gDisplayHeight;
}

}  // namespace

float ElementVdwRadius(int element) {
  return element >= 0 && element < kElementCount ? ElementTable[element].radius : ElementTable[0].radius;
}

int32_t ElementColorIndex(int element) {
  return element >= 0 && element < kElementCount ? ElementTable[element].colorIndex : ElementTable[0].colorIndex;
}

int DotStepDegrees(int density) {
  // Entry 0 only fills the unused place. Density 1 gives 60 degrees and 12 gives 3; values outside
  // that range get 36, the same as density 3.
  static constexpr int kSteps[13] = {36, 60, 40, 36, 30, 24, 20, 18, 15, 12, 9, 6, 3};
  return density >= 1 && density <= 12 ? kSteps[density] : 36;
}

void EmitHBonds(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& record = gLayer[layer];
  const size_t groupCount = record.groups.size();
  // Stays set for the whole loop; a rejected bond leaves by continue, so the reset after the loop
  // is reached.
  gDashedBonds = 1;
  gColorByElement = 0;
  for (const HBondRecord& r : record.hbonds) {
    if (!r.visible || r.group1 >= groupCount || r.group2 >= groupCount) continue;
    GroupRecord* g1 = record.groups[r.group1].get();
    GroupRecord* g2 = record.groups[r.group2].get();
    if (!g1 || !g2) continue;
    const PolarHydrogen* hydrogen = nullptr;
    uint32_t firstAtom = r.atom1;
    // Here atom1 indexes the polar hydrogens, not the group's atoms; the atom used for the
    // visibility test comes from the hydrogen's record.
    if (r.viaHydrogen) {
      if (r.atom1 >= record.polarHydrogens.size()) continue;
      hydrogen = &record.polarHydrogens[r.atom1];
      if (hydrogen->group != r.group1) continue;
      firstAtom = hydrogen->atom;
    }
    const double* end1 = AtomPoint(*g1, firstAtom);
    const double* end2 = AtomPoint(*g2, r.atom2);
    if (!end1 || !end2) continue;
    // Only the drawn end moves to the hydrogen; firstAtom still decides whether it is shown.
    if (hydrogen && (record.flags & kLayerShowHydrogens)) end1 = hydrogen->coords;
    // Must precede the visibility tests, which ask for this flag on atoms above index 3. The
    // change stays on the group after the call.
    if (g1->code == kHetCode) g1->flags |= kGroupSideChainShown;
    if (g2->code == kHetCode) g2->flags |= kGroupSideChainShown;
    if (!FirstEndShown(*g1, firstAtom > 3) || !SecondEndShown(*g2, r.atom2 > 3)) continue;
    if (gSlabOn && (OutsideSlab(end1) || OutsideSlab(end2))) continue;
    gCurrentColorIndex = r.color;
    if (gOutputTarget == kTargetOpenGL) SetHBondGlColor(r.color);
    if (gOutputTarget == kTargetPovRay && gDottedHBonds) {
      double step[3], s[3];
      for (int k = 0; k < 3; ++k) {
        // Thirteen equal parts make seven dashes and six gaps, starting at end2: dash 0 covers
        // part 0 to 1, dash 1 part 2 to 3, dash 6 part 12 to 13.
        step[k] = (end1[k] - end2[k]) / 13.0;
        s[k] = end2[k];
      }
      for (int dash = 0; dash < 7; ++dash) {
        double e[3];
        // The last dash takes end1 itself, so rounding cannot leave it short.
        for (int k = 0; k < 3; ++k) e[k] = dash == 6 ? end1[k] : s[k] + step[k];
        EmitCylinder(s, e);
        for (int k = 0; k < 3; ++k) s[k] = end2[k] + step[k] * (2 * dash + 2);
      }
    } else {
      EmitCylinder(end1, end2);
    }
    if (record.flags & kLayerShowHBondDistances) {
      // The label sits midway between the drawn ends, but its number is the stored distance, which
      // is not recomputed when the hydrogen is used.
      const double mid[3] = {(end1[0] + end2[0]) / 2, (end1[1] + end2[1]) / 2, (end1[2] + end2[2]) / 2};
      EmitDistanceLabel(mid, r.distance);
    }
  }
  gDashedBonds = 0;
}

int EmitDotSurface(int layer, bool inWindowOnly) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  LayerRecord& record = gLayer[layer];
  gDrawGroups = &record.groups;
  gDrawAtomInfos = &record.atomInfos;
  bool any = false;
  // Looks for a flagged group first, so a layer without dots does not pay for building the grid.
  for (const auto& g : record.groups)
    if (g && (g->flags & kGroupAccessDots)) any = true;
  if (!any) return 0;
  GatherLayerAtoms(record);
  LayerAtoms& a = gAtoms;
  const double s = DotStepDegrees(gSurfaceDotDensity) * 3.141592653589793 / 180.0;
  const uint8_t savedByElement = gColorByElement;
  gColorByElement = 1;
  uint32_t stamp = 0;
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    const GroupRecord* g = record.groups[gi].get();
    if (!g || !(g->flags & kGroupAccessDots) || SlabSkipsGroup(*g)) continue;
    const uint32_t first = a.firstPoint[gi], last = a.firstPoint[gi + 1];
    if (first == last) continue;
    // Neighbours: every group with an atom within 6.6 A of an atom of g.
    ++stamp;
    a.mark[gi] = stamp;
    for (uint32_t p = first; p < last; ++p) {
      // One close atom marks its whole group, so that group's farther atoms may also bury dots.
      VisitPointsWithin(a.grid, &a.points[3 * p], kNeighbourDistance,
                        [&](uint32_t q, double) { a.mark[a.group[q]] = stamp; });
    }
    const bool perAtomSlab = TestsAtomsInSlab(*g);
    // First side-chain index: 4 for amino acids, 11 for nucleotides, 0 for others, whose atoms
    // then all take the side-chain colour.
    const uint32_t sideChainStart = IsAminoAcidGroup(*g) ? 4u : IsNucleotideGroup(*g) ? 11u : 0u;
    for (uint32_t p = first; p < last; ++p) {
      const double* centre = &a.points[3 * p];
      if (!AtomHasPosition(centre)) continue;
      if (perAtomSlab && OutsideSlab(centre)) continue;
      // Judged by the atom's centre, so an atom centred outside the window loses all its dots,
      // even those that would fall inside.
      if (inWindowOnly && !InsideWindow(centre)) continue;
      const double r = a.expanded[p];
      // Atoms of marked groups whose enlarged sphere reaches this one's.
      a.candidates.clear();
      // The widest sphere of the layer sets the search radius, so no possible burier is missed;
      // the exact reach of each pair is tested inside. The small tolerance keeps spheres that just
      // touch.
      VisitPointsWithin(a.grid, centre, r + a.largestExpanded, [&](uint32_t q, double d2) {
        const double reach = r + a.expanded[q];
        if (q != p && a.mark[a.group[q]] == stamp && d2 < (reach + 1e-6) * (reach + 1e-6)) a.candidates.push_back(q);
      });
      const size_t infoGroup = gi;
      const int element = infoGroup < record.atomInfos.size() && a.atom[p] < record.atomInfos[infoGroup].size()
                              ? record.atomInfos[infoGroup][a.atom[p]].element
                              : 0;
      gCurrentElement = element;
      // The dots take the group's backbone colour, its side-chain colour from
      // the first side-chain atom on (a HET group is all side chain, as it is
      // drawn); a colour that is the background's means by element.
      const int32_t groupColor = a.atom[p] >= sideChainStart ? g->sideChainColor : g->backboneColor;
      gColorByElement = groupColor == gBackgroundIndex;
      gCurrentColorIndex = gColorByElement ? ElementColorIndex(element) : groupColor;
      size_t lastBurier = 0;
      ForEachSphereDot(centre, r, s, false, [&](const double dot[3]) {
        const size_t n = a.candidates.size();
        for (size_t k = 0; k < n; ++k) {
          // Starts with the atom that buried an earlier dot, as nearby dots are often covered by
          // the same one. The wrap still tries each candidate once, and with no candidates the
          // loop body, and so the modulo, is not reached.
          const size_t i = (lastBurier + k) % n;
          const uint32_t q = a.candidates[i];
          const double dx = dot[0] - a.points[3 * q], dy = dot[1] - a.points[3 * q + 1],
                       dz = dot[2] - a.points[3 * q + 2];
          // Strictly less, so a dot exactly on another sphere's surface is kept.
          if (dx * dx + dy * dy + dz * dz < static_cast<double>(a.expanded[q]) * a.expanded[q]) {
            lastBurier = i;
            // Leaves only the lambda: this dot is dropped and the next one follows.
            return;
          }
        }
        // Needed even for groups that passed as a whole, since single dots can still lie outside
        // the slab.
        if (gSlabOn && OutsideSlab(dot)) return;
        EmitDot(dot);
      });
    }
  }
  // Undoes the per-atom changes, so later drawing finds the colour mode it had before.
  gColorByElement = savedByElement;
  return 0;
}
