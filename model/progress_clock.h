// When a long structure computation reports to the progress box: the first
// report comes two seconds (120 ticks) after the start, so short runs never
// open the box, and later ones half a second (30 ticks) after the previous.
// The computation asks Due() after each outer step and, when it is due,
// calls UpdateProgress itself; Close() shuts the box if a report opened it.
#pragma once

#include <chrono>

#include "model/alerts.h"

// Seconds before the first report and between reports (tests set them to 0
// to see every step reported).
inline double gProgressFirstReport = 2.0;
inline double gProgressInterval = 0.5;

class ProgressClock {
 public:
  ProgressClock() : next_(Now() + gProgressFirstReport) {}
  // A first report `factor` times later than usual (work that is mostly
  // short and reports only when it drags on).
  explicit ProgressClock(double factor) : next_(Now() + factor * gProgressFirstReport) {}

  // Reports when due; true when the user asked to cancel.
  bool Report(int message, long total, long done) {
    const double now = Now();
    if (now < next_) return false;
    opened_ = true;
    const bool cancel = UpdateProgress(message, total, done) != 0;
    next_ = Now() + gProgressInterval;
    return cancel;
  }

  // Reports now, due or not (work known to be long opens the box at once).
  bool ReportNow(int message, long total, long done) {
    next_ = Now();
    return Report(message, total, done);
  }

  // Whether a report opened the box (and Close has not shut it since).
  bool Opened() const { return opened_; }

  void Close() {
    if (opened_) CloseProgress();
    opened_ = false;
  }

 private:
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  double next_;
  bool opened_ = false;
};
