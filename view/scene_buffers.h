// Buffered drawing of the 3D view: the spheres, bond cylinders and bond
// lines of a layer's groups kept in OpenGL buffer objects and drawn with a
// few instanced calls (view/gl_shaders.h), instead of one immediate-mode
// call per primitive.
//
// Every frame the group emitters still run, in the same order and with the
// same drawing state as for immediate mode, but into a capture back end
// that keeps each primitive in model coordinates (the view frame is applied
// by the shaders). The capture is compared, instance by instance, with what
// the layer's buffers already hold; only instances that differ are
// uploaded. So a frame where nothing changed (a turn of the view, a redraw)
// uploads nothing; a change of coordinates, display bits, colours or any
// setting the emitters read uploads what it changed, in the next frame.
// The two halves of a bond (emitted one after the other, meeting at the
// midpoint) become one instance with a colour per half.
//
// Buffered drawing is used when the context offers OpenGL 3.3 with GLSL
// 3.30 in a compatibility profile and the OpenGL target has its own back
// ends; otherwise (and when switched off) the immediate mode draws as
// before. Group labels met during the capture are kept with the layer and
// queued for drawing after the scene at every pass. Dotted H-bond lines are
// kept in their own buffer and drawn stippled. A layer's H-bonds are
// captured the same way into a set of buffers of their own.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReferenceFrame;

// Use buffers when the context allows it (default on). Tests and the
// benchmark switch it off to compare with immediate mode.
void SetSceneBuffersEnabled(bool enabled);
bool SceneBuffersEnabled();
// True when buffered drawing is on and possible in the current context
// (OpenGL target, the context's programs built); the overlay and ribbon
// buffers (view/overlay_buffers.h, view/ribbon_buffers.h) ask it too.
bool SceneBuffersUsable();

// What a capture holds: the primitives of the layer's groups, or those of
// its H-bonds (kept apart, since they are drawn among the overlays and not
// in every frame).
enum class CapturePart { kGroups, kHBonds };

// Starts capturing the primitives of layer for the current context; false
// (and nothing changed) when buffered drawing is not possible now, and the
// caller draws in immediate mode. While capturing, the OpenGL target's back
// ends are the capture's and the primitives arrive in model coordinates.
bool BeginLayerCapture(int layer, CapturePart part = CapturePart::kGroups);
// Ends the capture, restores the back ends and uploads what changed.
void EndLayerCapture();
// Draws the layer's buffers into the current pass (in the camera and
// lighting of the frame) and queues its group labels.
void DrawLayerBuffers(int layer, CapturePart part = CapturePart::kGroups);

// Gives back the buffers of the layers from firstLayer on (slots no longer
// in use), and those of H-bonds, dots and surfaces switched off in the
// layers before it, for the current context.
void ReleaseSceneBuffersFrom(int firstLayer);

// The context is going away (its objects with it): forget every buffer,
// program and entry point; the next context starts afresh.
void ForgetSceneBuffers();

// A reference frame as a column-major matrix for glMultMatrixf or a shader:
// view point = (p - centre) M + translation.
void FrameAsGlMatrix(const ReferenceFrame& frame, float out[16]);
// The eye of this pass in view coordinates: the camera's model-view
// matrix (look-at and stereo squash, column-major) taken back from the
// eye-space origin.
void EyeInViewSpace(float out[3]);

// Counts for tests and the benchmark: buffer uploads (each glBufferData or
// glBufferSubData of instance data) and their bytes, since start-up.
extern uint64_t gSceneBufferUploads;
extern uint64_t gSceneBufferUploadBytes;
// Bytes the layer's buffers (both parts) hold on the GL side; and the instance counts of
// its last capture (lines, dotted lines, atom spheres, space-filling
// spheres, cylinders).
size_t LayerBufferBytes(int layer);
struct LayerInstanceCounts {
  size_t lines = 0, dottedLines = 0, atomSpheres = 0, unitSpheres = 0, cylinders = 0;
};
LayerInstanceCounts LayerBufferCounts(int layer, CapturePart part = CapturePart::kGroups);
