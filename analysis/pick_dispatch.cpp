// The hit test and the routing of a pick to the running tool (see
// pick_dispatch.h).
#include "analysis/pick_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/analysis_hooks.h"
#include "analysis/bond_tools.h"
#include "analysis/group_edits.h"
#include "analysis/measure_tools.h"
#include "analysis/neighbor_tools.h"
#include "analysis/terminal_groups.h"
#include "analysis/three_pair_fit.h"
#include "build/add_residue.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "view/window_projection.h"

namespace {

// The box includes both edges, so a click at x = 100 accepts projections from 97 to 103, seven
// pixels in all.
constexpr int kHitBox = 3;  // pixels either side of the click

// A single coordinate at or beyond the limit is enough to count the atom as having no position.
// Callers test this before they use the point for slab depth or projection.
bool HasPosition(const double* p) {
  return std::fabs(p[0]) < kNoPositionLimit && std::fabs(p[1]) < kNoPositionLimit &&
         std::fabs(p[2]) < kNoPositionLimit;
}

// Depth is the point's z after mapping into the view frame, so the result changes as the view
// turns. Both slab limits count as inside.
bool WithinSlab(const double* p) {
  const double depth = MapPointToFrame(p[0], p[1], p[2], *gViewFramePtr).z;
  return depth >= gSlabNear && depth <= gSlabFar;
}

// A point that cannot be projected counts as a miss; px and py are not used then.
bool UnderClick(const double* p, int x, int y) {
  int px = 0, py = 0;
  if (!ProjectPointToWindowWide(p, px, py)) return false;
  return std::abs(px - x) <= kHitBox && std::abs(py - y) <= kHitBox;
}

enum class GroupClass { kAmino, kNucleotide, kHet };

// The HET code is tested first because the comparison with 'Y' would otherwise put it in one of
// the polymer classes. Codes up to 'Y' are amino acids, and higher ones, such as lowercase
// letters, are nucleotides.
GroupClass ClassOf(const GroupRecord& g) {
  if (g.code == kHetCode) return GroupClass::kHet;
  return g.code <= 'Y' ? GroupClass::kAmino : GroupClass::kNucleotide;
}

// Runs only on a hit, so a miss leaves the caller's record as it was.
void Fill(PickRecord& record, int layer, const double* p, int group, uint32_t atom) {
  record.layer = layer;
  for (int k = 0; k < 3; ++k) record.point[k] = p[k];
  record.group = static_cast<uint32_t>(group);
  record.atom = atom;
}

// The first shown atom of the layer under the click; true with the record.
bool HitAtomInLayer(int layer, PickRecord& record, int x, int y) {
  const LayerRecord& L = gLayer[layer];
  if (!(L.flags & kLayerVisible)) return false;
  for (int gi = 0; gi < L.groupCount(); ++gi) {
    const GroupRecord& g = *L.groups[gi];
    const bool shown = g.flags & kGroupShown;
    const bool sideChain = g.flags & kGroupSideChainShown;
    if (!shown && !(gDrawSideAlone && sideChain)) continue;
    const GroupClass kind = ClassOf(g);
    // The smaller count keeps every read inside coords: with atomCount 12 but 30 stored values,
    // only atoms 0 to 9 are tested.
    const int n = std::min(g.atomCount, static_cast<int>(g.coords.size() / 3));
    // The slab is tested on one reference atom per polymer group; a group
    // without it (or a HET group) is tested atom by atom.
    bool slabPerAtom = false;
    if (gSlabOn) {
      // The reference index must be below n. A nucleotide with 10 atoms has no atom 10 and falls
      // back to the test per atom.
      const int reference = kind == GroupClass::kAmino ? 1 : kind == GroupClass::kNucleotide ? 10 : -1;
      if (reference >= 0 && reference < n && HasPosition(g.atom(reference))) {
        // One atom decides for the whole group: if it lies outside the slab, none of the group's
        // atoms can be hit, even those inside.
        if (!WithinSlab(g.atom(reference))) continue;
      } else {
        slabPerAtom = true;
      }
    }
    int count = n;
    bool skipMainChain = false;
    if (sideChain) {
      skipMainChain = kind == GroupClass::kAmino && gDrawSideAlone && !shown;
    } else if (kind == GroupClass::kAmino) {
      count = std::min(n, 4);
    } else if (kind == GroupClass::kNucleotide) {
      count = std::min(n, 11);
    }
    for (int a = 0; a < count; ++a) {
      // With the side chain drawn alone, atom 1 stays pickable while 0, 2 and 3 do not; a group of
      // six atoms tests 1, 4 and 5.
      if (skipMainChain && (a == 0 || a == 2 || a == 3)) continue;
      const double* p = g.atom(a);
      if (!HasPosition(p)) continue;
      if (slabPerAtom && !WithinSlab(p)) continue;
      // The first match in group and atom order wins, not the one nearest to the click or the
      // viewer.
      if (UnderClick(p, x, y)) {
        Fill(record, layer, p, gi, static_cast<uint32_t>(a));
        return true;
      }
    }
  }
  return false;
}

bool HitHydrogenInLayer(int layer, PickRecord& record, int x, int y) {
  const LayerRecord& L = gLayer[layer];
  if ((L.flags & (kLayerVisible | kLayerShowHydrogens)) != (kLayerVisible | kLayerShowHydrogens)) return false;
  for (const PolarHydrogen& h : L.polarHydrogens) {
    // This check must come before the next line, which uses h.group as an index into the groups.
    if (h.group >= static_cast<uint32_t>(L.groupCount())) continue;
    if (!(L.groups[h.group]->flags & kGroupShown)) continue;
    if (!HasPosition(h.coords)) continue;
    if (UnderClick(h.coords, x, y)) {
      Fill(record, layer, h.coords, static_cast<int>(h.group), kPolarHydrogenAtom);
      return true;
    }
  }
  return false;
}

// Layers in hit-test order: the current one, then the others in order.
template <typename Test>
bool InLayerOrder(Test&& test) {
  // The current layer is checked for being loaded before the test indexes it; the loop then leaves
  // it out so that it is not tested twice.
  if (IsLoadedLayer(gCurrentLayer) && test(gCurrentLayer)) return true;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (l != gCurrentLayer && test(l)) return true;
  return false;
}

}  // namespace

int HitTestAtoms(PickRecord& record, int x, int y) {
  // The atom pass covers all layers before any hydrogen is tried, so an atom in another layer wins
  // over a hydrogen in the current one.
  if (InLayerOrder([&](int l) { return HitAtomInLayer(l, record, x, y); })) return 0;
  if (InLayerOrder([&](int l) { return HitHydrogenInLayer(l, record, x, y); })) return 0;
  SysBeep(1);
  return 1;
}

void DispatchPick(int phase, int x, int y, int shift, int control, int option) {
  // The range check also rejects the idle step 999, which would index past the end of gPicks.
  if (phase != 1 || gPickStep < 0 || gPickStep >= kPickCount) return;
  gPickModifiers = static_cast<uint16_t>((shift ? shiftKey : 0) | (control ? controlKey : 0) |
                                         (option ? optionKey : 0));
  // A miss returns with the step unchanged, so the next click tries the same pick again.
  if (HitTestAtoms(gPicks[gPickStep], x, y) != 0) return;
  switch (gPickTool) {
    case kPickDistance: PickDistance(); break;
    case kPickAngle: PickAngle(); break;
    case kPickDihedral:
      if (gPickVariant) PickDihedral();
      else PickShowPhiPsi();
      break;
    case kPickLabel: PickLabelAtom(); break;
    case kPickNeighbors: PickNeighborsOfAtom(); break;
    case kPickViewCenter: {
      // Copied before the call, so the layer and group used below stay those of this click
      // whatever the tool does to gPicks.
      const PickRecord pick = gPicks[0];
      if (PickViewCenter() == 0) {
        // Hooks may be unset, so each is tested before it is called.
        if (gAnalysisHooks.ScrollControlPanelToGroup)
          gAnalysisHooks.ScrollControlPanelToGroup(static_cast<int>(pick.group));
        if (gAnalysisHooks.ScrollAlignToGroup)
          gAnalysisHooks.ScrollAlignToGroup(pick.layer, static_cast<int>(pick.group));
        gPendingCurrentLayer = pick.layer;
        gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
      }
      break;
    }
    case kPickThreePairs: PickSuperposeThreeAtoms(); break;
    case kPickMutate:
      PickMutateGroup(1, -1);
      break;
    case kPickTorsion: PickTorsion(); break;
    case kPickAddBond: PickAddBond(); break;
    case kPickRemoveBond: PickRemoveBond(); break;
    case kPickAddHBond: PickAddHBond(); break;
    case kPickRemoveHBond: PickRemoveHBond(); break;
    case kPickAddWater: PickAddWater(); break;
    case kPickAddResidue: PickAddResidue(); break;
    case kPickSameColor: PickSameColorGroups(gPickVariant != 0, gPickAllLayers != 0); break;
    case kPickSelect: PickSelectGroups(gPickVariant != 0); break;
    case kPickBreakBackbone: PickBreakBackbone(); break;
    case kPickLoopAnchors:
      // The pick step runs first in the condition; results open only if it returns 0, loops were
      // found and the hook is set.
      if (PickLoopAnchors(gPickVariant != 0) == 0 && gLoopsFound > 0 && gAnalysisHooks.OpenLoopResults)
        gAnalysisHooks.OpenLoopResults();
      break;
    case kPickLigate: PickLigateBackbone(); break;
    default: break;
  }
}
