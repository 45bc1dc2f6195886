// The dialogs that set how the 3D view is drawn: the display window's size
// and view geometry, solid rendering, real-time drawing, the three lights,
// stereo, labels, the colour table, ribbons and the rock-and-roll motion.
// Each returns 0 when OK ended it, 1 on Cancel or when it cannot be made;
// settings change only on OK.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/dialogs.h"

constexpr int16_t kDisplayWindowDialogId = 129;
constexpr int16_t kSolid3DDialogId = 130;
constexpr int16_t kRealTimeDialogId = 133;
constexpr int16_t kLightsDialogId = 134;
constexpr int16_t kStereoDialogId = 136;
constexpr int16_t kLabelsDialogId = 137;
constexpr int16_t kColorsDialogId = 145;
constexpr int16_t kRibbonsDialogId = 147;
constexpr int16_t kRockAndRollDialogId = 161;

// "Display Window Attributes". budget: the pixel count above which the
// warning picture shows (the toolbar passes the largest image the GL can
// draw). While "Maintain Proportions" is checked a new width or height
// changes the other field at once; OK resizes the window.
int RunDisplayWindowDialog(int64_t budget);
// The pixel budget the toolbar passes: the largest viewport of the GL (or
// a 4096 x 4096 picture when no GL window is open), as a 64-bit product.
int64_t DisplayPixelBudget();
int RunSolid3DDialog();
// DLOG 130 as a prompt for three whole numbers under a title (^0): items
// 12 to 14 hidden unless the title's second character is "R", items 8 and
// 9 shown as plain text when it is "E".
int RunThreeNumbersDialog(const std::string& title, int16_t& a, int16_t& b, int16_t& c);
int RunRealTimeDialog();
int RunLightsDialog();
int RunStereoDialog();
int RunLabelsDialog();
int RunColorsDialog();
int RunRibbonsDialog();
int RunRockAndRollDialog();

// Fill and apply operations (apply: false when a field was refused, the
// dialog then staying open with nothing stored).
void FillDisplayWindowDialog(DialogPtr d);
bool ApplyDisplayWindowDialog(DialogPtr d);
void FillSolid3DDialog(DialogPtr d);
bool ApplySolid3DDialog(DialogPtr d);
void FillRealTimeDialog(DialogPtr d);
bool ApplyRealTimeDialog(DialogPtr d);
void FillLightsDialog(DialogPtr d);
bool ApplyLightsDialog(DialogPtr d);
void FillStereoDialog(DialogPtr d);
bool ApplyStereoDialog(DialogPtr d);
void FillRibbonsDialog(DialogPtr d);
bool ApplyRibbonsDialog(DialogPtr d);
void FillRockAndRollDialog(DialogPtr d);
bool ApplyRockAndRollDialog(DialogPtr d);
