// Alerts: an ALRT template and its item list shown as a modal box with the
// note, caution or stop icon at the top left, the default button outlined,
// the beeps of the current stage, and ModalDialog run until an enabled item
// is hit. Consecutive alerts of one id step through the four stages of the
// ALRT's stage word (the last one repeats); another id starts again at the
// first stage.
//
// The box is as tall as its message: a static text too long for its box (a
// message with a long path appended) makes the box grow downwards, and a
// short one makes it shrink (never above the icon's bottom), the items below
// the text moving with it; only a text taller than the screen is cut, at the
// last line that fits, ending in an ellipsis.
#include <algorithm>
#include <cstdio>

#include "toolbox/dialog_private.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

int16_t gLastAlertId = 0;
int gAlertStage = 0;  // 0 to 3

// The bottom of the alert icon: a text shrinks no further.
constexpr int kAlertIconBottom = 42;

// Sizes the static texts of items to the height their text needs (with the
// ParamText strings substituted now), moving the items below each one with
// it; returns how much taller (or, below 0, shorter) the box becomes.
// maxGrowth limits the growth; a text that still does not fit is cut and
// ends in an ellipsis.
int FitStaticTexts(std::vector<DialogItemTemplate>& items, int maxGrowth) {
  PortDrawingState state(Kit().screenPort);
  TextFont(systemFont);
  TextSize(12);
  FontInfo fi;
  GetFontInfo(&fi);
  const int lineHeight = std::max(1, fi.ascent + fi.descent + fi.leading);
  int growth = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    DialogItemTemplate& t = items[i];
    if (t.kind != kStaticTextDialogItem) continue;
    std::string text = SubstituteParamText(t.text);
    int width = t.rect.right - t.rect.left;
    std::vector<int> lines = WrapTextLines(text, width);
    int need = static_cast<int>(lines.size()) * lineHeight;
    int have = t.rect.bottom - t.rect.top;
    if (need < have) {
      const int shrink = have - std::max({need, kAlertIconBottom - t.rect.top, lineHeight});
      if (shrink <= 0) continue;
      const int oldBottom = t.rect.bottom;
      t.rect.bottom = static_cast<int16_t>(t.rect.bottom - shrink);
      for (std::size_t j = 0; j < items.size(); ++j)
        if (j != i && items[j].rect.top >= oldBottom) OffsetRect(&items[j].rect, 0, -shrink);
      growth -= shrink;
      continue;
    }
    if (need == have) continue;
    int extra = std::min(need - have, maxGrowth - growth);
    if (extra < need - have) {
      // Cut: keep the lines that fit and end the last with an ellipsis.
      int keepLines = std::max(1, (have + extra) / lineHeight);
      std::string cut = text.substr(0, lines[keepLines] > 0 ? lines[keepLines] : text.size());
      while (!cut.empty() && (cut.back() == ' ' || cut.back() == '\n' || cut.back() == '\r')) cut.pop_back();
      const std::string ellipsis = "…";
      while (!cut.empty()) {
        std::vector<int> again = WrapTextLines(cut + ellipsis, width);
        if (static_cast<int>(again.size()) <= keepLines) break;
        // Drop one whole character (UTF-8) from the end.
        std::size_t at = cut.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(cut[at]) & 0xC0) == 0x80) --at;
        cut.erase(at);
      }
      t.text = cut + ellipsis;
      extra = std::max(0, keepLines * lineHeight - have);
    }
    if (extra <= 0) continue;
    int oldBottom = t.rect.bottom;
    t.rect.bottom = static_cast<int16_t>(t.rect.bottom + extra);
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (j == i || items[j].rect.top < oldBottom) continue;
      OffsetRect(&items[j].rect, 0, extra);
    }
    growth += extra;
  }
  return growth;
}

int16_t RunAlert(int16_t id, const ModalFilterProc& filter, AlertIcon icon, ShownDialog::Kind kind) {
  AlertTemplate t;
  std::vector<DialogItemTemplate> items;
  std::string error;
  if (!KitReady() || !LoadAlertTemplate(id, &t, &error) || !LoadDialogItems(t.itemsId, &items, &error)) {
    if (KitReady()) std::fprintf(stderr, "talmira: cannot show alert %d: %s\n", id, error.c_str());
    return -1;
  }
  gAlertStage = id == gLastAlertId ? std::min(gAlertStage + 1, 3) : 0;
  gLastAlertId = id;
  const int stage = (t.stages >> (4 * gAlertStage)) & 0xF;
  for (int i = 0; i < (stage & 3); ++i) SysBeep(30);

  ShownDialog log;
  log.kind = kind;
  log.id = id;
  for (int i = 0; i < 4; ++i) log.params[i] = GetParamText(i);
  for (const DialogItemTemplate& it : items)
    if (it.kind == kStaticTextDialogItem) log.texts.push_back(SubstituteParamText(it.text));
  int logIndex = LogShownDialog(std::move(log));
  if (!(stage & 4)) {
    if (ShownDialog* l = LoggedDialog(logIndex)) l->hits.push_back(-1);
    return -1;
  }

  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  Rect bounds = t.bounds;
  int height = bounds.bottom - bounds.top;
  int growth = FitStaticTexts(items, std::max(0, screenH - MenuBarHeight() - 20 - height));
  bounds.bottom = static_cast<int16_t>(bounds.bottom + growth);
  Point fallback;
  SetPt(&fallback, bounds.left, bounds.top);
  Point at = PlaceByPosition(t.position, bounds.right - bounds.left, bounds.bottom - bounds.top, fallback);
  OffsetRect(&bounds, at.h - bounds.left, at.v - bounds.top);

  return RunBuiltAlert(items, bounds, icon, logIndex, id, (stage & 8) ? 2 : 1, t.cancelItem, filter);
}

}  // namespace

int16_t RunBuiltAlert(const std::vector<DialogItemTemplate>& items, const Rect& bounds, AlertIcon icon,
                      int logIndex, int16_t id, int16_t defaultItem, int16_t cancelItem,
                      const ModalFilterProc& filter) {
  DialogPtr dialog = MakeDialog(bounds, "", dBoxProc, kFirstWindowOfClass, false, 0, items, id, true, logIndex);
  if (!dialog) return -1;
  DialogRecord* d = FindDialogRecord(dialog);
  d->icon = icon;
  d->defaultItem = defaultItem;
  d->cancelItem = cancelItem;
  d->outlineDefault = true;
  DrawDialog(dialog);
  ShowWindow(dialog);
  int16_t item = 0;
  for (;;) {
    ModalDialog(filter ? filter : ModalFilterProc(StdFilterProc), &item);
    if (!FindDialogRecord(dialog)) break;
    if (item < 1 || item > static_cast<int16_t>(d->items.size())) break;
    if (!d->items[item - 1].disabled) break;
  }
  DisposeDialog(dialog);
  return item;
}

int16_t Alert(int16_t id, const ModalFilterProc& filter) {
  return RunAlert(id, filter, AlertIcon::kNone, ShownDialog::kAlert);
}
int16_t NoteAlert(int16_t id, const ModalFilterProc& filter) {
  return RunAlert(id, filter, AlertIcon::kNote, ShownDialog::kNoteAlert);
}
int16_t CautionAlert(int16_t id, const ModalFilterProc& filter) {
  return RunAlert(id, filter, AlertIcon::kCaution, ShownDialog::kCautionAlert);
}
int16_t StopAlert(int16_t id, const ModalFilterProc& filter) {
  return RunAlert(id, filter, AlertIcon::kStop, ShownDialog::kStopAlert);
}
int16_t GetAlertStage() { return static_cast<int16_t>(gAlertStage); }
void ResetAlertStage() {
  gAlertStage = 0;
  gLastAlertId = 0;
}
