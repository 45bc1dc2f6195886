// Standard File: the open and save dialogs, shown as a Motif file selection
// box (application modal), each returning a full Unix path. The open dialog
// lists the files a filter accepts; the save dialog proposes a name in the
// current folder and asks before a name of an existing file is taken (it
// never removes that file). Both start in the folder of the last file
// chosen, or the one set with SetStandardFileFolder.
//
// Every file dialog is logged and can be answered by a script
// (toolbox/dialog_script.h); the question about an existing file is a
// caution alert with items 1 "Replace" and 2 "Cancel" (the default), which
// a script answers with ScriptAnswerAlert(0, item).
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>

#include "toolbox/types.h"

struct StandardFileReply {
  bool good = false;      // false: cancelled
  std::string path;       // full path of the chosen or named file
  bool replacing = false; // the save dialog's file exists (the user agreed)
};

// True when the file of that full path belongs in the list.
using FileListFilter = std::function<bool(const std::string& path)>;

// where (-1, -1) centres the dialog on the screen; otherwise its top-left.
void StandardGetFile(const FileListFilter& filter, Point where, StandardFileReply* reply);
void StandardPutFile(const std::string& prompt, const std::string& defaultName, Point where,
                     StandardFileReply* reply);

// The folder the next dialog opens in.
void SetStandardFileFolder(const std::string& folder);
std::string GetStandardFileFolder();

// The file selection box while a file dialog is up (null otherwise), for
// tests that drive the real dialog; they can press its buttons with
// PressStandardFileButton(true) for OK and false for Cancel, after setting
// the text with SetStandardFileText.
Widget CurrentStandardFileWidget();
// The line the box shows under its list saying why it refused the last
// name ("" when it refused none, or when no box is up).
std::string StandardFileMessage();
void SetStandardFileText(const std::string& text);
void PressStandardFileButton(bool ok);
// Called once while each file dialog is up (after it is on the screen);
// tests use it to look at and answer the real dialog.
void SetStandardFileShownHook(std::function<void()> hook);
