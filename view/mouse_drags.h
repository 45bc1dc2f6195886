// Dragging in the 3D view: rotation, translation, zoom and slab. Each is a
// drag handler (phase 1 begin, 0 move, 2 end; dx, dy in pixels since the
// previous call, window y downward; the Control-only, Option-only and
// Control+Option states) and gMotionHandler names the one in force.
// Rotation and translation turn the view when every layer may move, the
// movable layers one by one when some layer is fixed, and the selected
// groups of the current layer in "Move Selection" mode. Angles are one
// degree per pixel.
#pragma once

#include <cstdint>

#include "model/reference_frame.h"

int RotateDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption);
int TranslateDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption);
int ZoomDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption);
int SlabDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption);

// Bit l set for each layer 0..gLastLayer flagged "can move"; count gets
// how many.
uint32_t MovableLayerMask(int& count);
// 0 when some layer can move; else the alert "Cannot move anything because
// no layer is marked as 'can move' in the control Panel" and 1.
int CheckMovableLayers();
// Remember gGlFrameDrawn at the start of a drag; put it back and clear
// gInMotion at the end.
void SaveDragDrawState();
void EndDragDrawState();

// The layer frame that carries the unit points (1,0,0), (0,1,0), (0,0,1),
// (0,0,0), (-1,0,0), (0,-1,0), (0,0,-1) onto the layer's seven axis points
// (through gViewHooks.FitCoordinateSets when installed).
void RefitLayerFrame(int layer);

// Drag state.
extern ReferenceFrame gDragFrame;     // rotation and translation of this drag
extern uint8_t gDragMovesLayers;      // the drag moves the movable layers
extern double gZoomDragFactor;        // product of this zoom drag's factors
extern double gZoomStep;              // factor of the last zoom step

// Zoom limits; a one-pixel zoom step that would leave them is refused.
constexpr double kMinZoom = 1e-5;
constexpr double kMaxZoom = 1e5;
