// The progress box "Completion" (350 x 50 pixels at h 100, v 100): a title
// line at h 16, v 18 and a bar framed from h 16 to 320 on rows 25 to 41,
// filled on rows 28 to 38. The scale (bar pixels per unit of work) is fixed
// when the box opens or its message number changes; each call paints only
// the part done since the previous call. A held mouse button, or a click on
// the box since the previous call, is the cancel request.
//
// Departures, each a fault mended: a total of 0 (or below) gives no fill
// instead of an infinite scale turned into a pixel count, and an amount done
// beyond the total (or below 0) fills to the end (or start) of the frame,
// never outside it. A click on the box cancels even when it was over before
// the next call: the button's state alone lost every quick click.
#include "ui/progress.h"

#include <algorithm>
#include <cmath>

#include "model/window_slots.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"

std::string ProgressTitle(int message, double total, double done) {
  if (message != 0) return GetMessageText(message);
  auto kilobytes = [](double bytes) {
    if (!std::isfinite(bytes) || bytes < 0) return std::string("0");
    return std::to_string(static_cast<long long>(std::min(bytes, 9.0e18)) / 1024);
  };
  std::string text = "KBytes Downloaded: " + kilobytes(done);
  if (total != 0) text += " of " + kilobytes(total);
  return text;
}

double ProgressScale(double total) {
  if (!(total > 0) || !std::isfinite(total)) return 0;
  return (kProgressBarRight - kProgressBarLeft) / total;
}

int ProgressBarEnd(double scale, double done) {
  if (!(scale > 0) || !std::isfinite(done)) return kProgressBarLeft;
  double end = kProgressBarLeft + done * scale;
  end = std::clamp(end, static_cast<double>(kProgressBarLeft), static_cast<double>(kProgressBarRight));
  return static_cast<int>(end);
}

// --- The box ---------------------------------------------------------------------

namespace {

int gProgressMessage = 0;
double gProgressScale = 0;
int gProgressBarEnd = kProgressBarLeft;  // right end of the part painted so far

WindowPtr ProgressWindow() {
  auto* w = static_cast<WindowPtr>(gProgressWindow.window);
  return IsValidWindow(w) ? w : nullptr;
}

void DrawTitleAndFrame(WindowPtr w, const std::string& title, bool eraseAll) {
  GrafPtr keep = CurrentPort();
  SetPort(w);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  TextFont(systemFont);
  TextSize(12);
  Rect r;
  if (eraseAll) {
    SetRect(&r, 0, 0, kProgressBoxWidth, kProgressBoxHeight);
  } else {
    SetRect(&r, 0, 0, kProgressBoxWidth, kProgressBarTop);  // the title line only
  }
  EraseRect(&r);
  MoveTo(kProgressBarLeft, 18);
  DrawString(title);
  SetRect(&r, kProgressBarLeft, kProgressBarTop, kProgressBarRight, kProgressBarBottom);
  FrameRect(&r);
  SetPenState(&pen);
  SetPort(keep);
}

// Hands what was drawn to the screen now (drawing reaches it at event waits).
void ShowDrawing() {
  EventRecord e;
  EventAvail(0, &e);
}

}  // namespace

bool OpenProgressWindow(int message, double total, double done) {
  WindowPtr w = ProgressWindow();
  if (!w) {
    Rect bounds;
    SetRect(&bounds, kProgressBoxLeft, kProgressBoxTop, kProgressBoxLeft + kProgressBoxWidth,
            kProgressBoxTop + kProgressBoxHeight);
    w = NewCWindow(nullptr, &bounds, "Completion", false, dBoxProc, kFirstWindowOfClass, false, 0);
    if (!w) return false;
    gProgressWindow.window = w;
    ShowWindow(w);
  }
  gProgressMessage = message;
  DrawTitleAndFrame(w, ProgressTitle(message, total, done), true);
  gProgressScale = ProgressScale(total);
  gProgressBarEnd = kProgressBarLeft;
  ShowDrawing();
  return true;
}

int UpdateProgressWindow(int message, double total, double done) {
  if (!ProgressWindow() || message == 0 || message != gProgressMessage) OpenProgressWindow(message, total, done);
  WindowPtr w = ProgressWindow();
  if (!w) return 0;
  // A click on the box since the last call cancels as a held button does:
  // calls come half a second or more apart, and a click between two of them
  // leaves no button down to see.
  if (TakeQueuedClick(w) || WaitMouseUp()) return 1;
  int left = gProgressBarEnd;
  int right = ProgressBarEnd(gProgressScale, done);
  DrawTitleAndFrame(w, ProgressTitle(message, total, done), false);
  if (right > left) {
    GrafPtr keep = CurrentPort();
    SetPort(w);
    Rect fill;
    SetRect(&fill, left, kProgressFillTop, right, kProgressFillBottom);
    PaintRect(&fill);
    SetPort(keep);
  }
  gProgressBarEnd = right;
  ShowDrawing();
  ServeWindowsWhileModal();
  return 0;
}

void CloseProgressWindow() {
  if (WindowPtr w = ProgressWindow()) DisposeWindow(w);
  gProgressWindow.window = nullptr;
}
