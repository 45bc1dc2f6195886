// Connects the searches and analyses of this part of the program to the
// windows, menus and text-window clicks that call them: the Ramachandran
// plot, sequence and pattern search, secondary-structure matching, the
// request forms and manual pages.
#include "shell/search_link.h"

#include "analysis/pattern_search.h"
#include "analysis/ramachandran.h"
#include "analysis/request_forms.h"
#include "analysis/sse_matching.h"
#include "model/environment.h"
#include "shell/rama_window.h"

void InstallSearchLinks() {
  InstallRamaPlot();
}
