// The checks the debug build runs around every user action: a menu
// command, the end of a drag in the view, a click in a list or text
// window. As an action begins, NoteBeforeUserAction notes what the checks
// compare with; when it ends, CheckAfterUserAction runs every check over
// every layer and reports each fault (model/check_faults.h). In a release
// build both do nothing; the tests call the checks themselves.
#pragma once

#include <string>

void NoteBeforeUserAction();
// what names the action in the fault lines ("Build > Add Hydrogens").
void CheckAfterUserAction(const std::string& what);
