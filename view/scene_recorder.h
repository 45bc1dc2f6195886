// The recording target: a back end that keeps every primitive a target
// receives, with the drawing state it was emitted in, instead of drawing or
// writing it. Tests and benchmarks run the real emitters through it, for the
// OpenGL target or the POV-Ray target, without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/values.h"

struct RecordedPrimitive {
  enum Kind { kSphere, kCylinder, kLabel, kLine, kDot, kDistanceLabel, kRibbonTube, kRibbonCap } kind;
  double a[3];              // view coordinates; the model point of a label, line, dot;
                            // the centre of a ribbon ring
  double b[3];              // the second end of a cylinder or line; the second ring's centre
  double ringSize[2];       // a ribbon ring's largest distance of an outline point from its centre
  double ringSide[2][3];    // a ribbon piece: each ring's width direction (outline point 11 from the centre)
  int structureClass;       // a ribbon piece: 0 helix, 1 strand, 2 coil
  uint8_t isEnd;            // a ribbon cap: 1 closes the end of a tube
  double distance;          // a distance label's value
  int32_t element;          // gCurrentElement
  int32_t colorIndex;       // gCurrentColorIndex
  uint8_t byElement;        // gColorByElement
  uint8_t isCA;             // gCurrentIsCA
  uint8_t spaceFill;        // gSpaceFill
  uint8_t dashed;           // gDashedBonds; a line: drawn dashed
  float glColor[3];         // OpenGL target: the colour it is drawn in (a ribbon piece:
                            // the colour of its top facets, a cap its side colour)
  std::string text;         // label text
  RGBColor textColor;       // label colour
};

// While one exists, the target's primitives go to its list; it also makes
// that target the output target. The destructor puts back the target's
// back end and the previous output target. One at a time.
class SceneRecording {
 public:
  explicit SceneRecording(int target);
  ~SceneRecording();
  SceneRecording(const SceneRecording&) = delete;
  SceneRecording& operator=(const SceneRecording&) = delete;

  std::vector<RecordedPrimitive> primitives;
  int CountOf(RecordedPrimitive::Kind kind) const;

 private:
  int target_;
  int32_t savedTarget_;
};
