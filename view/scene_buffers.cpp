// The per-layer instance buffers of the 3D view (see scene_buffers.h).
//
// Each layer has five streams: bond lines, dotted bond lines, atom spheres
// (radius of the atom sphere), space-filling spheres and cylinders (bonds
// and dashed H-bond pieces). A stream keeps a copy of what its GL buffer
// holds; a capture writes over that copy instance by instance and notes the
// range that differs, which alone is uploaded. A stream that shrank to a
// quarter of its room, or to nothing, gives the room back.
//
// The capture back ends do what the immediate-mode ones do (view/
// gl_primitives.cpp) with the same predicates and colour state, and keep
// the result instead of drawing it: a sphere of the atom-sphere radius or of
// the van der Waals radius, a line or a cylinder of the bond radius, a
// dotted line, or the five dashes of a solid dashed H-bond. One thing is
// left out: the bond half of a space-filled group that lies inside its
// atom's sphere (drawn while turning, never seen).
#include "view/scene_buffers.h"

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/camera.h"
#include "view/display_window.h"
#include "view/frame.h"
#include "view/gl_functions.h"
#include "view/gl_primitives.h"
#include "view/gl_shaders.h"
#include "view/gl_text.h"
#include "view/overlay_buffers.h"
#include "view/ribbon_buffers.h"
#include "view/scene_primitives.h"

uint64_t gSceneBufferUploads = 0;
uint64_t gSceneBufferUploadBytes = 0;

namespace {

// One instance: two RGBA32UI texels of the buffer texture (see
// view/gl_shaders.h for what the words hold).
struct Instance {
  float p[3];
  uint32_t word1;
  float q[3];
  uint32_t word2;
};
static_assert(sizeof(Instance) == 32);

class Stream {
 public:
  void Begin() {
    count_ = 0;
    dirtyBegin_ = SIZE_MAX;
    dirtyEnd_ = 0;
  }
  void Put(const Instance& item) {
    if (count_ < copy_.size()) {
      if (std::memcmp(&copy_[count_], &item, sizeof item) != 0) {
        copy_[count_] = item;
        Mark(count_);
      }
    } else {
      copy_.push_back(item);
      Mark(count_);
    }
    ++count_;
  }
  size_t count() const { return count_; }
  size_t bytes() const { return room_ * sizeof(Instance); }

  // Makes the GL buffer hold the copy; drops room no longer needed first.
  void Upload() {
    if (count_ == 0 && copy_.empty() && buffer_ == 0) return;
    bool allocate = false;
    if (count_ * 4 < copy_.size()) {  // shrank: keep only what is drawn
      copy_.resize(count_);
      copy_.shrink_to_fit();
      allocate = true;
    }
    if (buffer_ == 0) {
      gl.GenBuffers(1, &buffer_);
      glGenTextures(1, &texture_);
      allocate = true;
    }
    gl.BindBuffer(GL_TEXTURE_BUFFER, buffer_);
    if (allocate || copy_.size() > room_) {
      room_ = copy_.size();
      gl.BufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(room_ * sizeof(Instance)), copy_.data(),
                    GL_STATIC_DRAW);
      if (room_ > 0) Count(room_ * sizeof(Instance));
      // The texture is tied to the buffer's storage; name it again.
      glBindTexture(GL_TEXTURE_BUFFER, texture_);
      gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, buffer_);
      glBindTexture(GL_TEXTURE_BUFFER, 0);
    } else if (dirtyBegin_ < dirtyEnd_) {
      gl.BufferSubData(GL_TEXTURE_BUFFER, static_cast<GLintptr>(dirtyBegin_ * sizeof(Instance)),
                       static_cast<GLsizeiptr>((dirtyEnd_ - dirtyBegin_) * sizeof(Instance)),
                       copy_.data() + dirtyBegin_);
      Count((dirtyEnd_ - dirtyBegin_) * sizeof(Instance));
    }
    gl.BindBuffer(GL_TEXTURE_BUFFER, 0);
    dirtyBegin_ = SIZE_MAX;
    dirtyEnd_ = 0;
  }

  // Draws the instances with the current program: GL_LINES two vertices
  // (one line) per instance, GL_QUADS four (one square).
  void Draw(GLenum mode) const {
    if (count_ == 0 || texture_ == 0) return;
    glBindTexture(GL_TEXTURE_BUFFER, texture_);
    glDrawArrays(mode, 0, static_cast<GLsizei>((mode == GL_LINES ? 2 : 4) * count_));
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }

  // The context is gone: so are the buffer and texture; start over.
  void Forget() {
    buffer_ = texture_ = 0;
    room_ = 0;
    copy_.clear();
    copy_.shrink_to_fit();
    count_ = 0;
  }

 private:
  void Mark(size_t i) {
    if (i < dirtyBegin_) dirtyBegin_ = i;
    if (i + 1 > dirtyEnd_) dirtyEnd_ = i + 1;
  }
  static void Count(size_t bytes) {
    ++gSceneBufferUploads;
    gSceneBufferUploadBytes += bytes;
  }

  std::vector<Instance> copy_;
  size_t count_ = 0;
  size_t dirtyBegin_ = SIZE_MAX, dirtyEnd_ = 0;
  size_t room_ = 0;  // instances the GL buffer has room for
  GLuint buffer_ = 0, texture_ = 0;
};

struct QueuedLabel {
  double point[3];
  std::string text;
  RGBColor color;
};

// One half of a bond waiting for the other half.
struct PendingHalf {
  bool waiting = false;
  double a[3], b[3];  // a the outer end, b the end that may be the midpoint
  float color[3];
  double radius;
};

struct LayerBuffers {
  Stream lines, dottedLines, atomSpheres, unitSpheres, cylinders, dashes;
  std::vector<QueuedLabel> labels;
  Stream* all[6] = {&lines, &dottedLines, &atomSpheres, &unitSpheres, &cylinders, &dashes};
};

// Per layer: the groups' primitives, and the H-bonds' in a set of their
// own (drawn after the layer's other overlays, and not at all while a drag
// hides them).
std::array<std::array<LayerBuffers, kMaxLayers>, 2> gBuffers;

int PartIndex(CapturePart part) { return part == CapturePart::kHBonds ? 1 : 0; }
bool gEnabled = true;
// 0 not tried in this context, 1 usable, -1 not usable.
int gContextState = 0;
// Attribute 0 as a one-element array read by every vertex, since a
// compatibility context draws nothing without an array on attribute 0.
GLuint gAnchorBuffer = 0, gAnchorArray = 0;

// The capture in progress.
LayerBuffers* gCapture = nullptr;
SceneBackEnd gSavedBackEnd;
uint8_t gSavedModelPoints = 0;
PendingHalf gPendingLine, gPendingCylinder;

bool Finite(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

void ToFloats(const double p[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p[k]);
}

bool Same(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// True when the two halves a-m and m-b meet at the midpoint of a and b.
bool MeetsAtMidpoint(const double a[3], const double m[3], const double b[3]) {
  double size = 1e-12;
  double off = 0;
  for (int k = 0; k < 3; ++k) {
    size += std::fabs(a[k] - b[k]);
    off += std::fabs(0.5 * (a[k] + b[k]) - m[k]);
  }
  return off <= 1e-9 * size;
}

uint32_t ColorWord(const float c[3]) {
  uint8_t bytes[4];
  for (int k = 0; k < 3; ++k)
    bytes[k] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(c[k], 0.0f), 1.0f) * 255.0f));
  bytes[3] = 255;
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void PutBond(Stream& stream, const double a[3], const double b[3], const float ca[3], const float cb[3]) {
  Instance i{};
  ToFloats(a, i.p);
  ToFloats(b, i.q);
  i.word1 = ColorWord(ca);
  i.word2 = ColorWord(cb);
  stream.Put(i);
}

// Puts the waiting half alone (as a bond of one colour).
void FlushPending(PendingHalf& pending, bool cylinder) {
  if (!pending.waiting) return;
  pending.waiting = false;
  PutBond(cylinder ? gCapture->cylinders : gCapture->lines, pending.a, pending.b, pending.color, pending.color);
}

// A half bond p-q: joined with the waiting half when they share an end
// that is the midpoint of their outer ends (same radius for cylinders),
// else it waits in turn.
void AddHalf(PendingHalf& pending, const double p[3], const double q[3], const float color[3], double radius,
             bool cylinder) {
  if (pending.waiting && pending.radius == radius) {
    const double* ends[2][2] = {{pending.a, pending.b}, {pending.b, pending.a}};
    const double* mine[2][2] = {{p, q}, {q, p}};
    for (auto& e : ends)
      for (auto& m : mine) {
        // e = (outer, shared) of the waiting half; m = (shared, outer) of this one.
        if (!Same(e[1], m[0]) || !MeetsAtMidpoint(e[0], e[1], m[1])) continue;
        pending.waiting = false;
        PutBond(cylinder ? gCapture->cylinders : gCapture->lines, e[0], m[1], pending.color, color);
        return;
      }
  }
  FlushPending(pending, cylinder);
  pending.waiting = true;
  std::memcpy(pending.a, p, sizeof pending.a);
  std::memcpy(pending.b, q, sizeof pending.b);
  std::memcpy(pending.color, color, sizeof pending.color);
  pending.radius = radius;
}

void CaptureSphere(const double centre[3]) {
  if (!GlSphereIsDrawn() || !Finite(centre)) return;
  const double radius = GlSphereScale() * (gSpaceFill ? 1.0 : gAtomRadius);
  const float* color = TakeGlSphereColor();
  Instance s{};
  ToFloats(centre, s.p);
  const float r = static_cast<float>(radius);
  std::memcpy(&s.word1, &r, sizeof r);
  const uint32_t word = ColorWord(color);
  std::memcpy(&s.q[0], &word, sizeof word);
  (gSpaceFill ? gCapture->unitSpheres : gCapture->atomSpheres).Put(s);
}

void CaptureCylinder(const double a[3], const double b[3]) {
  if (gSpaceFill && !gInMotion) return;
  if (!Finite(a) || !Finite(b)) return;
  if (gSpaceFill && GlSphereIsDrawn() && GlCylinderIsSolid()) {
    // While a space-filled group turns, its bond halves are drawn too; one
    // that lies wholly inside its atom's sphere cannot be seen.
    double reach = gBondRadius * gBondRadius;
    for (int k = 0; k < 3; ++k) reach += (b[k] - a[k]) * (b[k] - a[k]);
    const double r = GlSphereScale();
    if (reach < r * r) return;
  }
  const float* color = TakeGlBondColor();
  const bool dashed = gDashedBonds && gDottedHBonds;
  if (!GlCylinderIsSolid()) {
    if (dashed) PutBond(gCapture->dottedLines, a, b, color, color);
    else AddHalf(gPendingLine, a, b, color, 0.0, false);
    return;
  }
  if (!dashed) {
    AddHalf(gPendingCylinder, a, b, color, gBondRadius, true);
    return;
  }
  // The five dashes of the dashed cylinder, from (2 i + 1) / 11 of the
  // length, each 1/9 of it long.
  for (int i = 0; i < 5; ++i) {
    const double from = (2.0 * i + 1) / 11.0, to = from + 1.0 / 9.0;
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = a[k] + (b[k] - a[k]) * from;
      q[k] = a[k] + (b[k] - a[k]) * to;
    }
    PutBond(gCapture->dashes, p, q, color, color);
  }
}

void CaptureLabel(const double point[3], const char* text, const RGBColor& color) {
  if (!text) return;
  gCapture->labels.push_back({{point[0], point[1], point[2]}, text, color});
}

bool ContextUsable() {
  if (gContextState == 0) {
    gContextState = LoadGlFunctions() && BuildScenePrograms() ? 1 : -1;
    if (gContextState == 1) {
      static const float kAnchor = 0;
      gl.GenBuffers(1, &gAnchorBuffer);
      gl.GenVertexArrays(1, &gAnchorArray);
      gl.BindVertexArray(gAnchorArray);
      gl.BindBuffer(GL_ARRAY_BUFFER, gAnchorBuffer);
      gl.BufferData(GL_ARRAY_BUFFER, sizeof kAnchor, &kAnchor, GL_STATIC_DRAW);
      gl.EnableVertexAttribArray(0);
      gl.VertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
      gl.VertexAttribDivisor(0, 1);
      gl.BindVertexArray(0);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
  }
  return gContextState == 1;
}

}  // namespace

void EyeInViewSpace(float out[3]) {
  const double* m = gCamera.modelview;
  const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  if (!(std::fabs(det) > 0)) {
    out[0] = out[1] = 0;
    out[2] = static_cast<float>(gCamera.eyeDistance);
    return;
  }
  const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                         (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  const double t[3] = {m[12], m[13], m[14]};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(-(inv[3 * i] * t[0] + inv[3 * i + 1] * t[1] + inv[3 * i + 2] * t[2]));
}

void FrameAsGlMatrix(const ReferenceFrame& f, float out[16]) {
  for (int i = 0; i < 3; ++i) {
    double t = f.m[4][i];
    for (int j = 0; j < 3; ++j) {
      out[j * 4 + i] = static_cast<float>(f.m[j][i]);
      t -= f.m[3][j] * f.m[j][i];
    }
    out[12 + i] = static_cast<float>(t);
    out[i * 4 + 3] = 0;
  }
  out[15] = 1;
}

void SetSceneBuffersEnabled(bool enabled) { gEnabled = enabled; }
bool SceneBuffersEnabled() { return gEnabled; }

bool SceneBuffersUsable() {
  return gEnabled && !gCapture && gOutputTarget == kTargetOpenGL && DisplayContextReady() && ContextUsable();
}

bool BeginLayerCapture(int layer, CapturePart part) {
  if (!gEnabled || layer < 0 || layer >= kMaxLayers || gCapture || gOutputTarget != kTargetOpenGL) return false;
  const SceneBackEnd current = GetSceneBackEnd(kTargetOpenGL);
  // A back end someone else installed (a recording) sees the primitives as before.
  if (current.sphere != DrawGlSphere || current.cylinder != DrawGlCylinder) return false;
  if (!DisplayContextReady() || !ContextUsable()) return false;
  gCapture = &gBuffers[PartIndex(part)][layer];
  for (Stream* s : gCapture->all) s->Begin();
  gCapture->labels.clear();
  gPendingLine.waiting = gPendingCylinder.waiting = false;
  SceneBackEnd capture = current;
  capture.sphere = CaptureSphere;
  capture.cylinder = CaptureCylinder;
  capture.label = CaptureLabel;
  gSavedBackEnd = SetSceneBackEnd(kTargetOpenGL, capture);
  gSavedModelPoints = gEmitModelPoints;
  gEmitModelPoints = 1;
  return true;
}

void EndLayerCapture() {
  if (!gCapture) return;
  FlushPending(gPendingLine, false);
  FlushPending(gPendingCylinder, true);
  SetSceneBackEnd(kTargetOpenGL, gSavedBackEnd);
  gEmitModelPoints = gSavedModelPoints;
  for (Stream* s : gCapture->all) s->Upload();
  gCapture = nullptr;
}

void DrawLayerBuffers(int layer, CapturePart part) {
  if (layer < 0 || layer >= kMaxLayers || gContextState != 1) return;
  LayerBuffers& b = gBuffers[PartIndex(part)][layer];
  SceneUniforms u;
  FrameAsGlMatrix(gViewFramePtr ? *gViewFramePtr : gViewFrame, u.view);
  EyeInViewSpace(u.eye);
  const bool faceted = !gUseMeshes;
  gl.BindVertexArray(gAnchorArray);
  gl.ActiveTexture(GL_TEXTURE0);
  if (b.lines.count() && UseSceneProgram(SceneProgram::kLines, u)) b.lines.Draw(GL_LINES);
  if (b.dottedLines.count() && UseSceneProgram(SceneProgram::kLines, u)) {
    glLineStipple(1, 0xF0F0);
    glEnable(GL_LINE_STIPPLE);
    b.dottedLines.Draw(GL_LINES);
    glDisable(GL_LINE_STIPPLE);
  }
  const struct {
    Stream* stream;
    SceneProgram program;
    int slices;
    double radius;
  } solids[] = {
      {&b.atomSpheres, SceneProgram::kSpheres, gAtomSlices, 0},
      {&b.unitSpheres, SceneProgram::kSpheres, gSpaceFillSlices, 0},
      {&b.cylinders, SceneProgram::kCylinders, gBondSlices, gBondRadius},
      {&b.dashes, SceneProgram::kCylinders, gBondSlices, gHBondRadius},
  };
  for (const auto& s : solids) {
    if (!s.stream->count()) continue;
    u.slices = faceted ? s.slices : 0;
    u.radius = static_cast<float>(s.radius);
    if (UseSceneProgram(s.program, u)) s.stream->Draw(GL_QUADS);
  }
  gl.BindVertexArray(0);
  EndSceneProgram();
  for (const QueuedLabel& l : b.labels) QueueGlText(l.point, l.text.c_str(), l.color);
}

void ReleaseSceneBuffersFrom(int firstLayer) {
  if (gContextState != 1 || gCapture) return;
  for (auto& part : gBuffers)
    for (int layer = firstLayer < 0 ? 0 : firstLayer; layer < kMaxLayers; ++layer) {
      LayerBuffers& b = part[layer];
      for (Stream* s : b.all) {
        if (s->bytes() == 0) continue;
        s->Begin();
        s->Upload();  // nothing drawn: gives the room back
      }
      b.labels.clear();
    }
  // The H-bonds of a layer that no longer shows them.
  for (int layer = 0; layer < firstLayer && layer < kMaxLayers; ++layer) {
    if (gLayer[layer].flags & kLayerShowHBonds) continue;
    LayerBuffers& b = gBuffers[PartIndex(CapturePart::kHBonds)][layer];
    for (Stream* s : b.all) {
      if (s->bytes() == 0) continue;
      s->Begin();
      s->Upload();
    }
  }
  ReleaseOverlayBuffersFrom(firstLayer);
  ReleaseRibbonBuffersFrom(firstLayer);
}

void ForgetSceneBuffers() {
  for (auto& part : gBuffers)
    for (LayerBuffers& b : part) {
      for (Stream* s : b.all) s->Forget();
      b.labels.clear();
    }
  gAnchorBuffer = gAnchorArray = 0;
  gContextState = 0;
  ForgetOverlayBuffers();
  ForgetRibbonBuffers();
  ForgetScenePrograms();
}

size_t LayerBufferBytes(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  size_t bytes = 0;
  for (const auto& part : gBuffers)
    for (const Stream* s : part[layer].all) bytes += s->bytes();
  return bytes;
}

LayerInstanceCounts LayerBufferCounts(int layer, CapturePart part) {
  LayerInstanceCounts c;
  if (layer < 0 || layer >= kMaxLayers) return c;
  const LayerBuffers& b = gBuffers[PartIndex(part)][layer];
  c.lines = b.lines.count();
  c.dottedLines = b.dottedLines.count();
  c.atomSpheres = b.atomSpheres.count();
  c.unitSpheres = b.unitSpheres.count();
  c.cylinders = b.cylinders.count() + b.dashes.count();
  return c;
}
