// The Align window: the multiple sequence alignment of all loaded layers.
// One row of one-letter codes per structure layer (in gAlignRowOrder), the
// raw-sequence layer in a row of its own above them, and a line of
// similarity marks between the two; selected residues highlighted; the
// residue under the pointer named (with its backbone RMS to the reference
// residue) and flashed in the 3D view; optionally a 150-pixel plot of the
// current layer's per-residue energy above the rows. Dragging a layer's
// name reorders the rows; clicking it makes the layer current; dragging
// over residues selects them. The idle service redraws it for dirty bit 0x4.
#pragma once

#include <cstdint>
#include <string>

// Height of the plot area: 150 when shown, else 0.
int AlignPlotHeight();

// Closes the window when open and makes it again, scrolled to firstColumn.
// 0, or 1 when no window was made.
int OpenAlignWindow(int firstColumn);
// After layers were added or removed: the height follows the structure
// layers; moved up 10 pixels when it would reach the bottom 8 pixels of
// the screen.
void FitAlignWindow();
// Scroll range 0 .. longest alignment - visible columns.
void SetAlignScrollRange();
int AlignScrollValue();
// Redraws count columns from scroll value + first.
void DrawAlignWindow(int first, int count);
void DrawAlignStatus(const std::string& text);
// The text of the status strip now.
const std::string& AlignStatusText();
// The similarity marks of count columns from firstColumn (raw sequence
// against the reference layer); empty when there is no pair to compare.
std::string AlignSimilarityLine(int firstColumn, int count);

// Where a point of the window lies.
struct AlignHit {
  int layer = -1;          // -1: none
  int row = -2;            // structure row, -1 the raw-sequence row
  int column = -1;         // alignment column under the point, -1 outside the cells
  uint32_t group = 0xFFFFFFFF;  // the group at that column, 0xFFFFFFFF none
};
// Only drawn cells count: a point in the plot, between rows, left of the
// first cell or right of the last visible one hits no column.
AlignHit AlignHitAt(int h, int v);

// A click that is not in the scroll bar: the plot toggle and its controls,
// the help and preview icons, the names (a drag reorders the rows). Returns
// the layer of a click on a residue cell, with its group in *group, for the
// selection drag; -1 when the click was handled here.
int AlignWindowClick(int h, int v, uint32_t* group);
// The drag over residues: selects (or deselects) amino acids from the first
// cell hit to the one under the pointer; with shift the same columns in the
// other layers; with option the view is centred on the residue instead.
void TrackAlignSelection(int h, int v, bool shift, bool control, bool option);
// The pointer over the window (blink chooses the flash colour), and the
// pointer gone from it.
void AlignWindowHover(int h, int v, bool blink);
void ClearAlignHighlight();
// Scrolls by columns (arrows +-1, pages +- visible columns).
void ScrollAlignWindow(int step);
void AlignWindowGrown(int width, int height);

// Row drags: the layer moves from its row to just below the marker row
// target (-1: the top). Rows in between shift; the row order is rebuilt.
void MoveAlignRow(int layer, int target);

// Connects the window to the event loop and the idle service.
void InstallAlignWindow();
