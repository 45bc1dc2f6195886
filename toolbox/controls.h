// Control Manager: push buttons, check boxes, radio buttons, scroll bars and
// pop-up fields drawn with QuickDraw into their window's port and tracked
// with the mouse in the manner of the Toolbox. Rectangles are local to the
// owner window. Values, minimums and maximums are 32-bit (scroll ranges of
// large structures exceed 16 bits).
//
// Controls belong to their window and go with it when it is disposed.
//
// Scroll bars are vertical when their rectangle is taller than wide, with
// 16-pixel arrows and a 16-pixel thumb. TrackControl follows the mouse live:
// while an arrow or the page area is held down the action procedure is
// called again and again; while the thumb is dragged the value follows the
// pointer and the action procedure is called at each change
// (kControlIndicatorPart). Without an action procedure the arrows step the
// value by 1 and the page areas by a tenth of the range.
//
// A pop-up field shows its title, then its current choice in a framed box
// with a shadow and a down triangle; clicking it opens the list of choices
// (PopupListSelect below); its value is the chosen row from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/types.h"

struct ControlRecord;
using ControlHandle = ControlRecord*;
using ControlRef = ControlRecord*;

// Control definitions (procIDs).
constexpr int16_t pushButProc = 0;
constexpr int16_t checkBoxProc = 1;
constexpr int16_t radioButProc = 2;
constexpr int16_t scrollBarProc = 16;
constexpr int16_t popupMenuProc = 1008;

// Part codes.
constexpr int16_t kControlNoPart = 0;
constexpr int16_t kControlMenuPart = 2;
constexpr int16_t kControlButtonPart = 10;
constexpr int16_t kControlCheckBoxPart = 11;
constexpr int16_t kControlUpButtonPart = 20;
constexpr int16_t kControlDownButtonPart = 21;
constexpr int16_t kControlPageUpPart = 22;
constexpr int16_t kControlPageDownPart = 23;
constexpr int16_t kControlIndicatorPart = 129;
// HiliteControl: 0 active, 1..253 that part highlighted, 255 dimmed.
constexpr int16_t kControlInactivePart = 255;

using ControlActionProc = std::function<void(ControlHandle control, int16_t part)>;

// Null when the window is not valid.
ControlHandle NewControl(WindowPtr owner, const Rect* bounds, const char* title, bool visible, int32_t value,
                         int32_t min, int32_t max, int16_t procID, long refCon);
void DisposeControl(ControlHandle control);
void KillControls(WindowPtr owner);
bool IsValidControl(ControlHandle control);
// The window's controls, first made first.
std::vector<ControlHandle> GetWindowControls(WindowPtr owner);

void DrawControls(WindowPtr owner);
void Draw1Control(ControlHandle control);
void ShowControl(ControlHandle control);
void HideControl(ControlHandle control);
bool IsControlVisible(ControlHandle control);
void HiliteControl(ControlHandle control, int16_t hilite);
int16_t GetControlHilite(ControlHandle control);

// The part of a visible, active control under the local point, and the
// control; kControlNoPart (control null) where there is none.
int16_t FindControl(Point local, WindowPtr owner, ControlHandle* control);
int16_t TestControl(ControlHandle control, Point local);
// Follows the mouse from a click at local until the button is released; the
// part released in, or 0 when the pointer left the part (a push button or
// check box is then not pressed). With action null the control's own action
// procedure (SetControlAction) is used.
int16_t TrackControl(ControlHandle control, Point local, const ControlActionProc& action = nullptr);

int32_t GetControlValue(ControlHandle control);
void SetControlValue(ControlHandle control, int32_t value);  // kept within min..max, redrawn
int32_t GetControlMinimum(ControlHandle control);
void SetControlMinimum(ControlHandle control, int32_t min);
int32_t GetControlMaximum(ControlHandle control);
void SetControlMaximum(ControlHandle control, int32_t max);
void SetControlTitle(ControlHandle control, const char* title);
void GetControlTitle(ControlHandle control, std::string* title);
void MoveControl(ControlHandle control, int h, int v);  // new top-left, local
void SizeControl(ControlHandle control, int width, int height);
void GetControlBounds(ControlHandle control, Rect* bounds);
long GetControlReference(ControlHandle control);
void SetControlReference(ControlHandle control, long refCon);
void SetControlAction(ControlHandle control, ControlActionProc action);
int16_t GetControlProcID(ControlHandle control);
WindowPtr GetControlOwner(ControlHandle control);

// Pop-up fields: the choices shown (the value is the chosen row from 1).
// A pop-up made with a MENU resource id as its minimum takes that menu's
// item texts; SetPopupControlItems replaces them.
void SetPopupControlItems(ControlHandle control, const std::vector<std::string>& items);
std::vector<std::string> GetPopupControlItems(ControlHandle control);

// A list of rows shown in a borderless window over the owner window, top-left
// at the local point topLeft, tracked while the mouse button is held down.
// Returns the row (from 0) under the pointer when the button is released, or
// -1 outside the list. current (or -1) is drawn highlighted at the start.
struct PopupListStyle {
  int16_t font = 0;
  int16_t size = 12;
  int16_t rowHeight = 16;
  int16_t width = 0;  // 0: the widest row
  // topLeft.v is where the click was: the list opens with the current row
  // centred there, so that a click without a move keeps the choice.
  bool currentAtClick = false;
};
int PopupListSelect(WindowPtr owner, Point topLeft, const std::vector<std::string>& rows, int current,
                    const PopupListStyle& style);
