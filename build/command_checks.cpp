// The checks around every user action (see command_checks.h).
#include "build/command_checks.h"

#include "build/group_reference_check.h"
#include "model/check_faults.h"
#include "model/state.h"

void NoteBeforeUserAction() {
#ifndef NDEBUG
  // What the indices kept aside name as the action begins: clicks between
  // commands set them anew.
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) NoteGroupReferences(layer);
#endif
}

void CheckAfterUserAction([[maybe_unused]] const std::string& what) {
#ifndef NDEBUG
  // An action that left an index naming another group than it named says
  // so at once, before later actions build on it.
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer)
    for (const std::string& fault : CheckGroupReferences(layer)) ReportCheckFault(layer, fault);
#endif
}
