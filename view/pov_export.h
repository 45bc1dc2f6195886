// The POV-Ray scene export: what the 3D view shows, written as two text
// files for the ray tracer. NAME.inc holds every object of every visible
// layer (atoms and bonds as one declared union per group, H-bonds, dots,
// the molecular surface, ribbons, map contours, user labels); NAME.pov
// declares the textures and radii those objects name, includes NAME.inc,
// places the shapes and adds camera, background and lights from the view.
// The same group emitters, ribbon builders and contour engine that draw the
// OpenGL view hand their primitives to the writers here (output target 2).
//
// + Names from files (layer names, residue names, labels) are written with
//   control characters as '?' and, inside strings, '"' and '\' escaped, so a
//   name can never end a comment or a string early.
// + A scene path holding '"', '\' or a control character is refused with an
//   alert and nothing is written: POV-Ray reads #include names literally.
// + Lines and surface outline edges are kept when any coordinate differs
//   by more than 0.1 A either way; cylinders whose ends are equal as
//   written are left out (the ray tracer stops at them).
// + Bounding boxes grow by every sphere and cylinder with its radius, so
//   large atoms and long bonds are never clipped.
// + A moved layer's surface is written in the layer's frame, as the screen
//   shows it; the map contours are written once, not once per layer.
// + Primitives take the colour they have on the screen: a named element or
//   bond texture when the colour is one of those, else their own pigment.
// + No "nan" or "inf" is written; numbers always have a '.' decimal point.
#pragma once

#include <string>

// Writes the include file (path with ".inc") and the scene file (path);
// 0 when both were written. Alerts: "Cannot create file"; an unsafe path or
// a picture size below 1 is refused before anything is written.
int ExportPovScene(const std::string& path);

// One thin cylinder between two model points (ribbon lines, map contours),
// appended to the include file being written; nothing outside an export.
void WritePovLine(const double a[3], const double b[3]);

// Text helpers, shared with the tests.
// A name inside a "//" comment: control characters become '?'.
std::string PovCommentText(const std::string& text);
// A name inside a "..." string: control characters become '?', '"' and '\'
// are escaped.
std::string PovStringText(const std::string& text);
// False when the path holds '"', '\' or a control character.
bool PovPathIsSafe(const std::string& path);

// The scene file's camera block and its radius declarations as they would
// be written now.
std::string PovCameraText();
std::string PovRadiusText();

// While one exists, WritePovLine appends to text (the tests' window onto
// the writers); one at a time.
class PovTextCapture {
 public:
  PovTextCapture();
  ~PovTextCapture();
  PovTextCapture(const PovTextCapture&) = delete;
  PovTextCapture& operator=(const PovTextCapture&) = delete;
  std::string text;
};
