// Reading the DLOG, DITL and ALRT resources of the resource text (their
// syntax is in toolbox/dialogs.h) into templates, and placing a box by the
// position word of a template. Every line is checked: an unknown kind or
// key, a missing rectangle, an item numbered out of order or a number that
// is not a number is refused with the resource's line, so a typing mistake
// in the resource text shows at once instead of as a missing button.
#include <algorithm>
#include <cstdlib>

#include "toolbox/dialog_private.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/resources.h"

namespace {

bool ParseNumber(const std::string& word, long* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 0);  // 0x... for stage and position words
  if (*end != '\0') return false;
  *out = v;
  return true;
}

bool ParseRect(const std::vector<std::string>& words, std::size_t at, Rect* r) {
  if (words.size() < at + 4) return false;
  long v[4];
  for (int i = 0; i < 4; ++i) {
    if (!ParseNumber(words[at + i], &v[i]) || v[i] < -32768 || v[i] > 32767) return false;
  }
  SetRect(r, static_cast<int>(v[1]), static_cast<int>(v[0]), static_cast<int>(v[3]), static_cast<int>(v[2]));
  return true;
}

std::string Where(const std::vector<int>& lineNumbers, std::size_t i) {
  return i < lineNumbers.size() ? "line " + std::to_string(lineNumbers[i]) + ": " : "";
}

struct KindName {
  const char* word;
  int16_t kind;
  int16_t procID;
};
constexpr KindName kKinds[] = {
    {"button", kButtonDialogItem, pushButProc},     {"checkbox", kCheckBoxDialogItem, checkBoxProc},
    {"radio", kRadioButtonDialogItem, radioButProc}, {"control", kResourceControlDialogItem, pushButProc},
    {"scrollbar", kResourceControlDialogItem, scrollBarProc},
    {"popup", kResourceControlDialogItem, popupMenuProc},
    {"static", kStaticTextDialogItem, 0},            {"edit", kEditTextDialogItem, 0},
    {"icon", kIconDialogItem, 0},                    {"picture", kPictureDialogItem, 0},
    {"user", kUserDialogItem, 0},
};

ResourceHandle Resource(ResType type, const char* name, int16_t id, std::string* error) {
  ResourceHandle res = GetResource(type, id);
  if (!res && error) *error = std::string("no ") + name + " " + std::to_string(id) + " in the resource text";
  return res;
}

}  // namespace

bool ParseDialogItems(const std::vector<std::string>& lines, const std::vector<int>& lineNumbers,
                      std::vector<DialogItemTemplate>* items, std::string* error) {
  items->clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto fail = [&](const std::string& why) {
      if (error) *error = Where(lineNumbers, i) + why;
      return false;
    };
    std::vector<std::string> words;
    if (!SplitResourceLine(lines[i], &words)) return fail("unclosed quote");
    long number = 0;
    if (words.size() < 6 || !ParseNumber(words[0], &number)) return fail("expected: N kind top left bottom right");
    if (number != static_cast<long>(items->size()) + 1)
      return fail("item " + words[0] + " where item " + std::to_string(items->size() + 1) + " was expected");
    DialogItemTemplate t;
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
      if (words[1] == k.word) kind = &k;
    if (!kind) return fail("unknown item kind '" + words[1] + "'");
    t.kind = kind->kind;
    t.procID = kind->procID;
    if (!ParseRect(words, 2, &t.rect)) return fail("bad rectangle");
    std::size_t w = 6;
    // The text is the one word in double quotes after the rectangle; a word
    // written without quotes there is taken as an option.
    if (w < words.size() && lines[i].find('"') != std::string::npos) t.text = words[w++];
    while (w < words.size()) {
      const std::string& key = words[w++];
      if (key == "disabled") {
        t.disabled = true;
        continue;
      }
      long v = 0;
      if (w >= words.size() || !ParseNumber(words[w], &v)) return fail("option '" + key + "' needs a number");
      ++w;
      if (key == "id") {
        t.resourceId = static_cast<int16_t>(v);
      } else if (key == "proc") {
        t.procID = static_cast<int16_t>(v);
      } else if (key == "value") {
        t.value = static_cast<int32_t>(v);
      } else if (key == "min" || key == "menu") {
        t.min = static_cast<int32_t>(v);
      } else if (key == "max") {
        t.max = static_cast<int32_t>(v);
      } else {
        return fail("unknown option '" + key + "'");
      }
    }
    items->push_back(t);
  }
  return true;
}

bool LoadDialogItems(int16_t id, std::vector<DialogItemTemplate>* items, std::string* error) {
  ResourceHandle res = Resource(FourCC("DITL"), "DITL", id, error);
  if (!res) return false;
  std::string why;
  if (!ParseDialogItems(res->lines, res->lineNumbers, items, &why)) {
    if (error) *error = "DITL " + std::to_string(id) + ", " + why;
    return false;
  }
  return true;
}

namespace {

// Reads a DLOG or ALRT block: "bounds" (required) and "title" as they stand,
// every other key with one number, handed to take(key, value), which returns
// false for a key the block does not know.
template <typename Take>
bool ReadWindowBlock(const char (&type)[5], int16_t id, Rect* bounds, std::string* title, Take take,
                     std::string* error) {
  ResourceHandle res = Resource(FourCC(type), type, id, error);
  if (!res) return false;
  bool haveBounds = false;
  for (std::size_t i = 0; i < res->lines.size(); ++i) {
    auto fail = [&](const std::string& why) {
      if (error) *error = std::string(type) + " " + std::to_string(id) + ", " + Where(res->lineNumbers, i) + why;
      return false;
    };
    std::vector<std::string> words;
    if (!SplitResourceLine(res->lines[i], &words) || words.empty()) return fail("unreadable line");
    const std::string& key = words[0];
    long v = 0;
    if (key == "bounds") {
      if (!ParseRect(words, 1, bounds)) return fail("bad rectangle");
      haveBounds = true;
    } else if (key == "title" && title) {
      *title = words.size() > 1 ? words[1] : "";
    } else if (words.size() != 2 || !ParseNumber(words[1], &v)) {
      return fail("'" + key + "' needs one number");
    } else if (!take(key, v)) {
      return fail("unknown key '" + key + "'");
    }
  }
  if (!haveBounds) {
    if (error) *error = std::string(type) + " " + std::to_string(id) + " has no bounds";
    return false;
  }
  return true;
}

}  // namespace

bool LoadDialogTemplate(int16_t id, DialogTemplate* t, std::string* error) {
  *t = DialogTemplate{};
  t->itemsId = id;
  auto take = [t](const std::string& key, long v) {
    if (key == "proc") t->procID = static_cast<int16_t>(v);
    else if (key == "visible") t->visible = v != 0;
    else if (key == "goaway") t->goAway = v != 0;
    else if (key == "refcon") t->refCon = v;
    else if (key == "items") t->itemsId = static_cast<int16_t>(v);
    else if (key == "position") t->position = static_cast<uint16_t>(v);
    else if (key == "default") t->defaultItem = static_cast<int16_t>(v);
    else if (key == "cancel") t->cancelItem = static_cast<int16_t>(v);
    else return false;
    return true;
  };
  return ReadWindowBlock("DLOG", id, &t->bounds, &t->title, take, error);
}

bool LoadAlertTemplate(int16_t id, AlertTemplate* t, std::string* error) {
  *t = AlertTemplate{};
  t->itemsId = id;
  auto take = [t](const std::string& key, long v) {
    if (key == "items") t->itemsId = static_cast<int16_t>(v);
    else if (key == "stages") t->stages = static_cast<uint16_t>(v);
    else if (key == "position") t->position = static_cast<uint16_t>(v);
    else if (key == "cancel") t->cancelItem = static_cast<int16_t>(v);
    else return false;
    return true;
  };
  return ReadWindowBlock("ALRT", id, &t->bounds, nullptr, take, error);
}

Point PlaceByPosition(uint16_t position, int width, int height, Point fallback) {
  // The low byte 0x0A names the main screen; the high bits the rule:
  // 0x28.. (and 0x68.., 0xA8..) centred, 0x30.. (0x70.., 0xB0..) the alert
  // position, a third of the free height down. Other words keep the place.
  if ((position & 0xFF) != 0x0A) return fallback;
  int rule = (position >> 8) & 0x3F;
  if (rule != 0x28 && rule != 0x30) return fallback;
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  int menuBar = MenuBarHeight();
  int freeH = screenH - menuBar - height;
  Point p;
  p.h = static_cast<int16_t>(std::max(0, (screenW - width) / 2));
  p.v = static_cast<int16_t>(menuBar + std::max(0, rule == 0x28 ? freeH / 2 : freeH / 3));
  return p;
}
