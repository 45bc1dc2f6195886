// The windows' service hooks: those whose parts are built are connected
// here, the others stay null until their parts install them.
#include "shell/window_services.h"

#include "analysis/alignment.h"
#include "analysis/measure_tools.h"

WindowServices gWindowServices = [] {
  WindowServices s;
  s.CenterViewOnGroup = CenterViewOnGroup;
  s.SubstitutionScore = SubstitutionScore;
  return s;
}();
