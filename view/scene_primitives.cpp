// The scene primitives, the output-target switch and the drawing state the
// group emitters share (see view/scene_primitives.h). Every point goes
// through the view frame in software, in double precision, before a back
// end sees it; nothing here allocates per primitive.
#include "view/scene_primitives.h"

#include <cmath>
#include <cstring>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "view/color_index.h"
#include "view/gl_lines.h"
#include "view/gl_primitives.h"
#include "view/gl_ribbon_faces.h"
#include "view/gl_text.h"

// BeginLayerDrawing sets the layer number and the two pointers below together. The pointers borrow
// the LayerRecord's own vectors and are null until the first layer begins.
int32_t gDrawLayer = 0;
std::vector<std::unique_ptr<GroupRecord>>* gDrawGroups = nullptr;
std::vector<std::vector<AtomInfo>>* gDrawAtomInfos = nullptr;
uint8_t gDrawCaTraceOnly = 0;
int32_t gBackgroundIndex = 0;
// Neighbours of the group being drawn, null at either end of the layer. BeginGroupDrawing sets
// them and BeginLayerDrawing clears them, so none carries over from the layer before.
const GroupRecord* gPrevGroup = nullptr;
const GroupRecord* gNextGroup = nullptr;
uint8_t gSpaceFill = 0;
uint8_t gColorByElement = 0;
int32_t gCurrentColorIndex = 0;
int32_t gCurrentElement = 0;
uint8_t gCurrentIsCA = 0;
uint8_t gDashedBonds = 0;
int32_t gInMotion = 0;
// Non-zero makes ToView and RingToView hand points on untouched. A layer capture sets it to 1,
// because the shaders apply the view frame later, and puts the old value back when it ends.
uint8_t gEmitModelPoints = 0;
int64_t gPovWorkTotal = 0;
int64_t gGroupsEmitted = 0;
uint32_t gPovProgressDeadline = 0;

namespace {

// Indexed by output target. An empty member means that the primitive is skipped, which is why the
// emitters test the pointer before they call it.
SceneBackEnd gBackEnds[3] = {
    {},
    {DrawGlCylinder, DrawGlSphere, QueueGlText, DrawGlModelLine, DrawGlPoint, DrawGlDistanceLabel,
     DrawRibbonSegmentFaces, DrawRibbonCap},
    {},
};

// An atom without a position carries 9e99; anything at or beyond 9e80 in x
// or y, or not a number, is never drawn.
bool HasPosition(const double p[3]) { return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80; }

void ToView(const double p[3], double out[3]) {
  if (gEmitModelPoints) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return;
  }
  // A frame set through gViewFramePtr takes precedence over gViewFrame.
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  MapPointToFrameOut(out, p[0], p[1], p[2], frame);
}

// A ring in view coordinates: the outline and centre as points, the two
// normal blocks as directions. False when anything is not finite.
bool RingToView(const RibbonRing& in, RibbonRing& out) {
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  // Rows 0-11 are positions and take the whole frame mapping. Rows 12-35 are normals and go
  // through the vector mapping, since moving them by the frame's translation would spoil their
  // direction.
  for (int k = 0; k < 36; ++k) {
    const double* p = in.points[k];
    // Leaves out partly filled, so a caller must drop the ring on false.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    if (gEmitModelPoints) {
      std::memcpy(out.points[k], p, sizeof out.points[k]);
    } else if (k < 12) {
      MapPointToFrameOut(out.points[k], p[0], p[1], p[2], frame);
    } else {
      MapVectorToFrameOut(out.points[k], p[0], p[1], p[2], frame);
    }
  }
  return true;
}

// Emitters ask this before they index gBackEnds with gOutputTarget; for other targets they do
// nothing.
bool PrimitiveTarget() { return gOutputTarget == kTargetOpenGL || gOutputTarget == kTargetPovRay; }

}  // namespace

// Returns the set it replaced so that the caller can put it back later. Another target changes
// nothing and gives an empty set.
SceneBackEnd SetSceneBackEnd(int target, const SceneBackEnd& backEnd) {
  if (target != kTargetOpenGL && target != kTargetPovRay) return {};
  SceneBackEnd old = gBackEnds[target];
  gBackEnds[target] = backEnd;
  return old;
}

SceneBackEnd GetSceneBackEnd(int target) {
  if (target != kTargetOpenGL && target != kTargetPovRay) return {};
  return gBackEnds[target];
}

void EmitCylinder(const double p1[3], const double p2[3]) {
  if (!PrimitiveTarget() || !HasPosition(p1) || !HasPosition(p2)) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (!back.cylinder) return;
  double a[3], b[3];
  ToView(p1, a);
  ToView(p2, b);
  back.cylinder(a, b);
}

void EmitSphere(const double p[3]) {
  if (!PrimitiveTarget() || !HasPosition(p)) return;
  double c[3];
  ToView(p, c);
  // Atoms are coloured by element unless one of these two settings is on; carbon (element 6) may
  // still keep the bond colour.
  const bool byElement = !gCaSizeOthers && !gSpaceFill;
  const bool carbonKeepsBondColor = gCarbonsLikeBonds && gCurrentElement == 6;
  const int32_t savedIndex = gCurrentColorIndex;
  const uint8_t savedByElement = gColorByElement;
  if (byElement && !carbonKeepsBondColor) gColorByElement = 1;
  // ElementColorEntry returns 0 to 6, so the table needs at least seven entries before it is
  // indexed.
  if (gOutputTarget == kTargetPovRay && byElement && !carbonKeepsBondColor &&
      gColorIndices.size() > 6) {
    gCurrentColorIndex = gColorIndices[ElementColorEntry(gCurrentElement)];
  }
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (back.sphere) back.sphere(c);
  // Both globals were changed for this one sphere only; left as they are, they would colour the
  // primitives that follow.
  if (byElement) {
    gCurrentColorIndex = savedIndex;
    gColorByElement = savedByElement;
    // The GL sphere takes the element colour while drawing by element; give
    // it back the group colour for the spheres that follow.
    if (!carbonKeepsBondColor && !savedByElement && gOutputTarget == kTargetOpenGL) {
      SetSphereColorFromIndex(savedIndex);
    }
  }
}

// Unlike EmitCylinder and EmitSphere, this passes the points on as given, without ToView; EmitDot,
// EmitDistanceLabel and EmitGroupLabel do the same.
void EmitLine(const double a[3], const double b[3], bool dashed) {
  if (!PrimitiveTarget() || !HasPosition(a) || !HasPosition(b)) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (back.line) back.line(a, b, dashed ? 1 : 0);
}

void EmitDot(const double p[3]) {
  if (!PrimitiveTarget() || !HasPosition(p)) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (back.dot) back.dot(p);
}

void EmitRibbonTube(const RibbonRing& a, const RibbonRing& b, int structureClass) {
  if (!PrimitiveTarget()) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (!back.ribbonTube) return;
  RibbonRing va, vb;
  // Both rings must convert, so one bad coordinate in either drops the whole segment.
  if (!RingToView(a, va) || !RingToView(b, vb)) return;
  back.ribbonTube(va, vb, structureClass);
}

void EmitRibbonCap(const RibbonRing& ring, int structureClass, int isEnd) {
  if (!PrimitiveTarget()) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (!back.ribbonCap) return;
  RibbonRing view;
  if (!RingToView(ring, view)) return;
  back.ribbonCap(view, structureClass, isEnd);
}

void EmitDistanceLabel(const double midpoint[3], double distance) {
  if (!PrimitiveTarget() || !HasPosition(midpoint)) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (back.distanceLabel) back.distanceLabel(midpoint, distance);
}

void EmitGroupLabel(const double p[3], const char* text, int32_t labelColorIndex) {
  if (!PrimitiveTarget() || !HasPosition(p)) return;
  const SceneBackEnd& back = gBackEnds[gOutputTarget];
  if (!back.label) return;
  RGBColor color = gLabelColor;
  // Index 0 stands for no colour of the label's own and leaves gLabelColor in place.
  if (labelColorIndex != 0) Index2Color(labelColorIndex, color);
  back.label(p, text, color);
}

// Maps an atomic number to a position in gColorIndices: oxygen (8) gives 3, and any element not
// listed, such as iron (26), shares entry 6.
int ElementColorEntry(int element) {
  switch (element) {
    case 1: return 1;
    case 6: return 0;
    case 7: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    default: return 6;
  }
}

// A colour equal to the background's means none was chosen, so the table entry replaces it. With
// the background at index 0, colour 0 and entry 3 give gColorIndices[3], while colour 5 stays 5. A
// negative entry becomes huge in the cast and fails the bound test, which returns colorInUse.
int32_t ColorOrEntry(int32_t colorInUse, int entry) {
  if (colorInUse != gBackgroundIndex) return colorInUse;
  return static_cast<size_t>(entry) < gColorIndices.size() ? gColorIndices[entry] : colorInUse;
}

void SwitchElement(int element, int32_t colorInUse) {
  gCurrentElement = element;
  // With a colour of its own in use, gCurrentColorIndex is left alone and only the element
  // changes.
  if (colorInUse == gBackgroundIndex) gCurrentColorIndex = ColorOrEntry(colorInUse, ElementColorEntry(element));
}

void UseGroupColorForTarget(int32_t colorIndex) {
  if (gOutputTarget == kTargetOpenGL) SetGlColorFromIndex(colorIndex);
}

// Reads gViewFrame even when gViewFramePtr is set, so the slab test does not follow an override
// frame.
double ViewDepth(const double p[3]) {
  double v[3];
  MapPointToFrameOut(v, p[0], p[1], p[2], gViewFrame);
  return v[2];
}

bool OutsideSlab(const double p[3]) {
  if (!gSlabOn) return false;
  const double z = ViewDepth(p);
  // A point exactly on either limit counts as inside.
  return z < gSlabNear || z > gSlabFar;
}

// The second atom (index 1) when there is one; a group of one atom or none gives 0.
int GroupAnchorAtom(const GroupRecord& group) { return group.atomCount >= 2 ? 1 : 0; }

// Must run before BeginGroupDrawing, which dereferences gDrawGroups. The layer number is not
// range-checked here.
void BeginLayerDrawing(int layer) {
  LayerRecord& record = gLayer[layer];
  gDrawLayer = layer;
  gDashedBonds = 0;
  gDrawSideAlone = (record.flags & kLayerSideChainMode) != 0;
  gDrawBackboneO = (record.flags & kLayerShowCarbonyl) != 0;
  gDrawCaTraceOnly = (record.flags & kLayerCaTrace) != 0;
  // Looked up once per layer; ColorOrEntry and SwitchElement compare against this index.
  gBackgroundIndex = Color2Index(gBackgroundColor);
  gDrawGroups = &record.groups;
  gDrawAtomInfos = &record.atomInfos;
  gPrevGroup = nullptr;
  gNextGroup = nullptr;
}

void BeginGroupDrawing(int index) {
  const auto& groups = *gDrawGroups;
  const int count = static_cast<int>(groups.size());
  // With three groups, index 0 gives no previous group and group 1 as next; index 2 gives group 1
  // and no next.
  gPrevGroup = (index >= 1 && index - 1 < count) ? groups[index - 1].get() : nullptr;
  gNextGroup = (index >= 0 && index + 1 < count) ? groups[index + 1].get() : nullptr;
}

void InitPovProgress() {
  gPovWorkTotal = 0;
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) {
    const LayerRecord& record = gLayer[layer];
    if (!(record.flags & kLayerVisible)) continue;
    gPovWorkTotal += record.groupCount();
    if (record.flags & kLayerHasRibbon) {
      for (const auto& group : record.groups) {
        // A ribbon group counts five units in all, one as a group and four for its ribbon: a
        // visible ribbon layer of 10 groups with 3 in the ribbon adds 10 + 12 = 22.
        if (group->flags & kGroupRibbon) gPovWorkTotal += 4;
      }
    }
  }
  gGroupsEmitted = 0;
  gPovProgressDeadline = TickCount() + 120;
}
