// Bonds and H-bonds added and removed by picking (see bond_tools.h).
#include "analysis/bond_tools.h"

#include <new>
#include <string>

#include "analysis/pick_state.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

// Turns a layer and group index into a pointer, or null when the layer is not loaded or the index
// is out of range. The layer still owns the group, so callers only borrow the pointer.
GroupRecord* GroupOf(int layer, int group) {
  if (!IsLoadedLayer(layer)) return nullptr;
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return nullptr;
  return L.groups[group].get();
}

// Looks in one direction only: a match needs g's own atom first and the partner's group and atom
// after it. To find the bond as the partner lists it, a caller has to ask again with the two ends
// swapped.
bool Lists(const GroupRecord& g, int atom, int partnerGroup, int partnerAtom) {
  for (const GroupBond& b : g.bonds)
    if (b.atom == static_cast<uint32_t>(atom) && b.partnerGroup == static_cast<uint32_t>(partnerGroup) &&
        b.partnerAtom == static_cast<uint32_t>(partnerAtom))
      return true;
  return false;
}

// Drops the first match at or after from and stops there, so a second identical entry would stay.
// The return value tells the caller whether this side listed the bond at all.
bool Erase(GroupRecord& g, int atom, int partnerGroup, int partnerAtom, size_t from) {
  for (size_t i = from; i < g.bonds.size(); ++i) {
    const GroupBond& b = g.bonds[i];
    if (b.atom == static_cast<uint32_t>(atom) && b.partnerGroup == static_cast<uint32_t>(partnerGroup) &&
        b.partnerAtom == static_cast<uint32_t>(partnerAtom)) {
      g.bonds.erase(g.bonds.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing keeps the vector's capacity; swapping with an empty vector gives the storage back
      // once the last bond is gone.
      if (g.bonds.empty()) std::vector<GroupBond>().swap(g.bonds);
      return true;
    }
  }
  return false;
}

// Refuses a pick: beep, a reason in the status text, the step stays.
void Refuse(const char* reason) {
  SysBeep(1);
  SetResultText(reason);
  DrawPromptLine();
}

// The first pick of the bond tools: an atom of a HET group with bonds.
bool FirstBondPickOk(bool refuseHydrogen) {
  const PickRecord& p = gPicks[0];
  const GroupRecord* g = GroupOf(p.layer, static_cast<int>(p.group));
  // The group is tested for null first, because a pick may name a layer or group that GroupOf does
  // not find.
  if (!g || g->code != kHetCode) {
    Refuse("Atom does not belong to HET group");
    return false;
  }
  if (g->bonds.empty()) {
    Refuse("HET group has no connections");
    return false;
  }
  if (refuseHydrogen && p.atom == kPolarHydrogenAtom) {
    Refuse("Adding a bond from an Hydrogen is not yet implemented");
    return false;
  }
  return true;
}

HBondPick ToHBondPick(const PickRecord& p) {
  HBondPick h;
  h.layer = p.layer;
  h.group = p.group;
  h.atom = p.atom;
  for (int k = 0; k < 3; ++k) h.point[k] = p.point[k];
  return h;
}

// Moves the running tool to step 1, so that its next call handles gPicks[1].
void AskSecondAtom() { AdvancePick(1, "Pick 2nd atom"); }

// The second pick of the bond tools must lie in the first one's layer.
bool SameLayerAsFirst() {
  // On a mismatch the step is left at 1, so the user can pick another second atom without starting
  // over.
  if (gPicks[1].layer == gPicks[0].layer) return true;
  Refuse("Atom does not belong to same layer");
  return false;
}

}  // namespace

int AddBondRecord(int layer, int group1, int atom1, int group2, int atom2) {
  GroupRecord* a = GroupOf(layer, group1);
  GroupRecord* b = GroupOf(layer, group2);
  if (!a || !b) return 1;
  // Both directions are tested because a bond may stand in the partner's list alone. With atom 3
  // of group 12 bonded to atom 1 of group 40, either (3, 40, 1) in group 12 or (1, 12, 3) in group
  // 40 counts as present, and the layer is then not marked changed.
  if (Lists(*a, atom1, group2, atom2) || Lists(*b, atom2, group1, atom1)) return 0;
  GroupBond bond;
  bond.atom = static_cast<uint32_t>(atom1);
  bond.partnerAtom = static_cast<uint32_t>(atom2);
  bond.partnerGroup = static_cast<uint32_t>(group2);
  try {
    // The entry goes into group1's list alone. If the list cannot grow, push_back leaves it as it
    // was and the layer gets no change mark.
    a->bonds.push_back(bond);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  MarkLayerChanged(layer);
  return 0;
}

int RemoveBondRecord(int layer, int group1, int atom1, int group2, int atom2, int first) {
  GroupRecord* a = GroupOf(layer, group1);
  GroupRecord* b = GroupOf(layer, group2);
  if (!a || !b) return 1;
  // The start index applies to group1's list only, and a negative one counts as 0. Both erasures
  // run before the results are looked at, so a bond listed on both sides leaves neither half
  // behind.
  const bool forward = Erase(*a, atom1, group2, atom2, first > 0 ? static_cast<size_t>(first) : 0);
  const bool reverse = Erase(*b, atom2, group1, atom1, 0);
  gRedrawFlags |= kRedrawDisplay;
  if (!forward && !reverse) return 1;
  MarkLayerChanged(layer);
  return 0;
}

// Called once to start the tool and again after each pick, with gPickStep choosing the branch. A
// refused pick leaves the step alone, so the same branch runs again for the next pick.
int PickAddBond() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickAddBond, "Pick one atom (or hit 'esc')");
      return 0;
    case 0:
      if (FirstBondPickOk(true)) AskSecondAtom();
      return 0;
    case 1: {
      const PickRecord &p = gPicks[0], &q = gPicks[1];
      if (!SameLayerAsFirst()) return 0;
      if (q.atom == kPolarHydrogenAtom) {
        Refuse("Adding a bond to an Hydrogen is not yet implemented");
        return 0;
      }
      // The layers are known to be equal here, so group and atom are enough to recognize the same
      // atom picked twice. The tool stays at the second pick.
      if (q.group == p.group && q.atom == p.atom) {
        SysBeep(1);
        return 0;
      }
      // Only the first atom had to belong to a HET group; the second may be in any group of the
      // layer. The bond is listed under the first one's group.
      AddBondRecord(p.layer, static_cast<int>(p.group), static_cast<int>(p.atom), static_cast<int>(q.group),
                    static_cast<int>(q.atom));
      gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine | kRedrawDisplay;
      EndPickTool();
      return 0;
    }
    default: return 0;
  }
}

int PickRemoveBond() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickRemoveBond, "Pick one atom (or hit 'esc')");
      return 0;
    case 0:
      // Passing false lets a polar hydrogen through as the first atom, which the adding tool
      // refuses.
      if (FirstBondPickOk(false)) AskSecondAtom();
      return 0;
    case 1: {
      const PickRecord &p = gPicks[0], &q = gPicks[1];
      if (!SameLayerAsFirst()) return 0;
      // Starts from entry 0 and clears both lists, so a bond that only the second atom's group
      // lists is removed as well.
      RemoveBondRecord(p.layer, static_cast<int>(p.group), static_cast<int>(p.atom), static_cast<int>(q.group),
                       static_cast<int>(q.atom), 0);
      EndPickTool();
      return 0;
    }
    default: return 0;
  }
}

int PickAddHBond() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickAddHBond, "Pick one atom (or hit 'esc')");
      return 0;
    case 0:
      // H-bonds are not tied to HET groups, so the first pick is taken without a check.
      AskSecondAtom();
      return 0;
    case 1:
      if (!SameLayerAsFirst()) return 0;
      AddHBondBetweenPicks(ToHBondPick(gPicks[0]), ToHBondPick(gPicks[1]));
      gRedrawFlags |= kRedrawDisplay;
      EndPickTool();
      return 0;
    default: return 0;
  }
}

int PickRemoveHBond() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickRemoveHBond, "Pick one atom (or hit 'esc')");
      return 0;
    case 0:
      AskSecondAtom();
      return 0;
    case 1:
      // A second atom in another layer beeps and still ends the tool, without the status text and
      // the repeated pick that SameLayerAsFirst gives.
      if (gPicks[1].layer != gPicks[0].layer) SysBeep(1);
      else RemoveHBondBetweenPicks(ToHBondPick(gPicks[0]), ToHBondPick(gPicks[1]));
      gRedrawFlags |= kRedrawDisplay;
      EndPickTool();
      return 0;
    default: return 0;
  }
}
