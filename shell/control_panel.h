// The Control Panel: the table of the current layer's groups, one 12-pixel
// row per group with its chain, secondary structure and name, check marks
// for what is shown of it (group, side chain, label, dots, ribbon) and a
// swatch of its colour. Clicks and drags switch those bits on ranges of
// groups, select groups, chains or secondary-structure elements, and paint
// groups. Its header shows the layer's name (a pop-up of all layers), the
// layer's "visible" and "can move" boxes and the pop-ups of the colour
// target and the dot kind. The idle service draws the header for dirty bit
// 0x80 and the rows for 0x2.
#pragma once

#include <cstdint>

// Columns of the table, by the h of a click.
enum class PanelColumn { kNone, kChain, kStructure, kName, kShow, kSide, kLabel, kDots, kRibbon, kColor };
PanelColumn PanelColumnAt(int h);
// The group flag of a column (0 for columns without one); the dots column
// follows gDotType.
uint32_t PanelColumnFlag(PanelColumn column);

// Colour index of the 3D background, recomputed at each row redraw: a
// group colour equal to it means "by atom type" and shows as "-".
extern int32_t gPanelBackgroundIndex;

// Opens the panel (or brings it to the front) showing layer; 0, or 1 when
// the window cannot be made.
int OpenControlPanel(int layer);
void DrawControlPanelHeader(int layer);
// Rows first to last - 1; first = last = 0: the visible rows.
void DrawControlPanelRows(int layer, int first, int last);
// A click at local h, v that is not in a control; modifiers as in the
// event record (shiftKey, cmdKey, optionKey).
void ControlPanelClick(int h, int v, int layer, uint16_t modifiers);
// Scroll range 0 .. group count - visible rows (0 .. 0 when all fit).
void SetControlPanelScrollRange(int layer);
// The first group shown (the scroll bar's value); 0 when the panel is closed.
int PanelScrollValue();
void SetPanelScrollValue(int value);
// Sets (value non-zero) or clears the column's flag of the groups from..to
// in either order, both ends kept within the layer; in the colour column
// stores value as the colour index of the colour target.
void SetPanelCells(int h, int from, int to, int value, int layer);
// The group's bit of the column (non-zero when set); 0 for a row without
// group; -1 in the colour column.
int PanelCellValue(int h, int row, int layer);
// The layer chosen in the name pop-up, or gCurrentLayer.
int PanelLayerPopup(int h, int v);
// which 0: the six colour targets; 1: the three dot kinds. The chosen
// entry, or the current one.
int PanelOptionPopup(int h, int v, int count, int which);
// Scrolls by rows (arrows +-1, pages +- the visible rows), drawing only the
// rows that came into view after a one-row step.
void ScrollControlPanel(int step);
// After the window's height changed.
void ControlPanelGrown(int width, int height);

// Connects the panel to the event loop, the idle service and the scroll-bar
// reader and writer.
void InstallControlPanel();
