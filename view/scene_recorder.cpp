// The recording back end of the scene primitives (view/scene_recorder.h).
// For the OpenGL target it also records the colour the drawing would use,
// through the same colour functions as the GL back end, so a recorded frame
// leaves the colour state exactly as a drawn one.
#include "view/scene_recorder.h"

#include <algorithm>
#include <cmath>

#include "model/state.h"
#include "view/gl_primitives.h"
#include "view/gl_ribbon_faces.h"
#include "view/scene_primitives.h"

namespace {

// Captures the primitives sent to one output target as a list of records, so the real emitters can
// run without a display. Constructing a SceneRecording installs the Record functions as the
// target's back end and selects that target. Each call then appends a Snapshot of the shared
// drawing state, plus its own points, to the recording in gActive. The destructor puts the old
// back end and target back. gActive and gSaved hold one value each, so a second overlapping
// recording would overwrite what the first needs.
SceneRecording* gActive = nullptr;
SceneBackEnd gSaved;

RecordedPrimitive Snapshot(RecordedPrimitive::Kind kind) {
  // Value-initialised, so fields that a primitive kind does not set read as zero or empty instead
  // of stale memory.
  RecordedPrimitive r{};
  r.kind = kind;
  r.element = gCurrentElement;
  r.colorIndex = gCurrentColorIndex;
  r.byElement = gColorByElement;
  r.isCA = gCurrentIsCA;
  r.spaceFill = gSpaceFill;
  r.dashed = gDashedBonds;
  return r;
}

// The colour the GL back end would use; like the drawing, it changes the
// current colour only for a primitive that is drawn.
const float* GlColorOf(bool bond) {
  // Space filling hides bonds except during a drag: with gSpaceFill 1 and gInMotion 0 a bond is
  // not drawn, with gInMotion 1 it is.
  const bool drawn = bond ? !(gSpaceFill && !gInMotion) : GlSphereIsDrawn();
  if (drawn) return bond ? TakeGlBondColor() : TakeGlSphereColor();
  // A primitive that is not drawn still records a colour, read here without taking it, so the
  // current GL colour stays as it was.
  if (gColorByElement) return GlElementColor(gCurrentElement);
  return bond ? gGlBondColor : gGlSphereColor;
}

void RecordCylinder(const double a[3], const double b[3]) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kCylinder);
  std::copy_n(a, 3, r.a);
  std::copy_n(b, 3, r.b);
  // Asked for the OpenGL target alone, because GlColorOf can change the GL colour state.
  if (gOutputTarget == kTargetOpenGL) std::copy_n(GlColorOf(true), 3, r.glColor);
  gActive->primitives.push_back(r);
}

void RecordSphere(const double c[3]) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kSphere);
  std::copy_n(c, 3, r.a);
  if (gOutputTarget == kTargetOpenGL) std::copy_n(GlColorOf(false), 3, r.glColor);
  gActive->primitives.push_back(r);
}

void RecordLabel(const double p[3], const char* text, const RGBColor& color) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kLabel);
  std::copy_n(p, 3, r.a);
  r.text = text;
  r.textColor = color;
  gActive->primitives.push_back(r);
}

void RecordLine(const double a[3], const double b[3], int dashed) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kLine);
  std::copy_n(a, 3, r.a);
  std::copy_n(b, 3, r.b);
  // Replaces the gDashedBonds value from Snapshot, which concerns H-bond cylinders, with the
  // line's own argument.
  r.dashed = dashed ? 1 : 0;
  gActive->primitives.push_back(r);
}

void RecordDot(const double p[3]) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kDot);
  std::copy_n(p, 3, r.a);
  gActive->primitives.push_back(r);
}

void RecordDistanceLabel(const double p[3], double distance) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kDistanceLabel);
  std::copy_n(p, 3, r.a);
  r.distance = distance;
  if (gOutputTarget == kTargetOpenGL) std::copy_n(gGlBondColor, 3, r.glColor);
  gActive->primitives.push_back(r);
}

double RingSize(const RibbonRing& ring) {
  double largest = 0;
  for (int i = 0; i < 10; ++i) {
    const double d[3] = {ring.P(i)[0] - ring.P(10)[0], ring.P(i)[1] - ring.P(10)[1], ring.P(i)[2] - ring.P(10)[2]};
    // Points 0 to 9 are the outline and point 10 the centre; outline distances of 0.4 and 1.0 give
    // a size of 1.0.
    largest = std::max(largest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  return largest;
}

void RecordRibbonTube(const RibbonRing& a, const RibbonRing& b, int structureClass) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kRibbonTube);
  std::copy_n(a.P(10), 3, r.a);
  std::copy_n(b.P(10), 3, r.b);
  r.ringSize[0] = RingSize(a);
  r.ringSize[1] = RingSize(b);
  for (int k = 0; k < 3; ++k) {
    // Left unnormalised, so the vector keeps the ring's width as well as its direction.
    r.ringSide[0][k] = a.P(11)[k] - a.P(10)[k];
    r.ringSide[1][k] = b.P(11)[k] - b.P(10)[k];
  }
  r.structureClass = structureClass;
  if (gOutputTarget == kTargetOpenGL) RibbonFaceColor(structureClass, 0, r.glColor);
  gActive->primitives.push_back(r);
}

void RecordRibbonCap(const RibbonRing& ring, int structureClass, int isEnd) {
  if (!gActive) return;
  RecordedPrimitive r = Snapshot(RecordedPrimitive::kRibbonCap);
  std::copy_n(ring.P(10), 3, r.a);
  r.ringSize[0] = RingSize(ring);
  r.structureClass = structureClass;
  r.isEnd = isEnd ? 1 : 0;
  if (gOutputTarget == kTargetOpenGL) RibbonFaceColor(structureClass, 1, r.glColor);
  gActive->primitives.push_back(r);
}

}  // namespace

SceneRecording::SceneRecording(int target) : target_(target), savedTarget_(gOutputTarget) {
  gActive = this;
  // The order must match the members of SceneBackEnd. RecordSphere and RecordDot have the same
  // signature, so swapping them would compile and record the wrong kinds.
  gSaved = SetSceneBackEnd(target, {RecordCylinder, RecordSphere, RecordLabel, RecordLine, RecordDot,
                                         RecordDistanceLabel, RecordRibbonTube, RecordRibbonCap});
  gOutputTarget = target;
}

SceneRecording::~SceneRecording() {
  // Uses the stored target_, so the right back end is restored even if gOutputTarget changed
  // meanwhile.
  SetSceneBackEnd(target_, gSaved);
  gOutputTarget = savedTarget_;
  gActive = nullptr;
}

int SceneRecording::CountOf(RecordedPrimitive::Kind kind) const {
  return static_cast<int>(std::count_if(primitives.begin(), primitives.end(),
                                        [kind](const RecordedPrimitive& r) { return r.kind == kind; }));
}
