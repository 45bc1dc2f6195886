// The progress box "Completion" (350 x 50 pixels at h 100, v 100): a title
// line at h 16, v 18 and a bar framed from h 16 to 320 on rows 25 to 41,
// filled on rows 28 to 38. The scale (bar pixels per unit of work) is fixed
// when the box opens or its message number changes; each call paints only
// the part done since the previous call. A held mouse button is the cancel
// request.
//
// Departures, each a fault mended: a total of 0 (or below) gives no fill
// instead of an infinite scale turned into a pixel count, and an amount done
// beyond the total (or below 0) fills to the end (or start) of the frame,
// never outside it.
#include "shell/progress.h"

#include <algorithm>
#include <cmath>

#include "shell/alerts.h"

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
