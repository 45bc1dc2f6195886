// The three small table windows drawn in 9-point Monaco: Layers Infos (one
// row per layer with its display and state bits), Surface Infos (one row
// per cavity of the current layer's surface: area, volume, shown, colour)
// and EDM Infos (two rows per map slot, one per contour level: shown,
// dotted, sigma level, coarse contouring, unit cell, colour). Each has a
// help icon in its top-left corner. The idle service redraws them for dirty
// bits 0x20, 0x1000 and 0x40. A window whose rows do not all fit on the
// screen is as tall as the screen allows, with a scroll bar right of the
// table (the slot's scrollBar2; visibleCount the rows shown); the clicks
// below take the row from the first row shown.
#pragma once

#include <cstdint>

// Layers Infos.
int OpenLayerInfo();
// After layers were added or removed: 460 x (11 x last layer + 34), moved
// up 10 pixels when it would reach the bottom 8 pixels of the screen, and
// no taller than the screen below it (the rest scrolls).
void FitLayerInfoWindow();
void DrawLayerInfo();
// modifiers as in the event record. 0, or -1 when the click did nothing.
int LayerInfoClick(int h, int v, uint16_t modifiers);

// Surface Infos, on the current layer's cavities.
int OpenSurfaceInfo(int layer);
void DrawSurfaceInfo();
int SurfaceInfoClick(int h, int v, uint16_t modifiers);

// EDM Infos.
int OpenEdmInfo();
void FitEdmInfoWindow();
void DrawEdmInfo();
int EdmInfoClick(int h, int v, uint16_t modifiers);

// The layer windows refitted after layers were added or removed (loads,
// closes, symmetry copies); with reopen, the Control Panel, Align and Layers
// Infos windows open again when they were open at the last close-all.
void RefitLayerWindows(bool reopen);

// Connects the three windows to the event loop, the idle service and the
// model's hooks.
void InstallInfoWindows();
