// The common key rule of the modal dialogs, kept apart from the Dialog
// Manager so that it can be checked on item lists alone. The filter that
// applies it to a live dialog is DialogKeyFilter (dialog_utils.cpp).
//
// Esc presses the dialog's cancel item rather than item 2 as such: the
// question whose default is No names its No button as the cancel item, so
// Esc never answers Yes there.
#include "ui/dialog_keys.h"

namespace {

constexpr int kReturn = 13, kEnter = 3, kEscape = 27;

bool Pressable(const std::vector<DialogKeyItem>& items, int item) {
  if (item < 1 || item > static_cast<int>(items.size())) return false;
  const DialogKeyItem& it = items[item - 1];
  return it.pressable && it.enabled && !it.disabledInList;
}

}  // namespace

int DecideDialogKey(int charCode, bool command, int defaultItem, int cancelItem,
                    const std::vector<DialogKeyItem>& items) {
  if (!command) {
    if (charCode == kReturn || charCode == kEnter) return Pressable(items, defaultItem) ? defaultItem : 0;
    if (charCode == kEscape) return Pressable(items, cancelItem) ? cancelItem : 0;
    return 0;
  }
  if (charCode == '.') return 0;
  int c = charCode;
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  for (int i = 1; i <= static_cast<int>(items.size()); ++i) {
    if (!Pressable(items, i)) continue;
    const std::string& title = items[i - 1].title;
    std::size_t first = title.find_first_not_of(' ');
    if (first != std::string::npos && static_cast<unsigned char>(title[first]) == c) return i;
  }
  return 0;
}
