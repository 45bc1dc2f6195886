// The hand-made pop-up fields of the settings dialogs: a framed field that
// shows the current choice and a small down triangle, and a list of 12-pixel
// rows that opens over it while the mouse button is held down. A dialog
// describes its pop-up fields once (SetPopupFields) and runs ModalDialog
// with PopupDialogFilter; clicks in a field open its list, a chosen row is
// stored at once, and keys go to the common key filter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolbox/dialogs.h"

// The DLOG id of the dialog whose pop-up fields are drawn (138, 151, 153,
// 162 or 165); the runner sets it before showing such a dialog.
extern int16_t gCurrentDialogId;
// The list texts TrackPopupList shows, filled just before tracking.
extern std::vector<std::string> gPopupNames;

struct PopupField {
  int16_t item = 0;
  std::function<std::vector<std::string>()> choices;  // the list texts
  std::function<int()> choice;                        // the row shown now
  std::function<void(int)> choose;                    // stores a chosen row
  // False: the field shows its choice without the triangle and ignores
  // clicks (the fit dialog with a single layer).
  std::function<bool()> active;
};

// Installs the fields of a dialog and DrawPopupItem on each of their items.
void SetPopupFields(DialogPtr dialog, std::vector<PopupField> fields);
// Draws a pop-up field: erased and framed, the choice at left + 5 in the
// application font at 10 points, the triangle at the right.
void DrawPopupItem(DialogPtr dialog, int16_t item);
// The ModalDialog filter of dialogs with pop-up fields.
bool PopupDialogFilter(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
// Shows the first count texts of gPopupNames in 12-pixel rows as wide as
// rect: from its top, or, given the current row, with that row highlighted
// and centred on rect's top (the click's line), so that a click without a
// move keeps it. Returns the row chosen (0 to count - 1), or -1 when the
// button is released outside the list.
int TrackPopupList(DialogPtr dialog, const Rect& rect, int count, int current = -1);
