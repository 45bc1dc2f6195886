// Standard File over the Motif file selection box: an application-modal
// dialog run by pumping Xt until OK or Cancel, showing the folder in a
// field of its own and folders and files by their names. The open dialog lists the
// files its filter accepts (through the box's file search procedure, hidden
// files left out) and takes only an existing regular file; OK on a folder
// opens the folder. The save dialog proposes a name in the current folder
// and, when the name is of an existing file, asks in a caution box whether
// to replace it; the file itself is left alone (the program's writers put a
// complete new file in its place). A name the box cannot take (a folder
// that does not exist, one that may not be written, no name at all, a file
// to open that is not there) is refused with a line in the box saying why,
// besides the beep, which many desktops keep silent.
#include "toolbox/standard_file.h"

#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>

#include "toolbox/dialog_private.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

enum class Outcome { kPending, kOk, kCancel };

std::string gFolder;
Widget gBox = nullptr;
Outcome gOutcome = Outcome::kPending;
std::string gChosen;
FileListFilter gFilter;
std::function<void()> gShownHook;
Widget gMessage = nullptr;
std::string gMessageText;

std::string Unparse(XmString s) {
  if (!s) return {};
  char* text = static_cast<char*>(
      XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string out = text ? text : "";
  XtFree(text);
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string StartFolder() {
  if (!gFolder.empty() && IsDirectory(gFolder)) return WithSlash(gFolder);
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer)) return WithSlash(buffer);
  return "/";
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The line under the list that says why the box refused a name; empty
// hides it.
// A message in lines the box's width holds (a folder's path can be
// long), broken at blanks and, within a long path, after a "/".
std::string WrapForBox(const std::string& text) {
  constexpr std::size_t kWidth = 74;
  std::string out, line;
  auto flush = [&] {
    if (!out.empty()) out += '\n';
    out += line;
    line.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end + 1;
    while (word.size() > kWidth) {
      if (!line.empty()) flush();
      std::size_t cut = word.rfind('/', kWidth - 1);
      cut = cut == std::string::npos || cut == 0 ? kWidth : cut + 1;
      line = word.substr(0, cut);
      word.erase(0, cut);
      flush();
    }
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) flush();
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty() || out.empty()) flush();
  return out;
}

void SayInBox(const std::string& text) {
  gMessageText = text;
  if (!gMessage) return;
  std::string shown = DisplayText(text.empty() ? " " : WrapForBox(text));
  XmString label = XmStringCreateLtoR(const_cast<char*>(shown.c_str()), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(gMessage, XmNlabelString, label, nullptr);
  XmStringFree(label);
  if (text.empty()) XtUnmanageChild(gMessage);
  else XtManageChild(gMessage);
}

void Refuse(const std::string& why) {
  SayInBox(why);
  SysBeep(1);
}

// Why a file cannot be saved at the path, or "" when it can.
std::string WhyNotSavable(const std::string& path) {
  if (path.empty() || path.back() == '/') {
    if (path.size() > 1 && !IsDirectory(path))
      return "The folder “" + path.substr(0, path.size() - 1) + "” does not exist.";
    return "Type a name for the file.";
  }
  const std::string folder = ParentOf(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return "The folder “" + folder + "” does not exist.";
  if (!S_ISDIR(st.st_mode)) return "“" + folder + "” is a file, not a folder.";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "You may not write in the folder “" + folder + "”.";
  return {};
}

void SearchProc(Widget w, XtPointer data) {
  auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(data);
  std::string dir = WithSlash(Unparse(cbs->dir));
  std::string pattern = Unparse(cbs->pattern);
  if (pattern.empty()) pattern.push_back('*');  // not = "*": gcc 12 -O3 misreads that as an overlapping copy
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
      std::string full = dir + name;
      if (!IsRegular(full)) continue;
      if (gFilter && !gFilter(full)) continue;
      names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<XmString> items;
  for (const std::string& n : names) items.push_back(XmStringCreateLocalized(const_cast<char*>(n.c_str())));
  XmString spec = XmStringCreateLocalized(const_cast<char*>(dir.c_str()));
  XtVaSetValues(w, XmNfileListItems, items.empty() ? nullptr : items.data(), XmNfileListItemCount,
                static_cast<int>(items.size()), XmNlistUpdated, True, XmNdirSpec, spec, nullptr);
  XmStringFree(spec);
  for (XmString s : items) XmStringFree(s);
}

void OkCallback(Widget, XtPointer, XtPointer call) {
  auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
  std::string value = Unparse(cbs->value);
  if (!value.empty() && value[0] != '/') value = WithSlash(Unparse(cbs->dir)) + value;
  // "sub/../1crn.pdb" as "1crn.pdb"; a trailing "/" stays (a folder).
  std::string normal = std::filesystem::path(value).lexically_normal().string();
  gChosen = normal.empty() ? value : normal;
  gOutcome = Outcome::kOk;
}

void CancelCallback(Widget, XtPointer, XtPointer) { gOutcome = Outcome::kCancel; }

XmString MakeString(const std::string& utf8) {
  std::string text = DisplayText(utf8);
  return XmStringCreateLocalized(const_cast<char*>(text.c_str()));
}

// A key typed with Ctrl (Ctrl+A, Ctrl+U) or pasted text with a line break
// would put its control character into the name: the field takes no text
// that holds one.
void RefuseControlCharacters(Widget, XtPointer, XtPointer data) {
  auto* verify = static_cast<XmTextVerifyCallbackStruct*>(data);
  if (!verify || !verify->text || !verify->text->ptr) return;
  for (int i = 0; i < verify->text->length; ++i) {
    const auto ch = static_cast<unsigned char>(verify->text->ptr[i]);
    if (ch < 0x20 || ch == 0x7F) {
      verify->doit = False;
      return;
    }
  }
}

Widget MakeBox(const std::string& title, const std::string& selectionLabel, const std::string& folder) {
  XmString xtitle = MakeString(title);
  XmString xdir = MakeString(folder);
  XmString xpattern = MakeString("*");
  Arg args[16];
  int n = 0;
  XtSetArg(args[n], XmNdialogTitle, xtitle), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  XtSetArg(args[n], XmNfileSearchProc, SearchProc), ++n;
  XtSetArg(args[n], XmNdirectory, xdir), ++n;
  XtSetArg(args[n], XmNpattern, xpattern), ++n;
  XtSetArg(args[n], XmNdefaultPosition, False), ++n;
  XtSetArg(args[n], XmNfileFilterStyle, XmFILTER_HIDDEN_FILES), ++n;
  // Wide enough for real paths and file names, as the default is not.
  XtSetArg(args[n], XmNwidth, 560), ++n;
  XtSetArg(args[n], XmNlistVisibleItemCount, 14), ++n;
  // The box keeps its size when a folder with short names is opened.
  XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
  // The folder in a field of its own, folders and files by their names.
  XtSetArg(args[n], XmNpathMode, XmPATH_MODE_RELATIVE), ++n;
  XmString xlabel = nullptr;
  if (!selectionLabel.empty()) {
    xlabel = MakeString(selectionLabel);
    XtSetArg(args[n], XmNselectionLabelString, xlabel), ++n;
  }
  Widget box = XmCreateFileSelectionDialog(Kit().appShell, const_cast<char*>("talmaFileDialog"), args, n);
  XmStringFree(xtitle);
  XmStringFree(xdir);
  XmStringFree(xpattern);
  if (xlabel) XmStringFree(xlabel);
  XtAddCallback(box, XmNokCallback, OkCallback, nullptr);
  XtAddCallback(box, XmNcancelCallback, CancelCallback, nullptr);
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
  for (Widget field : {XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT),
                       XmFileSelectionBoxGetChild(box, XmDIALOG_FILTER_TEXT), XtNameToWidget(box, "*DirText")})
    if (field) XtAddCallback(field, XmNmodifyVerifyCallback, RefuseControlCharacters, nullptr);
  // The work area: the line that says why a name was refused, shown only
  // then.
  gMessage = XmCreateLabel(box, const_cast<char*>("talmaFileMessage"), nullptr, 0);
  XtVaSetValues(gMessage, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
  gMessageText.clear();
  return box;
}

void PlaceBox(Widget box, Point where) {
  Widget shell = XtParent(box);
  Dimension w = 0, h = 0;
  XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  int x = where.h, y = where.v;
  if (where.h < 0 || where.v < 0) {
    x = std::max(0, (screenW - w) / 2);
    y = std::max(0, (screenH - h) / 3);
  }
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
}

bool IsShown(Widget box) {
  Widget shell = XtParent(box);
  if (!XtIsRealized(shell)) return false;
  XWindowAttributes attr;
  return XGetWindowAttributes(Kit().display, XtWindow(shell), &attr) && attr.map_state == IsViewable;
}

// The name field with the keyboard and its whole text selected, so that
// typing replaces it. Done once the box is on the screen: a selection made
// before is lost when the box is managed.
void SelectNameField(Widget box) {
  Widget text = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
  if (!text || !XtIsRealized(text)) return;
  XmProcessTraversal(text, XmTRAVERSE_CURRENT);
  char* value = XmTextFieldGetString(text);
  const auto length = static_cast<XmTextPosition>(value ? std::strlen(value) : 0);
  XtFree(value);
  Time now = XtLastTimestampProcessed(Kit().display);
  XmTextFieldSetSelection(text, 0, length, now ? now : CurrentTime);
  XmTextFieldSetInsertionPosition(text, length);
}

// Gives the box the keyboard. Without a window manager the X focus stays
// where it was: on a modal dialog that opened the box (which then takes
// the keys while the box's own modal grab drops them), or following the
// pointer.
void TakeKeyboardFocus(Widget box) {
  Widget shell = XtParent(box);
  if (IsShown(box)) XSetInputFocus(Kit().display, XtWindow(shell), RevertToParent, CurrentTime);
}

// Runs the box until OK or Cancel; false on Cancel (or the script timeout).
// selectName: the name field is selected whenever the box comes up.
bool RunBox(Widget box, Point where, bool* timedOut, bool selectName = false) {
  gOutcome = Outcome::kPending;
  NoteModalBoxOpened();
  XtManageChild(box);
  PlaceBox(box, where);
  bool hookCalled = false;
  const uint32_t start = TickCount();
  while (gOutcome == Outcome::kPending) {
    PumpXEvents(20);
    ServeWindowsWhileModal();
    if (!hookCalled && IsShown(box)) {
      hookCalled = true;
      TakeKeyboardFocus(box);
      PumpXEvents(50);
      if (selectName) SelectNameField(box);
      if (gShownHook) gShownHook();
    }
    int timeout = ScriptModalTimeoutMs();
    if (timeout > 0 && gOutcome == Outcome::kPending && (TickCount() - start) * 1000 / 60 > static_cast<uint32_t>(timeout)) {
      *timedOut = true;
      gOutcome = Outcome::kCancel;
    }
  }
  XtUnmanageChild(box);
  PumpXEvents(0);
  ModalBoxClosed();
  return gOutcome == Outcome::kOk;
}

// The caution box of the save dialog: 1 "Replace", 2 "Cancel" (default).
bool AskReplace(const std::string& path) {
  std::string name = NameOf(path);
  std::string text = "Replace existing “" + name + "”?";
  std::vector<DialogItemTemplate> items(3);
  items[0].kind = kButtonDialogItem;
  SetRect(&items[0].rect, 252, 88, 322, 108);
  items[0].text = "Replace";
  items[1].kind = kButtonDialogItem;
  SetRect(&items[1].rect, 170, 88, 240, 108);
  items[1].text = "Cancel";
  items[2].kind = kStaticTextDialogItem;
  items[2].disabled = true;
  SetRect(&items[2].rect, 70, 14, 322, 76);
  items[2].text = text;
  ShownDialog log;
  log.kind = ShownDialog::kCautionAlert;
  log.texts = {text};
  log.prompt = path;
  int logIndex = LogShownDialog(std::move(log));
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  Rect bounds;
  SetRect(&bounds, 0, 0, 336, 122);
  OffsetRect(&bounds, std::max(0, (screenW - 336) / 2), std::max(0, (screenH - 122) / 3));
  return RunBuiltAlert(items, bounds, AlertIcon::kCaution, logIndex, 0, 2, 2, nullptr) == 1;
}

void Remember(const std::string& path) { gFolder = ParentOf(path); }

}  // namespace

void StandardGetFile(const FileListFilter& filter, Point where, StandardFileReply* reply) {
  *reply = StandardFileReply{};
  ShownDialog log;
  log.kind = ShownDialog::kOpenFile;
  int logIndex = LogShownDialog(std::move(log));
  auto finish = [&](bool good, const std::string& path, bool scripted, bool timedOut) {
    reply->good = good;
    if (good) {
      reply->path = path;
      Remember(path);
    }
    if (ShownDialog* l = LoggedDialog(logIndex)) {
      l->answer = good ? path : "";
      l->cancelled = !good;
      l->scripted = scripted;
      l->timedOut = timedOut;
    }
  };
  std::optional<std::string> scripted;
  if (TakeScriptedFileAnswer(&scripted)) {
    finish(scripted.has_value(), scripted.value_or(""), true, false);
    return;
  }
  if (!KitReady()) {
    finish(false, "", false, false);
    return;
  }
  gFilter = filter;
  gBox = MakeBox("Open", "", StartFolder());
  bool good = false, timedOut = false;
  std::string path;
  while (RunBox(gBox, where, &timedOut)) {
    if (IsDirectory(gChosen)) {
      XmString mask = MakeString(WithSlash(gChosen) + "*");
      XmFileSelectionDoSearch(gBox, mask);
      XmStringFree(mask);
      continue;
    }
    if (IsRegular(gChosen)) {
      good = true;
      path = gChosen;
      break;
    }
    if (gChosen.empty() || gChosen.back() == '/') Refuse("Choose a file to open.");
    else if (!IsDirectory(ParentOf(gChosen))) Refuse("The folder “" + ParentOf(gChosen) + "” does not exist.");
    else Refuse("There is no file “" + NameOf(gChosen) + "” in “" + ParentOf(gChosen) + "”.");
  }
  XtDestroyWidget(XtParent(gBox));
  gBox = nullptr;
  gMessage = nullptr;
  gFilter = nullptr;
  finish(good, path, false, timedOut);
}

void StandardPutFile(const std::string& prompt, const std::string& defaultName, Point where,
                     StandardFileReply* reply) {
  *reply = StandardFileReply{};
  ShownDialog log;
  log.kind = ShownDialog::kSaveFile;
  log.prompt = prompt;
  log.defaultName = defaultName;
  int logIndex = LogShownDialog(std::move(log));
  auto finish = [&](bool good, const std::string& path, bool scripted, bool timedOut) {
    reply->good = good;
    if (good) {
      reply->path = path;
      reply->replacing = IsRegular(path);
      Remember(path);
    }
    if (ShownDialog* l = LoggedDialog(logIndex)) {
      l->answer = good ? path : "";
      l->cancelled = !good;
      l->scripted = scripted;
      l->timedOut = timedOut;
    }
  };
  std::optional<std::string> scripted;
  if (TakeScriptedFileAnswer(&scripted)) {
    bool good = scripted.has_value() && !IsDirectory(*scripted);
    if (good && IsRegular(*scripted)) good = AskReplace(*scripted);
    finish(good, scripted.value_or(""), true, false);
    return;
  }
  if (!KitReady()) {
    finish(false, "", false, false);
    return;
  }
  gFilter = nullptr;
  const std::string folder = StartFolder();
  gBox = MakeBox("Save", prompt, folder);
  if (Widget text = XmFileSelectionBoxGetChild(gBox, XmDIALOG_TEXT)) {
    // The proposed name, selected once shown (RunBox) so that typing replaces it.
    XmTextFieldSetString(text, const_cast<char*>(defaultName.c_str()));
  }
  bool good = false, timedOut = false;
  std::string path;
  while (RunBox(gBox, where, &timedOut, true)) {
    if (IsDirectory(gChosen)) {
      SayInBox("");
      XmString mask = MakeString(WithSlash(gChosen) + "*");
      XmFileSelectionDoSearch(gBox, mask);
      XmStringFree(mask);
      continue;
    }
    if (const std::string why = WhyNotSavable(gChosen); !why.empty()) {
      Refuse(why);
      continue;
    }
    if (IsRegular(gChosen) && !AskReplace(gChosen)) continue;
    good = true;
    path = gChosen;
    break;
  }
  XtDestroyWidget(XtParent(gBox));
  gBox = nullptr;
  gMessage = nullptr;
  finish(good, path, false, timedOut);
}

void SetStandardFileFolder(const std::string& folder) { gFolder = folder; }
std::string GetStandardFileFolder() { return StartFolder(); }

Widget CurrentStandardFileWidget() { return gBox; }

std::string StandardFileMessage() { return gBox ? gMessageText : std::string(); }

void SetStandardFileText(const std::string& text) {
  if (!gBox) return;
  if (Widget t = XmFileSelectionBoxGetChild(gBox, XmDIALOG_TEXT))
    XmTextFieldSetString(t, const_cast<char*>(text.c_str()));
}

void PressStandardFileButton(bool ok) {
  if (!gBox) return;
  Widget button = XmFileSelectionBoxGetChild(gBox, ok ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON);
  if (!button || !XtIsRealized(button)) return;
  // As a click on the button: its activate callbacks with a click event.
  XEvent event{};
  event.xbutton.type = ButtonPress;
  event.xbutton.display = Kit().display;
  event.xbutton.window = XtWindow(button);
  event.xbutton.time = CurrentTime;
  event.xbutton.button = Button1;
  XmPushButtonCallbackStruct cbs{};
  cbs.reason = XmCR_ACTIVATE;
  cbs.event = &event;
  cbs.click_count = 1;
  XtCallCallbacks(button, XmNactivateCallback, &cbs);
}

void SetStandardFileShownHook(std::function<void()> hook) { gShownHook = std::move(hook); }
