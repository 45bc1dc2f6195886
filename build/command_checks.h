// The checks the debug build runs around every user action: a menu
// command, the end of a drag in the view, a pick in it, a click or key in
// a list, table or text window. As an action begins, NoteBeforeUserAction
// notes what the checks compare with; when it ends, CheckAfterUserAction
// runs every check over every layer and reports each fault
// (model/check_faults.h):
// - the group references (build/group_reference_check.h);
// - the edit count: a layer whose model part of a save (LayerModelText:
//   atoms, CONECT, CRYST1, frame and cell records) changed while its edit
//   count did not rise and it was not marked changed gives "changed by
//   <what> without counting an edit". Each layer keeps the digest of those
//   records (LayerRecord.modelDigest), renewed whenever its edit count
//   rises or its mark of changes is set or cleared (a save, a load);
// - the mark of changes: a layer a command marked changed
//   (MarkLayerChanged) while neither those records nor what else a save
//   writes of it (saved views, display and colour records, alignment
//   columns, its name) changed gives "marked changed by <what> while
//   nothing a save of it writes changed": closing would ask about a change
//   that does not exist. While a mutation or torsion edit is pending on a
//   layer its marks are judged against the layer before the edit (or as a
//   save during it wrote it): Accept marks what the pick changed, and a
//   Discard that gives the model back must give its mark back too.
// In a release build they do nothing unless a test switched the checks on.
#pragma once

#include <string>

// Whether the checks run around user actions: always in a debug build; in
// a release build while a test that looks at them switches them on.
void SetUserActionChecks(bool on);
bool UserActionChecksOn();

void NoteBeforeUserAction();
// what names the action in the fault lines ("Build > Add Hydrogens").
void CheckAfterUserAction(const std::string& what);
