// Text windows. Departures from the classic windows, each a mended fault:
// - a ninth window is refused because no slot is free, not because callers
//   kept a count right; the count follows the open windows;
// - every gzip file is unpacked to a name of its own in the temporary
//   folder (an open window keeps reading its own copy), removed again when
//   its window closes or the open fails;
// - the scroll bar maps 0..10000 onto 0..maxFirstLine in 64 bits and the
//   arrows stop at maxFirstLine, so no line past the index is ever read;
// - a "#MATCH" list is ordered by a stable sort, lines without a number
//   last;
// - a symmetry file opens at the block that names the current layer's
//   space group by number or by any of its symbols;
// - binary files and folders are refused with an alert; tabs are expanded
//   and a CR LF line end leaves no stray character;
// - a window's width comes from every line of its text, not the first
//   thousand; a window opened narrower than its text (where the screen's
//   free space is narrow) scrolls sideways and may be widened up to the
//   text's width, or narrowed below the width it opened at; no text is
//   drawn over the scroll bars.
#include "shell/text_windows.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "build/loop_results.h"
#include "maps/fragment_fit.h"
#include "model/alerts.h"
#include "model/gzip.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/load_front_end.h"
#include "shell/text_window_clicks.h"
#include "toolbox/controls.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

TextWindowData gTextWindowData[kTextWindowCount];
int32_t gDirtyTextWindow = 0;
int32_t gTextColumnOffset = 0;
int32_t gLoopSortKey = 0;

namespace {

constexpr int kLineHeight = 10;
constexpr int kLoopHeaderHeight = 40;
constexpr int kScrollRange = 10000;
constexpr int kColumnWidth = 7;  // a character of Monaco 11
constexpr int kBarSize = 15;     // a scroll bar's width inside the window

const RGBColor kBlack{0, 0, 0};
const RGBColor kDarkGrey{26214, 26214, 26214};
const RGBColor kOrange{65535, 32768, 0};

bool ValidSlot(int slot) { return slot >= 0 && slot < kTextWindowCount; }
bool IsOpen(int slot) { return ValidSlot(slot) && gTextWindows[slot].window != nullptr; }

int CountOpenWindows() {
  int n = 0;
  for (int i = 0; i < kTextWindowCount; ++i) n += IsOpen(i) ? 1 : 0;
  return n;
}

// A name in the temporary folder no file has yet.
std::string UnusedTemporaryName() {
  static int counter = 0;
  for (int tries = 0; tries < 10000; ++tries) {
    const std::string name = "tempfile" + std::to_string(++counter) + ".asc";
    const std::string path = PathFor(kPathTemp, name);
    if (path.empty()) return {};
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return name;
  }
  return {};
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where the lines start: below the loop lists' header.
int TextTop(int kind) { return IsLoopList(kind) ? kLoopHeaderHeight : 0; }

// The window width that shows every column of the text, the scroll bar
// beside it.
int FullTextWidth(const TextWindowData& d) { return std::max(90, d.width * kColumnWidth + 25); }

// The sideways scroll bar of a window narrower than its text, or null.
ControlHandle ColumnBar(const WindowSlot& s) {
  auto* bar = static_cast<ControlHandle>(s.scrollBar);
  return s.window && bar && IsValidControl(bar) ? bar : nullptr;
}

// The text's part of the window: left of the scroll bar, above the
// sideways one.
Rect TextArea(int slot) {
  const WindowSlot& s = gTextWindows[slot];
  Rect r;
  SetRect(&r, 0, 0, s.bounds.right - kBarSize, s.bounds.bottom - (ColumnBar(s) ? kBarSize : 0));
  return r;
}

// Pixels the text is moved left by.
int ColumnShift(int slot) { return gTextWindowData[slot].firstColumn * kColumnWidth; }

// Places the scroll bars along the window's right and bottom edges; a
// window narrower than its text gets the sideways bar, one as wide as it
// loses it. The lines the window shows follow.
void LayOutBars(int slot) {
  WindowSlot& s = gTextWindows[slot];
  TextWindowData& d = gTextWindowData[slot];
  const int width = s.bounds.right, height = s.bounds.bottom;
  if (auto* bar = static_cast<ControlHandle>(s.scrollBar2); bar && IsValidControl(bar)) {
    MoveControl(bar, width - kBarSize, -1);
    SizeControl(bar, 16, height - kBarSize + 1);
  }
  const int hidden = FullTextWidth(d) - width;
  ControlHandle columns = ColumnBar(s);
  if (hidden > 0 && !columns) {
    Rect r;
    SetRect(&r, -1, height - kBarSize, width - kBarSize + 1, height + 1);
    columns = NewControl(static_cast<WindowPtr>(s.window), &r, "", true, 0, 0, 0, scrollBarProc, 0);
    s.scrollBar = columns;
  } else if (hidden <= 0 && columns) {
    DisposeControl(columns);
    s.scrollBar = nullptr;
    columns = nullptr;
  }
  if (columns) {
    MoveControl(columns, -1, height - kBarSize);
    SizeControl(columns, width - kBarSize + 2, 16);
    const int most = (hidden + kColumnWidth - 1) / kColumnWidth;
    SetControlMaximum(columns, most);
    d.firstColumn = std::clamp(d.firstColumn, 0, most);
    SetControlValue(columns, d.firstColumn);
  } else {
    d.firstColumn = 0;
  }
  // A line is drawn one pixel below its 10-pixel row: above the sideways
  // bar only the lines that end above it count, so the last line scrolled
  // to shows whole.
  const int rows = columns ? (height - kBarSize - 1) / kLineHeight : height / kLineHeight;
  s.visibleCount = rows - (IsLoopList(d.kind) ? 4 : 0);
}

// Drawing is kept to a rectangle of the window, the scroll bars outside
// it, for the lifetime of the object.
class ClipScope {
 public:
  explicit ClipScope(const Rect& area) {
    GetClip(&saved_);
    Rect clip;
    SectRect(&saved_, &area, &clip);
    ClipRect(&clip);
  }
  ~ClipScope() { ClipRect(&saved_); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Rect saved_;
};

// The characters of a line a kind shows (0: all that fit).
size_t ShownWidth(const TextWindowData& d) {
  if (IsLoopList(d.kind) || d.kind == kTextFragments) return static_cast<size_t>(std::max(0, d.columnOffset));
  return static_cast<size_t>(FixedTextWidth(d.kind));
}

// The colour of a line by its beginning; the slash of a "/" line and the
// bar of a "|" line are not drawn.
const RGBColor& LineColor(std::string& text) {
  auto starts = [&](const char* p) { return text.starts_with(p); };
  if (starts("/")) {
    text.erase(0, 1);
    return gRedColor;
  }
  if (starts("|")) {
    text.erase(0, 1);
    return gBlueColor;
  }
  if (starts("HELI") || starts("CRYST")) return gRedColor;
  if (starts("HEAD") || starts("SEQR")) return gBlueColor;
  if (starts("ATOM")) return kDarkGrey;
  if (starts("SHEE")) return kOrange;
  if (starts("REMA") && text.size() >= 15 && text.compare(11, 4, "RESO") == 0) return gRedColor;
  return kBlack;
}

// The port of a window made current for the lifetime of the object.
class PortScope {
 public:
  explicit PortScope(void* window) {
    GetPort(&saved_);
    GetForeColor(&fore_);
    SetPort(static_cast<WindowPtr>(window));
  }
  ~PortScope() {
    RGBForeColor(&fore_);
    SetPort(saved_);
  }
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;

 private:
  GrafPtr saved_ = nullptr;
  RGBColor fore_;
};

void DrawLabel(int h, int v, const std::string& text, bool active) {
  RGBForeColor(active ? &gRedColor : &kBlack);
  MoveTo(h, v);
  DrawString(text);
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string EnergyText(float energy) {
  return energy > 9.99999e8f ? "FF: ***huge***" : "FF: " + Fixed(energy, 1);
}

// A loop list's note in its header (LoopFileNote): in red on the first two
// rows, broken at the blank nearest its middle, from a column clear of the
// labels on the left (a phi/psi list's scores, a database list's sequence
// and its match line).
struct LoopNoteLayout {
  std::string rows[2];
  int column = 0;
  int columns = 0;  // the text columns the header needs for it, the database list's scores included
};
LoopNoteLayout LayOutLoopNote(const TextWindowData& d) {
  LoopNoteLayout layout;
  const std::string& note = d.loopNote;
  if (note.empty()) return layout;
  size_t cut = std::string::npos;
  auto offMiddle = [&](size_t i) { return 2 * i > note.size() ? 2 * i - note.size() : note.size() - 2 * i; };
  for (size_t i = 0; i < note.size(); ++i)
    if (note[i] == ' ' && (cut == std::string::npos || offMiddle(i) < offMiddle(cut))) cut = i;
  layout.rows[0] = cut == std::string::npos ? note : note.substr(0, cut);
  layout.rows[1] = cut == std::string::npos ? "" : note.substr(cut + 1);
  const bool database = d.kind == kTextLoopDatabase;
  // "clash score: " and five digits; the sequence and " (" its score ")".
  layout.column = database ? static_cast<int>(std::min<size_t>(d.loopTarget.size(), kMaxShownLineLength)) + 10 : 21;
  // The database list's two score columns take 200 pixels on the right.
  const int longest = static_cast<int>(std::max(layout.rows[0].size(), layout.rows[1].size()));
  layout.columns = layout.column + longest + (database ? 200 / kColumnWidth + 2 : 1);
  return layout;
}

// The header of a loop list: the scores of the candidate applied last,
// laid out over the text's whole width and moved with its columns.
void DrawLoopHeader(int slot) {
  const TextWindowData& d = gTextWindowData[slot];
  const int shown = gTextWindows[slot].bounds.right - kBarSize;
  Rect r;
  SetRect(&r, 0, 0, shown, kLoopHeaderHeight);
  EraseRect(&r);
  const ClipScope clip(r);
  const int width = TextLayoutWidth(slot);
  auto Label = [shift = ColumnShift(slot)](int h, int v, const std::string& text, bool active) {
    DrawLabel(h - shift, v, text, active);
  };
  const LoopScores s = CurrentLoopScores();
  if (d.kind == kTextLoopSearch) {
    Label(10, 9, "clash score: " + std::to_string(s.clashCount), gLoopSortKey == 3);
    Label(10, 18, "PP: " + Fixed(s.ppScore, 2), gLoopSortKey == 2);
    Label(10, 27, EnergyText(s.energy), gLoopSortKey == 1);
    Label(10, 36, "  C-N+   CA-C-N+   C-N+-CA+", gLoopSortKey == 4);
  } else {
    const std::string& target = d.loopTarget;
    Label(10, 9, target, false);
    Label(10, 18, LoopMatchLine(target, s.sequence), false);
    Label(10, 27, s.sequence, false);
    Label(10, 36, EnergyText(s.energy), gLoopSortKey == 1);
    Label(width - 200, 9, "clash score: " + std::to_string(s.clashCount), gLoopSortKey == 3);
    Label(width - 200, 18, "bad Phi/Psi: " + std::to_string(s.ramaBadCount), false);
    Label(width - 200, 27, "PP: " + Fixed(s.ppScore, 2), gLoopSortKey == 2);
    Label(width - 200, 36, "access: " + Fixed(s.accessibility, 2), false);
    Label(width - 100, 9, "bad  G->X: " + std::to_string(s.ramaBadGlyCount), false);
    Label(width - 100, 18, "bad  X->P: " + std::to_string(s.ramaBadProCount), false);
    Label(width - 100, 27, "weak X->P: " + std::to_string(s.ramaWeakProCount), false);
    Label(width - 100, 36, "rms: " + Fixed(s.rms, 2), false);
  }
  const LoopNoteLayout note = LayOutLoopNote(d);
  for (int row = 0; row < 2; ++row)
    if (!note.rows[row].empty()) Label(10 + note.column * kColumnWidth, 9 + 9 * row, note.rows[row], true);
  RGBForeColor(&kBlack);
  MoveTo(0, kLoopHeaderHeight - 1);
  LineTo(shown, kLoopHeaderHeight - 1);
}

void SetScrollValue(int slot) {
  const TextWindowData& d = gTextWindowData[slot];
  auto* bar = static_cast<ControlHandle>(gTextWindows[slot].scrollBar2);
  if (!bar) return;
  const int64_t value = d.maxFirstLine ? int64_t(d.firstLine) * kScrollRange / d.maxFirstLine : 0;
  SetControlValue(bar, static_cast<int32_t>(value));
}

void RedrawDirtyTextWindow() {
  if (IsOpen(gDirtyTextWindow)) DrawTextWindow(gDirtyTextWindow);
}

// The event loop's handlers of each slot.
template <int Slot>
void DrawSlot() {
  DrawTextWindow(Slot);
}
template <int Slot>
void ClickSlot(Point local, uint16_t modifiers);
template <int Slot>
void GrownSlot(int width, int height) {
  TextWindowGrown(Slot, width, height);
}

void TrackScrollBar(int slot, ControlHandle bar, Point local, int16_t part) {
  const int page = std::max(1, gTextWindows[slot].visibleCount);
  TrackControl(bar, local, [slot, page](ControlHandle control, int16_t p) {
    switch (p) {
      case kControlUpButtonPart: ScrollTextWindow(slot, -1); break;
      case kControlDownButtonPart: ScrollTextWindow(slot, 1); break;
      case kControlPageUpPart: ScrollTextWindow(slot, -page); break;
      case kControlPageDownPart: ScrollTextWindow(slot, page); break;
      case kControlIndicatorPart: SetTextFirstLineFromThumb(slot, GetControlValue(control)); break;
      default: break;
    }
  });
  (void)part;
}

void TrackColumnBar(int slot, ControlHandle bar, Point local) {
  const Rect area = TextArea(slot);
  const int page = std::max(1, (area.right - area.left - 10) / kColumnWidth);
  TrackControl(bar, local, [slot, page](ControlHandle control, int16_t p) {
    switch (p) {
      case kControlUpButtonPart: ScrollTextColumns(slot, -1); break;
      case kControlDownButtonPart: ScrollTextColumns(slot, 1); break;
      case kControlPageUpPart: ScrollTextColumns(slot, -page); break;
      case kControlPageDownPart: ScrollTextColumns(slot, page); break;
      case kControlIndicatorPart:
        ScrollTextColumns(slot, GetControlValue(control) - gTextWindowData[slot].firstColumn);
        break;
      default: break;
    }
  });
}

template <int Slot>
void ClickSlot(Point local, uint16_t modifiers) {
  auto* window = static_cast<WindowPtr>(gTextWindows[Slot].window);
  if (!window) return;
  ControlHandle control = nullptr;
  const int16_t part = FindControl(local, window, &control);
  if (control && control == gTextWindows[Slot].scrollBar2) {
    TrackScrollBar(Slot, control, local, part);
    return;
  }
  if (control && control == gTextWindows[Slot].scrollBar) {
    TrackColumnBar(Slot, control, local);
    return;
  }
  int bits = 0;
  if (modifiers & shiftKey) bits |= kClickShift;
  if (modifiers & optionKey) bits |= kClickOption;
  if (modifiers & controlKey) bits |= kClickControl;
  // Clicks act on the text where it is laid out, its columns moved aside.
  TextWindowClick(Slot, local.h + ColumnShift(Slot), local.v, bits);
}

template <size_t... I>
constexpr std::array<WindowHandlers, sizeof...(I)> MakeHandlers(std::index_sequence<I...>) {
  return {WindowHandlers{DrawSlot<I>, ClickSlot<I>, GrownSlot<I>}...};
}
const std::array<WindowHandlers, kTextWindowCount> kHandlers =
    MakeHandlers(std::make_index_sequence<kTextWindowCount>());

// The open file's first "/" line that names the current layer's space
// group, or -1.
int64_t FindSpaceGroupLine(int slot) {
  if (!IsLoadedLayer(gCurrentLayer)) return -1;
  const LayerRecord& L = gLayer[gCurrentLayer];
  const std::string group = L.spaceGroup > 0 ? std::to_string(L.spaceGroup) : Cryst1SpaceGroup(L.cryst1);
  if (group.empty()) return -1;
  const TextWindowData& d = gTextWindowData[slot];
  std::string text;
  for (uint32_t i = 0; i < d.lineCount; ++i) {
    if (!ReadTextWindowLine(slot, i, text)) break;
    if (SpaceGroupLineNames(text, group)) return i;
  }
  return -1;
}

// The symbol the user is told to look for.
std::string CurrentSpaceGroupName() {
  if (!IsLoadedLayer(gCurrentLayer)) return {};
  const LayerRecord& L = gLayer[gCurrentLayer];
  std::string name = Cryst1SpaceGroup(L.cryst1);
  if (name.empty() && L.spaceGroup > 0) name = std::to_string(L.spaceGroup);
  return name;
}

// Gives up a slot being filled: the file closed and an unpacked copy
// removed.
void ReleaseData(TextWindowData& d) {
  d.file.reset();
  if (d.removeOnClose && !d.path.empty()) std::remove(d.path.c_str());
  d = TextWindowData();
}

// Column of the first "!" in a line, or -1.
int FirstBang(const std::string& text) {
  const size_t at = text.find('!');
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

}  // namespace

int OpenTextWindow() {
  int slot = -1;
  for (int i = 0; i < kTextWindowCount && slot < 0; ++i)
    if (!gTextWindows[i].window && gTextWindowData[i].kind == 0) slot = i;
  if (slot < 0) {
    ShowAlert("Sorry can't open antother text window. Close some text windows first.");
    return 1;
  }
  const std::string chosen = gPath;
  TextWindowData d;
  auto fail = [&](const std::string& text) {
    ReleaseData(d);
    if (!text.empty()) ShowAlert(text);
    gTextWindowCount = CountOpenWindows();
    return 1;
  };
  const std::string cantOpen = "Can't open file:  " + chosen;
  if (chosen.empty() || !IsRegularFile(chosen)) return fail(cantOpen);
  d.file = OpenFile(chosen, "rb");
  if (!d.file) return fail(cantOpen);
  d.path = chosen;
  unsigned char magic[2] = {0, 0};
  if (std::fread(magic, 1, 2, d.file.get()) == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
    d.file.reset();
    const std::string name = UnusedTemporaryName();
    const std::string keep = gPath;
    if (name.empty() || GunzipFile(chosen, name, true) != 0) return fail(cantOpen);
    d.path = gPath;
    d.removeOnClose = true;
    gPath = keep;
    d.file = OpenFile(d.path, "rb");
    if (!d.file) return fail(cantOpen);
  }

  switch (IndexTextFile(d.file.get(), d.lines)) {
    case TextIndexStatus::kOk: break;
    case TextIndexStatus::kNotText: return fail("This is not a text file:  " + chosen);
    case TextIndexStatus::kReadError: return fail(cantOpen);
    case TextIndexStatus::kTruncated: ShowAlert("File too big to be fully read"); break;
  }
  d.lineCount = static_cast<uint32_t>(std::min<size_t>(d.lines.size(), UINT32_MAX - 2));
  d.lines.resize(d.lineCount);
  d.lines.shrink_to_fit();
  std::string first;
  if (d.lineCount > 0) ReadIndexedLine(d.file.get(), d.lines, 0, first);
  d.kind = TextKindOfFirstLine(first);
  d.markedLine = d.lineCount + 1;

  if (IsLoopList(d.kind)) {
    if (!IsLoadedLayer(gCurrentLayer))
      return fail("Sorry, you must open a pdb file before considering looking at loops");
    // The loop services write the scores of applied candidates into the
    // list; its lines are the candidates after the header.
    d.file = OpenFile(d.path, "rb+");
    if (!d.file) return fail(cantOpen);
    const int header = ReadLoopFileHeader(d.file.get(), d.kind);
    if (header < 0) return fail("");
    // The header leaves the list; the database list's header keeps showing
    // the loop's sequence.
    if (d.kind == kTextLoopDatabase && header > 3) ReadIndexedLine(d.file.get(), d.lines, 3, d.loopTarget);
    d.lines.erase(d.lines.begin(), d.lines.begin() + std::min<size_t>(d.lines.size(), header));
    d.lineCount = static_cast<uint32_t>(d.lines.size());
    d.markedLine = d.lineCount + 1;
    std::string firstCandidate;
    if (d.lineCount > 0) ReadIndexedLine(d.file.get(), d.lines, 0, firstCandidate);
    d.columnOffset = std::max(0, FirstBang(firstCandidate));
    // Room for the closing omega after the part before the "!", and for
    // the S-S distance of a loop that holds a disulfide.
    d.width = d.columnOffset + (ReadLoopBridgeField(firstCandidate) >= 0 ? 33 : 21);
    if (d.kind == kTextLoopDatabase) {
      // The header's target line on the left, the 200-pixel score columns
      // on the right (DrawLoopHeader).
      const size_t target = std::min<size_t>(d.loopTarget.size(), kMaxShownLineLength);
      d.width = std::max<int32_t>(d.width, static_cast<int32_t>(target) + 31);
    }
    // A list none of whose lines closes soundly says so in its header.
    d.loopNote = LoopFileNote(first);
    d.width = std::max(d.width, LayOutLoopNote(d).columns);
    gTextColumnOffset = d.columnOffset;
  } else if (d.kind == kTextFragments) {
    int a = 0, b = 0;
    if (std::sscanf(first.c_str() + 10, "%d %d", &a, &b) != 2 || b < 0 || b > 1000) b = 0;
    // At least as wide as the longest line (a long fragment's rotamers and
    // scores), within the screen (SizeTextWindow).
    d.width = std::max(b + 46, PlainTextWidth(d.file.get(), d.lines));
    d.columnOffset = d.width;
    gTextColumnOffset = d.columnOffset;
    SetFragmentHeader(a, b);
  } else if (FixedTextWidth(d.kind) > 0) {
    d.width = FixedTextWidth(d.kind);
  } else {
    d.width = PlainTextWidth(d.file.get(), d.lines);
  }
  if (d.kind == kTextMatch && !SortLinesByLeadingNumber(d.file.get(), d.lines))
    ShowAlert("results won't be sorted; not enough memory to do that.");

  gTextWindowData[slot] = std::move(d);
  SizeTextWindow(slot);
  if (!gTextWindows[slot].window) {
    ReleaseData(gTextWindowData[slot]);
    ShowAlert(cantOpen);
    gTextWindowCount = CountOpenWindows();
    return 1;
  }
  gTextWindowCount = CountOpenWindows();
  TextWindowData& w = gTextWindowData[slot];

  switch (w.kind) {
    case kTextLoopSearch:
    case kTextLoopDatabase:
      // No candidate enters the model before the user clicks its line.
      break;
    case kTextSymmetry: {
      const int64_t line = FindSpaceGroupLine(slot);
      if (line >= 0) {
        w.firstLine = static_cast<uint32_t>(std::min<int64_t>(line, w.maxFirstLine));
        SetScrollValue(slot);
      } else if (const std::string name = CurrentSpaceGroupName(); !name.empty()) {
        ShowAlert("Can't locate your space group in the file. you'll have to locate it yourself. " + name);
      }
      break;
    }
    case kTextMatch:
      // The best match is applied at once when superposition results can be.
      TextWindowClick(slot, 0, kLineHeight, 0);
      break;
    default:
      break;
  }
  DrawTextWindow(slot);
  return 0;
}

int OpenTextFileWindow(const std::string& path) {
  gPath = path;
  return OpenTextWindow();
}

int OpenDataTextFile(const std::string& name) {
  const std::string path = PathFor(kPathData, name);
  if (path.empty()) {
    ShowAlert("Can't open file:  " + name);
    return 1;
  }
  return OpenTextFileWindow(path);
}

void CloseTextWindow(int slot) {
  if (!ValidSlot(slot)) return;
  DisposeWindowRef(&gTextWindows[slot]);
  ReleaseData(gTextWindowData[slot]);
  gTextWindowCount = CountOpenWindows();
  gRedrawFlags |= kRedrawMenus;
}

int TextWindowKind(int slot) { return IsOpen(slot) ? gTextWindowData[slot].kind : 0; }

int FindTextWindowSlot(const void* window) {
  if (!window) return -1;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (gTextWindows[i].window == window) return i;
  return -1;
}

void SizeTextWindow(int slot) {
  if (!ValidSlot(slot)) return;
  WindowSlot& s = gTextWindows[slot];
  TextWindowData& d = gTextWindowData[slot];
  int screenWidth = gScreenWidth, screenHeight = gScreenHeight;
  if (screenWidth <= 0 || screenHeight <= 0) GetScreenSize(&screenWidth, &screenHeight);
  int width = std::clamp(d.width * 7 + 25, 90, std::max(90, screenWidth - 20));
  const int64_t wanted = int64_t(kLineHeight) * d.lineCount + 50;
  int room = 0;
  if (!s.window) {
    // Where the window opens decides how much of the screen is left for it:
    // it may open shorter and narrower, clear of the open windows.
    Rect place = SizeRect(width, static_cast<int>(std::clamp<int64_t>(wanted, 50, std::max(50, screenHeight - 50))));
    OffsetRect(&place, s.left, s.top);
    PlaceWindowOnScreen(s, place);
    width = std::max(90, place.right - place.left);
    room = std::min(place.bottom - place.top, screenHeight - s.top - 50);
  } else {
    room = screenHeight - s.top - 50;
  }
  const int height = static_cast<int>(std::max<int64_t>(50, std::min<int64_t>(wanted, room)));
  s.bounds = SizeRect(width, height);
  s.title = d.path.substr(0, 63);
  if (!s.window) {
    Rect r = s.bounds;
    OffsetRect(&r, s.left, s.top);
    WindowPtr w = NewCWindow(nullptr, &r, d.path.c_str(), false, documentProc, kFirstWindowOfClass, true, 0);
    if (!w) return;
    s.window = w;
    Rect bar;
    SetRect(&bar, width - 15, -1, width + 1, height - 14);
    s.scrollBar2 = NewControl(w, &bar, "", true, 0, 0, 100, scrollBarProc, 0);
    // A window may be narrowed to the smallest width a text window has, and
    // widened up to the text's width (the grow stops at the screen's edge).
    WindowHandlers h = kHandlers[static_cast<size_t>(slot)];
    h.minWidth = 90;
    h.maxWidth = static_cast<int16_t>(std::clamp(FullTextWidth(d), width, 9999));
    h.minHeight = 100;
    h.maxHeight = 9999;
    SetWindowHandlers(&s, h);
    LayOutBars(slot);
    ShowWindow(w);
  } else {
    SizeWindow(static_cast<WindowPtr>(s.window), width, height, true);
    LayOutBars(slot);
  }
  SetTextScrollRange(slot);
}

void SetTextScrollRange(int slot) {
  if (!ValidSlot(slot)) return;
  TextWindowData& d = gTextWindowData[slot];
  const WindowSlot& s = gTextWindows[slot];
  d.firstLine = 0;
  const uint32_t visible = static_cast<uint32_t>(std::max(0, s.visibleCount));
  d.maxFirstLine = d.lineCount > visible ? d.lineCount - visible : 0;
  if (auto* bar = static_cast<ControlHandle>(s.scrollBar2)) {
    SetControlValue(bar, 0);
    SetControlMaximum(bar, d.maxFirstLine ? kScrollRange : 0);
  }
}

bool ReadTextWindowLine(int slot, uint32_t line, std::string& text) {
  text.clear();
  if (!ValidSlot(slot)) return false;
  TextWindowData& d = gTextWindowData[slot];
  if (!d.file || line >= d.lineCount) return false;
  return ReadIndexedLine(d.file.get(), d.lines, line, text);
}

void DrawTextWindow(int slot, int64_t line) {
  if (!IsOpen(slot)) return;
  const WindowSlot& s = gTextWindows[slot];
  const TextWindowData& d = gTextWindowData[slot];
  PortScope port(s.window);
  TextFont(kFontIDMonaco);
  TextSize(11);
  TextFace(normal);
  const int width = s.bounds.right, height = s.bounds.bottom;
  const int top = TextTop(d.kind);
  Rect area = TextArea(slot);
  if (line < 0) {
    Rect all = area;
    all.top = static_cast<int16_t>(top);
    EraseRect(&all);
    if (IsLoopList(d.kind)) DrawLoopHeader(slot);
  }
  DrawSizeBox(static_cast<int16_t>(width - 15), static_cast<int16_t>(height - 15));
  area.top = static_cast<int16_t>(top);
  const ClipScope clip(area);
  const int shift = ColumnShift(slot);
  const size_t cut = ShownWidth(d);
  std::string text;
  for (int row = 0; row < s.visibleCount; ++row) {
    const int64_t n = int64_t(d.firstLine) + row;
    if (line >= 0 && n != line) continue;
    const int baseline = 9 + top + kLineHeight * row;
    Rect r;
    SetRect(&r, 0, baseline - 8, area.right, baseline + 2);
    EraseRect(&r);
    if (n >= d.lineCount) continue;
    ReadTextWindowLine(slot, static_cast<uint32_t>(n), text);
    // A loop candidate shows the omega of the peptide that closes it (the
    // last score column, which is not shown itself) after its visible part,
    // and the S-S distance of a disulfide the loop holds.
    std::string omega;
    LoopLineScores scores;
    if (IsLoopList(d.kind) && ParseLoopLineScores(d.kind, text, d.columnOffset, scores)) {
      char shown[48];
      std::snprintf(shown, sizeof shown, "  w = %6.1f", scores.closingOmega);
      omega = shown;
      if (scores.bridge >= 0) {
        std::snprintf(shown, sizeof shown, "  S-S %5.2f", std::min(scores.bridge, 99.99f));
        omega += shown;
      }
    }
    text = ExpandTabs(text);
    if (cut > 0 && text.size() > cut) text.resize(cut);
    text += omega;
    const RGBColor& color = LineColor(text);
    RGBForeColor(n == d.markedLine ? &gRedColor : &color);
    MoveTo(10 - shift, baseline);
    DrawString(text);
  }
}

void ScrollTextWindow(int slot, int64_t step) {
  if (!IsOpen(slot)) return;
  TextWindowData& d = gTextWindowData[slot];
  const int64_t first = std::clamp<int64_t>(int64_t(d.firstLine) + step, 0, d.maxFirstLine);
  if (first == d.firstLine) return;
  d.firstLine = static_cast<uint32_t>(first);
  SetScrollValue(slot);
  DrawTextWindow(slot);
}

void SetTextFirstLineFromThumb(int slot, int value) {
  if (!IsOpen(slot)) return;
  TextWindowData& d = gTextWindowData[slot];
  value = std::clamp(value, 0, kScrollRange);
  d.firstLine = static_cast<uint32_t>(int64_t(value) * d.maxFirstLine / kScrollRange);
  DrawTextWindow(slot);
}

void TextWindowGrown(int slot, int width, int height) {
  if (!IsOpen(slot)) return;
  WindowSlot& s = gTextWindows[slot];
  TextWindowData& d = gTextWindowData[slot];
  height = std::max(kLineHeight, height / kLineHeight * kLineHeight);
  width = std::clamp(width, 90, std::max<int>(s.bounds.right, FullTextWidth(d)));
  SizeWindow(static_cast<WindowPtr>(s.window), width, height, true);
  s.bounds = SizeRect(width, height);
  LayOutBars(slot);
  // The first line shown stays where it was, as far as the new size allows.
  const uint32_t keep = d.firstLine;
  SetTextScrollRange(slot);
  d.firstLine = std::min(keep, d.maxFirstLine);
  SetScrollValue(slot);
  DrawTextWindow(slot);
}

void ScrollTextColumns(int slot, int step) {
  if (!IsOpen(slot)) return;
  TextWindowData& d = gTextWindowData[slot];
  ControlHandle bar = ColumnBar(gTextWindows[slot]);
  if (!bar) return;
  const int first = std::clamp(d.firstColumn + step, 0, static_cast<int>(GetControlMaximum(bar)));
  if (first == d.firstColumn) return;
  d.firstColumn = first;
  SetControlValue(bar, first);
  DrawTextWindow(slot);
}

int TextLayoutWidth(int slot) {
  if (!IsOpen(slot)) return 0;
  return std::max<int>(gTextWindows[slot].bounds.right, FullTextWidth(gTextWindowData[slot]));
}

void MarkTextLine(int slot, uint32_t line) {
  if (!ValidSlot(slot)) return;
  TextWindowData& d = gTextWindowData[slot];
  const uint32_t before = d.markedLine;
  d.markedLine = line;
  if (before < d.lineCount) DrawTextWindow(slot, before);
  DrawTextWindow(slot, line);
}

void ShowLayerFileText() {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  OpenTextFileWindow(gLayer[gCurrentLayer].path);
}

bool ShowLoadLogWindow(const std::string& path) {
  // The log is shown without a second alert when it cannot be.
  for (int i = 0; i < kTextWindowCount; ++i)
    if (!gTextWindows[i].window && gTextWindowData[i].kind == 0) return OpenTextFileWindow(path) == 0;
  return false;
}

bool SelectTextWindow(int slot) {
  if (!IsOpen(slot)) return false;
  SelectWindow(static_cast<WindowPtr>(gTextWindows[slot].window));
  return true;
}

void InstallTextWindows() {
  gServices.TextWindowKind = TextWindowKind;
  gServices.CloseTextWindow = CloseTextWindow;
  SetRedrawService(kRedrawTextWindow, RedrawDirtyTextWindow);
}
