// Fault lines of the debug build's checks (see check_faults.h).
#include "model/check_faults.h"

#include <cstdio>
#include <utility>

namespace {
// Empty until a listener is set; until then a fault is only printed.
CheckFaultListener gCheckFaultListener;
}  // namespace

// Prints before calling the listener, so the line is out even if the listener aborts.
void ReportCheckFault(int layer, const std::string& what) {
  const std::string line = "layer " + std::to_string(layer) + ": " + what;
  std::fprintf(stderr, "%s\n", line.c_str());
  if (gCheckFaultListener) gCheckFaultListener(line);
}

// Moves the old listener out to the caller.
CheckFaultListener SetCheckFaultListener(CheckFaultListener listener) {
  return std::exchange(gCheckFaultListener, std::move(listener));
}
