// Limits on the size of the 3D display window, shared by the Display Window
// dialog and the preferences file, so a size read from a file can never be
// one the dialog would not accept (a zero height would later divide by
// zero when proportions are kept).
#pragma once

constexpr int kMinDisplayWidth = 200;   // the dialog raises smaller widths to this
constexpr int kMinDisplayHeight = 1;
constexpr int kMaxDisplaySize = 16384;  // either side, in pixels

inline bool IsDisplayWidthAllowed(long width) { return width >= kMinDisplayWidth && width <= kMaxDisplaySize; }
inline bool IsDisplayHeightAllowed(long height) { return height >= kMinDisplayHeight && height <= kMaxDisplaySize; }
