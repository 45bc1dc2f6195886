// The table of what the analysis library calls outside itself; every member
// starts empty (see analysis/analysis_hooks.h for what happens then).
#include "analysis/analysis_hooks.h"

AnalysisHooks gAnalysisHooks;
