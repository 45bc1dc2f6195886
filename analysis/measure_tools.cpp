// Distance, angle, dihedral and label tools, user labels, and centring the
// view on an atom (see measure_tools.h).
#include "analysis/measure_tools.h"

#include <cmath>
#include <cstring>
#include <new>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "view/view_fitting.h"

namespace {

// Each pick tool here is a small state machine over gPickStep: the first call starts the tool and
// prompts, later calls take the newest entry of gPicks and either ask for the next atom or, on the
// last one, work out the result. Distance, angle and atom label leave their result in the layer
// through AddUserLabel, while the dihedral goes to the result text alone. Centring is done by
// PickViewCenter on a pick and by CenterViewOnGroup on a given group; both write rows 3 and 4 of
// the view frame, the gCenter fields and the slab, so a change to one usually concerns the other.
const char kAngstrom[] = " \xC3\x85";  // a blank and the Angstrom sign
const char kDegree[] = " \xC2\xB0";    // a blank and the degree sign
// AddUserLabel writes a closing zero after at most this many bytes, so the label's text field
// needs room for 16.
constexpr size_t kLabelTextLimit = 15;

Point3 PointOf(const PickRecord& p) { return Point3(p.point); }

// The current position of a picked atom, looked up in layer by the pick's
// group and atom; a polar hydrogen (no atom record) keeps its picked point.
Point3 CurrentPosition(int layer, const PickRecord& p) {
  // The group and atom indices are checked against the layer as it is now, so a pick that no
  // longer fits falls back to its picked point instead of indexing past the end.
  if (IsLoadedLayer(layer) && p.atom != kPolarHydrogenAtom) {
    const LayerRecord& L = gLayer[layer];
    if (p.group < static_cast<uint32_t>(L.groupCount())) {
      const GroupRecord& g = *L.groups[p.group];
      if (p.atom < static_cast<uint32_t>(g.atomCount)) return Point3(g.atom(static_cast<int>(p.atom)));
    }
  }
  return PointOf(p);
}

// True when the points of the three atoms lie on one line (or two coincide).
bool Collinear(const Point3& a, const Point3& b, const Point3& c) {
  const Point3 u = a - b, v = c - b;
  // This is the squared length of the cross product, |u|^2 |v|^2 sin^2, so the 1e-12 below means a
  // sine of at most 1e-6. The test is written negated so that a NaN coordinate also counts as
  // collinear.
  const double cross = Dot(Cross(u, v), Cross(u, v));
  return !(cross > 1e-12 * Dot(u, u) * Dot(v, v)) || Dot(u, u) == 0 || Dot(v, v) == 0;
}

// The carrier atom of the polar hydrogen at the pick's point, for records
// that need a heavy atom (0 when none matches).
uint32_t CarrierAtom(const PickRecord& p) {
  if (p.atom != kPolarHydrogenAtom) return p.atom;
  if (!IsLoadedLayer(p.layer)) return 0;
  // The hydrogen is recognised by exact equality of its coordinates, so a point that was moved or
  // rounded since the pick finds no carrier and gives atom 0.
  for (const PolarHydrogen& h : gLayer[p.layer].polarHydrogens)
    if (h.group == p.group && h.coords[0] == p.point[0] && h.coords[1] == p.point[1] && h.coords[2] == p.point[2])
      return h.atom;
  return 0;
}

// The slab becomes symmetrical about the new centre: a depth of 10 runs from -10 to 10.
void ResetSlabAroundCentre() {
  gSlabCenter = 0;
  gSlabNear = -gSlabDepth;
  gSlabFar = gSlabDepth;
}

}  // namespace

int AddUserLabel(const PickRecord& a, const PickRecord& b, const std::string& text, const double first[3],
                 const double second[3], const PickRecord* third) {
  // This failure returns 1 without an alert; only running out of memory tells the user.
  if (!IsLoadedLayer(a.layer)) return 1;
  LayerRecord& L = gLayer[a.layer];
  DistanceLabel label;
  label.group1 = a.group;
  label.group2 = b.group;
  label.atom1 = a.atom;
  label.atom2 = b.atom;
  // For an angle label the two points are the ends of the drawn arms, so this is the length of the
  // drawn line and not a distance between atoms.
  label.distance = static_cast<float>(Distance(Point3(first), Point3(second)));
  if (third) {
    label.kind = LabelKind::kAngle;
    label.group3 = third->group;
    label.atom3 = third->atom;
    // Pick a is the vertex, which is why it is the middle argument although it was picked first.
    label.angle = static_cast<float>(ComputeBondAngle(PointOf(b), PointOf(a), PointOf(*third)));
  } else if (a.group == b.group && a.atom == b.atom) {
    label.kind = LabelKind::kAtom;
  }
  for (int k = 0; k < 3; ++k) {
    label.point1[k] = first[k];
    label.point2[k] = second[k];
  }
  std::string after;
  // Only the part after the first colon is kept, so the prompt wording or the layer name is
  // dropped; text without a colon gives an empty label. The blank after the colon stays and takes
  // one of the 15 bytes.
  if (auto colon = text.find(':'); colon != std::string::npos) after = text.substr(colon + 1);
  // The cut then steps back over UTF-8 continuation bytes so that no character is split. If the
  // two-byte Angstrom sign starts at byte 14, n falls from 15 to 14 and the whole sign goes.
  size_t n = std::min(after.size(), kLabelTextLimit);
  while (n > 0 && n < after.size() && (static_cast<unsigned char>(after[n]) & 0xC0) == 0x80) --n;
  std::memcpy(label.text, after.data(), n);
  label.text[n] = 0;
  try {
    L.labels.push_back(label);
  } catch (const std::bad_alloc&) {
    ShowAlert("Out of memory: Cannot add label");
    return 1;
  }
  return 0;
}

void CenterViewOnGroup(int group, int layer, int atom, bool deselectOthers, bool select) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return;
  if (deselectOthers)
    for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  GroupRecord& g = *L.groups[group];
  // Tells whether atom a exists in the group and has all three coordinates within the limit; the
  // negated comparison turns NaN away too.
  auto placed = [&g](int a) {
    if (a < 0 || a >= g.atomCount) return false;
    const double* q = g.atom(a);
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(q[k]) <= kNoPositionLimit)) return false;
    return true;
  };
  // The asked atom when the group has it placed; else its first placed
  // atom (a chain's 5' nucleotide has no phosphorus).
  int used = g.atomCount == 1 ? 0 : atom;
  if (!placed(used)) {
    used = 0;
    while (used < g.atomCount && !placed(used)) ++used;
    if (used == g.atomCount) return;
  }
  const double* p = g.atom(used);
  g.flags |= kGroupShown;
  if (select) g.flags |= kGroupSelected;
  gCenterLayer = layer;
  gCenterGroup = group;
  gCenterAtom = used;
  // At this call the view frame still holds the old centre while the gCenter fields already name
  // the new atom. Called after the loop below, it could no longer see the old centre.
  RecordCentringUndo();
  for (int k = 0; k < 3; ++k) {
    gViewFramePtr->m[3][k] = p[k];
    gViewFramePtr->m[4][k] = 0;
  }
  ResetSlabAroundCentre();
}

int PickDistance() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickDistance, "Pick one atom (or hit 'esc')");
      break;
    case 0:
      AdvancePick(1, "Pick 2nd atom");
      break;
    // Both the value and the label use the points stored at picking, so the two atoms may belong
    // to different layers; the label goes to the layer of the first.
    case 1: {
      std::string text = "Distance is : ";
      AppendReal(text, Distance(PointOf(gPicks[0]), PointOf(gPicks[1])));
      text += kAngstrom;
      AddUserLabel(gPicks[0], gPicks[1], text, gPicks[0].point, gPicks[1].point);
      RestartPickCycle("Pick 1st atom (or hit 'esc')");
      break;
    }
    default: break;
  }
  return 0;
}

int PickAngle() {
  switch (gPickStep) {
    case kNoPickTool:
      StartPickTool(kPickAngle, "Pick center atom (or hit 'esc')");
      break;
    case 0:
      AdvancePick(1, "Pick 2nd atom");
      break;
    case 1:
      // An atom on the centre gives the arm no direction. The step is left at 1, so the next pick
      // simply takes this one's place.
      if (PointOf(gPicks[1]) == PointOf(gPicks[0])) {
        SysBeep(1);
        break;
      }
      AdvancePick(2, "Pick 3rd atom");
      break;
    case 2: {
      // Only the centre is barred here: picking the 2nd atom again is accepted and gives an angle
      // of 0.
      if (PointOf(gPicks[2]) == PointOf(gPicks[0])) {
        SysBeep(1);
        break;
      }
      const Point3 p0 = PointOf(gPicks[0]);
      const Point3 ra = PointOf(gPicks[1]) - p0, rb = PointOf(gPicks[2]) - p0;
      std::string text = "Angle is : ";
      AppendReal(text, ComputeBondAngle(PointOf(gPicks[1]), p0, PointOf(gPicks[2])));
      text += kDegree;
      // The label's line joins the two arms at a third of their length.
      const Point3 arm1 = p0 + ra * 0.35, arm2 = p0 + rb * 0.35;
      // The ends lie at 0.35 of each arm: for a bond of 1.5 A the line starts 0.525 A from the
      // centre atom.
      const double first[3] = {arm1.x, arm1.y, arm1.z}, second[3] = {arm2.x, arm2.y, arm2.z};
      AddUserLabel(gPicks[0], gPicks[1], text, first, second, &gPicks[2]);
      RestartPickCycle("Pick center atom (or hit 'esc')");
      break;
    }
    default: break;
  }
  return 0;
}

int PickDihedral() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickDihedral, "Pick 1st atom (or hit 'esc')");
    gPickVariant = 1;
    return 0;
  }
  // The first pick is taken unchecked, as it is the one whose layer and position the later picks
  // are compared with.
  if (gPickStep == 0) {
    AdvancePick(1, "Pick 2nd atom");
    return 0;
  }
  if (gPickStep < 1 || gPickStep > 3) return 0;
  const PickRecord& pick = gPicks[gPickStep];
  // All four atoms must share a layer because their positions are looked up below in the layer of
  // the first pick alone.
  bool accepted = pick.layer == gPicks[0].layer;
  for (int k = 0; k < gPickStep && accepted; ++k)
    if (Distance(PointOf(pick), PointOf(gPicks[k])) < 0.1) accepted = false;
  // A refused pick leaves gPickStep as it was, so the next pick overwrites the same slot and the
  // earlier ones stay valid.
  if (!accepted) {
    SysBeep(1);
    DrawPromptLine();
    return 0;
  }
  if (gPickStep < 3) {
    AdvancePick(gPickStep + 1, gPickStep == 1 ? "Pick 3rd atom" : "Pick 4rd atom");
    return 0;
  }
  const int layer = gPicks[0].layer;
  Point3 p[4];
  // Unlike distance and angle, the dihedral reads the atoms where they are now, so a move of the
  // layer between the picks does not distort it.
  for (int k = 0; k < 4; ++k) p[k] = CurrentPosition(layer, gPicks[k]);
  // A dihedral is the angle between the planes of atoms 1-2-3 and 2-3-4; three atoms on a line
  // span no plane.
  if (Collinear(p[0], p[1], p[2]) || Collinear(p[1], p[2], p[3])) {
    SetResultText("undefined");
  } else {
    std::string text;
    AppendReal(text, ComputeDihedral(p[0], p[1], p[2], p[3]));
    SetResultText(text + kDegree);
  }
  AdvancePick(0, "Pick 1st atom (or hit 'esc')");
  return 0;
}

int PickLabelAtom() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickLabel, "Pick one atom (or hit 'esc')");
    return 0;
  }
  const PickRecord& pick = gPicks[0];
  if (!IsLoadedLayer(pick.layer)) return 0;
  const LayerRecord& L = gLayer[pick.layer];
  if (pick.group >= static_cast<uint32_t>(L.groupCount())) return 0;
  const GroupRecord& g = *L.groups[pick.group];
  // The text has the form "name(A): residue atom", the chain being left out when it is blank. The
  // whole goes to the result text, but the label keeps only what follows the colon.
  std::string text = L.name;
  if (g.chain != ' ') text += std::string("(") + g.chain + ")";
  text += ": ";
  // The residue name may fill its 4 bytes without a closing zero, hence the bounded length.
  text += std::string(g.resName, strnlen(g.resName, 4));
  text += ResidueNumberText(g);
  text += " ";
  if (pick.atom == kPolarHydrogenAtom) {
    text += "H";
  } else if (pick.group < L.atomInfos.size() && pick.atom < L.atomInfos[pick.group].size()) {
    const char* name = L.atomInfos[pick.group][pick.atom].name;
    text += std::string(name, strnlen(name, 5));
  }
  SetResultText(text);
  // Passing the same pick twice is what makes AddUserLabel store an atom label and not a distance
  // of 0.
  AddUserLabel(pick, pick, text, pick.point, pick.point);
  RestartPickCycle("Pick one atom (or hit 'esc')");
  return 0;
}

int PickViewCenter() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickViewCenter, "Pick atom (or hit 'esc')");
    return 0;
  }
  const PickRecord& pick = gPicks[0];
  if (!IsLoadedLayer(pick.layer)) return 1;
  LayerRecord& L = gLayer[pick.layer];
  // The frame is copied before rows 3 and 4 change, or undo would bring back the new centre.
  CopyFrame(gUndoViewFrame, *gViewFramePtr);
  for (int k = 0; k < 3; ++k) {
    gViewFramePtr->m[3][k] = pick.point[k];
    gViewFramePtr->m[4][k] = 0;
  }
  for (int i = 0; i < L.groupCount(); ++i) {
    // Only the picked layer is touched: the picked group becomes its sole selection, and
    // selections in other layers stay.
    if (static_cast<uint32_t>(i) == pick.group) L.groups[i]->flags |= kGroupSelected;
    else L.groups[i]->flags &= ~kGroupSelected;
  }
  gCenterLayer = pick.layer;
  gCenterGroup = static_cast<int32_t>(pick.group);
  // The view is centred on the picked point itself, even for a polar hydrogen; just the remembered
  // atom index is its carrier.
  gCenterAtom = static_cast<int32_t>(CarrierAtom(pick));
  ResetSlabAroundCentre();
  gUndoKind = 7;
  gRedoKind = 0;
  if (gToolbarCycleState != 1) {
    gToolbarCycleState = 1;
    gRedrawFlags |= kRedrawToolbar;
  }
  EndPickTool();
  return 0;
}
