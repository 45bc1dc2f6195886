// Part of every test program above the Toolbox layer: a fault the debug
// build's checks report (model/check_faults.h) fails the running test at
// once with its line. A test that provokes a fault on purpose holds a
// CheckFaultCapture while it does, and reads the lines from it instead.
#pragma once

#include <string>
#include <vector>

#include "model/check_faults.h"

class CheckFaultCapture {
 public:
  CheckFaultCapture();
  ~CheckFaultCapture();
  CheckFaultCapture(const CheckFaultCapture&) = delete;
  CheckFaultCapture& operator=(const CheckFaultCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // Every line taken so far, one a line, for a failure message.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  CheckFaultListener outer_;
};
