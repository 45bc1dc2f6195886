// The pick tools' shared state, their common start and end, and the prompt
// line in the toolbar's status band (see pick_state.h).
#include "analysis/pick_state.h"

#include <algorithm>

#include "analysis/analysis_hooks.h"
#include "model/number_format.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/cursors.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "view/display_window.h"

PickRecord gPicks[kPickCount];
uint8_t gPickVariant = 0;
uint8_t gPickAllLayers = 0;
int32_t gSavedToolbarTool = 0;
uint16_t gPickModifiers = 0;

namespace {

const RGBColor kBandGrey{0xC000, 0xC000, 0xC000};
const RGBColor kPromptRed{65535, 0, 0};

// The prompt box; the status box starts 28 pixels right of it and ends 520
// pixels right of the prompt box's right edge.
constexpr int kPromptLeft = 43, kPromptTop = 39, kPromptRight = 195, kPromptBottom = 51;
constexpr int kStatusLeft = kPromptRight + 28, kStatusRight = kPromptRight + 520;

std::string CutText(const std::string& text) {
  if (text.size() <= kPickTextLimit) return text;
  size_t end = kPickTextLimit;
  // Never leave half of a UTF-8 character: back up over continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void FillBox(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, left, top, right, bottom);
  RGBForeColor(&kBandGrey);
  FillRect(&r, &kBlackPattern);
}

// A small triangle of vertical lines, each one pixel shorter at both ends
// than the one before, closed by a dot: pointing right (step +1) or left
// (step -1) from column x over rows top..bottom.
void DrawArrow(int x, int step, int top, int bottom) {
  while (bottom - top >= 1) {
    MoveTo(x, top);
    LineTo(x, bottom);
    x += step;
    ++top;
    --bottom;
  }
  MoveTo(x, top);
  LineTo(x, top);
}

}  // namespace

void SetPromptText(const std::string& text) { gPromptText = CutText(text); }

void SetResultText(const std::string& text) {
  gResultText = CutText(text);
  gRedrawFlags |= kRedrawPromptLine;
}

void BeginPickTool() {
  gPickVariant = 0;
  gPickAllLayers = 0;
  gPromptText.clear();
  gResultText.clear();
  gPickStep = 0;
  gSavedToolbarTool = gToolbarTool;
  gToolbarTool = 0;
  InitCursor();
  gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
}

int32_t EndPickTool() {
  gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
  gPickStep = gPickTool = kNoPickTool;
  gPromptText = gMoveSelectionOnly ? "     Move Selection" : "        Move All";
  gResultText.clear();
  // The parked tool comes back once: an end while no tool runs (menu
  // commands end any tool before they start) keeps the toolbar's choice.
  if (gSavedToolbarTool != 0) gToolbarTool = gSavedToolbarTool;
  gSavedToolbarTool = 0;
  return gToolbarTool;
}

void StartPickTool(int32_t tool, const std::string& prompt) {
  BeginPickTool();
  SetPromptText(prompt);
  gPickTool = tool;
}

void AdvancePick(int32_t step, const std::string& prompt) {
  SetPromptText(prompt);
  gPickStep = step;
  DrawPromptLine();
}

void RestartPickCycle(const std::string& prompt) {
  SetPromptText(prompt);
  gPickStep = 0;
  gRedrawFlags |= kRedrawPromptLine | kRedrawDisplay;
}

// The toolbar as the drawing port, its foreground colour kept, for the
// length of one drawing.
class ToolbarPort {
 public:
  explicit ToolbarPort(WindowPtr w) {
    GetPort(&saved_);
    SetPort(w);
    GetForeColor(&fore_);
  }
  ~ToolbarPort() {
    RGBForeColor(&fore_);
    SetPort(saved_);
  }

 private:
  GrafPtr saved_ = nullptr;
  RGBColor fore_{};
};

namespace {
// The rotamer arrows' place: h 370 to 396, or just after a status text that
// runs that far (a phi/psi read-out), so they never hide its end.
constexpr int kRotamerArrowsLeft = 370, kRotamerArrowsLastLeft = 640;
int gRotamerArrowsLeft = kRotamerArrowsLeft;
// The torsion arrows reach above and below the status box and into the
// view-name area: once drawn, the toolbar is drawn whole when they go.
bool gTorsionArrowsDrawn = false;
}  // namespace

int RotamerArrowsLeft() { return gRotamerArrowsLeft; }

void DrawStatusText(const std::string& text) {
  auto* w = static_cast<WindowPtr>(gToolbarSlot.window);
  if (!w) return;
  ToolbarPort port(w);
  FillBox(kStatusLeft, kPromptTop, kStatusRight, kPromptBottom);
  RGBForeColor(&kPromptRed);
  TextSize(10);
  MoveTo(kStatusLeft, kPromptBottom - 2);
  DrawString(text);
  const int textEnd = kStatusLeft + StringWidth(text);
  gRotamerArrowsLeft = std::clamp(textEnd + 6, kRotamerArrowsLeft, kRotamerArrowsLastLeft);
  if (gMutationActive) {
    DrawArrow(gRotamerArrowsLeft + 18, 1, 39, 46);
    DrawArrow(gRotamerArrowsLeft + 7, -1, 39, 46);
  }
  if (!gTorsionActive && gTorsionArrowsDrawn) {
    // The lower arrows end on row 53, the window's own background between
    // the band and the bottom line, which no band fill covers.
    gTorsionArrowsDrawn = false;
    Rect edge;
    SetRect(&edge, 405, 53, 426, 54);
    EraseRect(&edge);
    gRedrawFlags |= kRedrawToolbar;
  }
  if (gTorsionActive) {
    gTorsionArrowsDrawn = true;
    DrawArrow(420, 1, 36, 43);
    DrawArrow(409, -1, 36, 43);
    DrawArrow(420, 1, 46, 53);
    DrawArrow(409, -1, 46, 53);
    for (int t = 0; t < gTorsionCount && t < 5; ++t) {
      DrawArrow(484, 1, 2 + 10 * t, 9 + 10 * t);
      DrawArrow(473, -1, 2 + 10 * t, 9 + 10 * t);
    }
  }
}

void DrawPromptLine() {
  auto* w = static_cast<WindowPtr>(gToolbarSlot.window);
  if (!w) return;
  {
    ToolbarPort port(w);
    TextSize(10);
    FillBox(kStatusLeft, kPromptTop, kStatusRight, kPromptBottom);
    InitCursor();
    FillBox(kPromptLeft, kPromptTop, kPromptRight, kPromptBottom);
    RGBForeColor(&kPromptRed);
    MoveTo(kPromptLeft, kPromptBottom - 2);
    DrawString(gPromptText);
    DrawStatusText(gResultText);
  }
  gRedrawFlags &= ~kRedrawPromptLine;
  DiscardDisplayPresses();
}

void ShowSigmaStatus(double level) { SetResultText("sigma: " + FormatReal(level, 2)); }
