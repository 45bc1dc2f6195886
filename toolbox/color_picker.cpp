// The Colour Picker as a dialog of the layer's own: three scroll bars (red,
// green, blue from 0 to 255) tracked live, each with a text field that
// takes a typed value, and a swatch showing the new colour on the left and
// the starting colour on the right. Values shown are the 16-bit components
// divided by 257; a channel left alone keeps its exact starting value.
#include "toolbox/color_picker.h"

#include <algorithm>
#include <cstdlib>

#include "toolbox/dialog_private.h"
#include "toolbox/kit.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

// Item 3 is the prompt text.
constexpr int16_t kOk = 1, kCancel = 2, kSwatch = 4;
// Per channel: label, scroll bar, field.
constexpr int16_t kFirstChannelItem = 5;
// Each channel takes three consecutive item numbers, so green (channel 1) has its label at 8, its
// bar at 9 and its field at 10. ItemLines numbers its lines by the same rule, and the two must
// change together.
int16_t BarItem(int channel) { return static_cast<int16_t>(kFirstChannelItem + 3 * channel + 1); }
int16_t FieldItem(int channel) { return static_cast<int16_t>(kFirstChannelItem + 3 * channel + 2); }

const char* const kChannelNames[3] = {"Red", "Green", "Blue"};

// Builds the dialog's items as text lines for ParseDialogItems. The four numbers after each kind
// are top, left, bottom and right within the 312 by 230 box. Quotes and backslashes in the prompt
// get a backslash so that they stay inside the quoted string.
std::vector<std::string> ItemLines(const std::string& prompt) {
  std::string quoted;
  for (char c : prompt) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::vector<std::string> lines = {
      "1 button 196 228 216 298 \"OK\"",
      "2 button 196 146 216 216 \"Cancel\"",
      "3 static 14 16 46 298 \"" + quoted + "\" disabled",
      "4 user 144 70 182 298 disabled",
  };
  for (int c = 0; c < 3; ++c) {
    // The rows start at 54, 82 and 110 and are 16 pixels tall, so the last one ends at 126, above
    // the swatch at 144.
    int top = 54 + 28 * c;
    lines.push_back(std::to_string(kFirstChannelItem + 3 * c) + " static " + std::to_string(top) + " 16 " +
                    std::to_string(top + 16) + " 64 \"" + kChannelNames[c] + "\" disabled");
    lines.push_back(std::to_string(kFirstChannelItem + 3 * c + 1) + " scrollbar " + std::to_string(top) +
                    " 70 " + std::to_string(top + 16) + " 240 value 0 min 0 max 255");
    lines.push_back(std::to_string(kFirstChannelItem + 3 * c + 2) + " edit " + std::to_string(top) + " 256 " +
                    std::to_string(top + 16) + " 294 \"0\"");
  }
  return lines;
}

struct PickerState {
  RGBColor original;
  RGBColor current;
};

// Returns a reference, so callers assign through it as well as read.
uint16_t& Channel(RGBColor& c, int channel) { return channel == 0 ? c.red : channel == 1 ? c.green : c.blue; }

// The box from 70 to 298 is split at 184. The frame and the dividing line come last because the
// two fills would paint over them.
void DrawSwatch(DialogPtr dialog, const PickerState& s) {
  Rect box;
  GetDialogItem(dialog, kSwatch, nullptr, nullptr, &box);
  PortDrawingState state(dialog);
  Rect left = box, right = box;
  left.right = right.left = static_cast<int16_t>((box.left + box.right) / 2);
  RGBForeColor(&s.current);
  PaintRect(&left);
  RGBForeColor(&s.original);
  PaintRect(&right);
  RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  FrameRect(&box);
  MoveTo(left.right, box.top);
  LineTo(left.right, box.bottom - 1);
}

// Dividing by 257 maps 65535 to 255 and 0x8000 to 127. The flags let a caller leave out the
// control the user is working in: a bar's action refreshes only the field, and typing refreshes
// only the bar, so the text is not rewritten during an edit.
void ShowChannel(DialogPtr dialog, PickerState& s, int channel, bool field, bool bar) {
  int value = Channel(s.current, channel) / 257;
  if (bar) SetControlValue(GetDialogItemControl(dialog, BarItem(channel)), value);
  if (field) SetDialogItemText(dialog, FieldItem(channel), std::to_string(value));
}

}  // namespace

bool GetColor(Point where, const std::string& prompt, const RGBColor* inColor, RGBColor* outColor) {
  ShownDialog log;
  log.kind = ShownDialog::kColorPicker;
  log.prompt = prompt;
  int logIndex = LogShownDialog(std::move(log));
  // Every return goes through here, so *outColor is written only on success and the log entry gets
  // its outcome on each path.
  auto finish = [&](bool ok, const RGBColor& c, bool scripted) {
    if (ok) *outColor = c;
    if (ShownDialog* l = LoggedDialog(logIndex)) {
      l->cancelled = !ok;
      l->scripted = l->scripted || scripted;
      if (ok) l->answer = std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    }
    return ok;
  };
  std::optional<RGBColor> scripted;
  // A scripted answer without a colour counts as Cancel. It is taken before the KitReady test, so
  // a scripted call gets its answer even when the kit is not ready.
  if (TakeScriptedColorAnswer(&scripted)) return finish(scripted.has_value(), scripted.value_or(RGBColor{}), true);
  if (!KitReady()) return finish(false, RGBColor{}, false);

  Rect bounds;
  SetRect(&bounds, 0, 0, 312, 230);
  Point fallback;
  SetPt(&fallback, std::max<int>(0, where.h), std::max<int>(0, where.v));
  Point at = where.h < 0 || where.v < 0 ? PlaceByPosition(0x280A, 312, 230, fallback) : fallback;
  OffsetRect(&bounds, at.h, at.v);
  std::vector<DialogItemTemplate> items;
  std::string error;
  ParseDialogItems(ItemLines(prompt), {}, &items, &error);
  DialogPtr dialog = MakeDialog(bounds, "", dBoxProc, kFirstWindowOfClass, false, 0, items, 0, false, logIndex);
  if (!dialog) return finish(false, RGBColor{}, false);
  FindDialogRecord(dialog)->outlineDefault = true;

  // The bar actions and the swatch's draw procedure hold references to s, so it has to stay alive
  // until DisposeDialog.
  PickerState s{*inColor, *inColor};
  for (int c = 0; c < 3; ++c) {
    ShowChannel(dialog, s, c, true, true);
    ControlHandle bar = GetDialogItemControl(dialog, BarItem(c));
    // With an action set, the bar no longer steps by itself, so the arrows and page areas are
    // handled here. During a thumb drag none of the four parts match and v is the value the
    // tracking has already set.
    SetControlAction(bar, [dialog, &s, c](ControlHandle control, int16_t part) {
      int32_t v = GetControlValue(control);
      int32_t page = 16;
      if (part == kControlUpButtonPart) v -= 1;
      if (part == kControlDownButtonPart) v += 1;
      if (part == kControlPageUpPart) v -= page;
      if (part == kControlPageDownPart) v += page;
      v = std::clamp<int32_t>(v, 0, 255);
      SetControlValue(control, v);
      // Written only when the displayed value changes: 0x8000 shows as 127, and storing 127 * 257
      // = 32639 for it would lose the exact starting component.
      if (Channel(s.current, c) / 257 != v) Channel(s.current, c) = static_cast<uint16_t>(v * 257);
      ShowChannel(dialog, s, c, true, false);
      DrawSwatch(dialog, s);
    });
  }
  SetDialogItemDrawProc(dialog, kSwatch, [&s](DialogPtr dlg, int16_t) { DrawSwatch(dlg, s); });
  SelectDialogItemText(dialog, FieldItem(0), 0, 32767);
  DrawDialog(dialog);
  ShowWindow(dialog);

  int16_t item = 0;
  do {
    ModalDialog(StdFilterProc, &item);
    for (int c = 0; c < 3; ++c) {
      if (item == FieldItem(c)) {
        std::string text;
        GetDialogItemText(dialog, item, &text);
        // Text that is empty or not a number gives 0, and 300 gives 255. The field keeps what was
        // typed while the bar shows the clamped value.
        long v = std::clamp(std::strtol(text.c_str(), nullptr, 10), 0L, 255L);
        if (Channel(s.current, c) / 257 != v) Channel(s.current, c) = static_cast<uint16_t>(v * 257);
        ShowChannel(dialog, s, c, false, true);
        DrawSwatch(dialog, s);
      }
    }
  } while (item != kOk && item != kCancel && FindDialogRecord(dialog));
  RGBColor chosen = s.current;
  DisposeDialog(dialog);
  return finish(item == kOk, chosen, false);
}
