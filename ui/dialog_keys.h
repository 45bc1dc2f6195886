// The keyboard rule every modal dialog and question alert of the program
// shares: Return and Enter press the default button, Esc the cancel button,
// and Command with a letter the first enabled button, check box or radio
// button whose title begins with that letter.
#pragma once

#include <string>
#include <vector>

// What the rule needs to know of one dialog item.
struct DialogKeyItem {
  bool pressable = false;       // a button, check box, radio button or control
  bool disabledInList = false;  // marked disabled in the item list
  bool enabled = true;          // not dimmed (control highlight other than 255)
  std::string title;
};

// The item (1-based) that the key presses, or 0 when the key is left to the
// dialog (typing into a text field, Command-period, a letter no title has).
// Return (13) and Enter (3) press the default item, Esc (27) the cancel
// item, each only when that item is a pressable, enabled item. With Command,
// a to z count as capitals and are compared with the first character after
// the leading blanks of each title as written ("cancel" does not answer
// Command-C).
int DecideDialogKey(int charCode, bool command, int defaultItem, int cancelItem,
                    const std::vector<DialogKeyItem>& items);
