// Pop-up fields of the settings dialogs, described per dialog by a table of
// fields (item, list texts, current choice, where a choice goes) in place of
// one drawing routine and one filter per dialog.
#include "ui/popup_fields.h"

#include <algorithm>
#include <map>

#include "toolbox/controls.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"

int16_t gCurrentDialogId = 0;
std::vector<std::string> gPopupNames;

namespace {

std::map<DialogPtr, std::vector<PopupField>> gFields;

const PopupField* FieldOf(DialogPtr dialog, int16_t item) {
  auto it = gFields.find(dialog);
  if (it == gFields.end()) return nullptr;
  for (const PopupField& f : it->second)
    if (f.item == item) return &f;
  return nullptr;
}

bool Active(const PopupField& f) { return !f.active || f.active(); }

}  // namespace

void SetPopupFields(DialogPtr dialog, std::vector<PopupField> fields) {
  // Fields of dialogs that are gone are forgotten.
  std::erase_if(gFields, [](const auto& entry) { return !IsDialog(entry.first); });
  std::vector<int16_t> items;
  for (const PopupField& f : fields) items.push_back(f.item);
  gFields[dialog] = std::move(fields);
  for (int16_t item : items) SetDialogItemProc(dialog, item, DrawPopupItem);
}

void DrawPopupItem(DialogPtr dialog, int16_t item) {
  const PopupField* f = FieldOf(dialog, item);
  Rect r = GetDialogItemRect(dialog, item);
  GrafPtr keep = CurrentPort();
  SetPort(dialog);
  PenState pen;
  GetPenState(&pen);
  // The Dialog Manager sets its own font for every item it draws, so the
  // font is not put back.
  TextFont(kFontIDGeneva);
  TextSize(10);
  PenNormal();
  EraseRect(&r);
  FrameRect(&r);
  if (f) {
    std::vector<std::string> names = f->choices ? f->choices() : std::vector<std::string>{};
    int row = f->choice ? f->choice() : -1;
    if (row >= 0 && row < static_cast<int>(names.size())) {
      Rect clip;
      GetClip(&clip);
      Rect inside = r;
      InsetRect(&inside, 1, 1);
      inside.right = static_cast<int16_t>(std::max<int>(inside.left, r.right - 12));
      Rect cut;
      SectRect(&clip, &inside, &cut);
      ClipRect(&cut);
      MoveTo(r.left + 5, r.bottom - 5);
      DrawString(names[row]);
      ClipRect(&clip);
    }
    if (Active(*f)) {
      for (int i = 0; i < 4; ++i) {
        MoveTo(r.right - 10 + i, r.bottom - 7 + i);
        LineTo(r.right - 4 - i, r.bottom - 7 + i);
      }
    }
  }
  SetPenState(&pen);
  SetPort(keep);
}

int TrackPopupList(DialogPtr dialog, const Rect& rect, int count, int current) {
  count = std::min<int>(count, static_cast<int>(gPopupNames.size()));
  if (count <= 0) return -1;
  std::vector<std::string> rows(gPopupNames.begin(), gPopupNames.begin() + count);
  PopupListStyle style;
  style.font = kFontIDGeneva;
  style.size = 10;
  style.rowHeight = 12;
  style.width = static_cast<int16_t>(rect.right - rect.left);
  style.currentAtClick = current >= 0 && current < count;
  Point at;
  SetPt(&at, rect.left, rect.top);
  return PopupListSelect(dialog, at, rows, style.currentAtClick ? current : -1, style);
}

bool PopupDialogFilter(DialogPtr dialog, EventRecord* event, int16_t* itemHit) {
  if (event->what == keyDown || event->what == autoKey) return HandleDialogKey(dialog, event, itemHit);
  if (event->what != mouseDown) return false;
  Point local = event->where;
  GrafPtr keep = CurrentPort();
  SetPort(dialog);
  GlobalToLocal(&local);
  SetPort(keep);
  auto it = gFields.find(dialog);
  if (it == gFields.end()) return false;
  for (const PopupField& f : it->second) {
    Rect r = GetDialogItemRect(dialog, f.item);
    if (!PtInRect(local, &r)) continue;
    if (!Active(f)) return true;  // shown, but not for choosing
    gPopupNames = f.choices ? f.choices() : std::vector<std::string>{};
    // The list opens on the current choice, centred on the click.
    Rect list = r;
    const int current = f.choice ? f.choice() : -1;
    if (current >= 0 && current < static_cast<int>(gPopupNames.size())) list.top = local.v;
    int row = TrackPopupList(dialog, list, static_cast<int>(gPopupNames.size()), current);
    if (row >= 0 && f.choose) f.choose(row);
    DrawPopupItem(dialog, f.item);
    return true;
  }
  return false;
}
