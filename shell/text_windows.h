// Text windows: up to eight text files shown at once, each in a window of
// its own (help files, the loading log, result lists, symmetry files, PDB
// files). The file stays open while its window is shown and lines are read
// from it on demand through the index of shell/text_file_index.h. The first
// line tells the kind; some kinds sort their lines or open at the
// interesting line, and clicking a line acts on it (shell/text_window_clicks.h).
// The idle service redraws gDirtyTextWindow for dirty bit 0x10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/file_handle.h"
#include "model/window_slots.h"
#include "shell/text_file_index.h"

struct TextWindowData {
  FileHandle file;                // open for reading while the window exists
  std::vector<TextLine> lines;    // where every line lies in the file
  uint32_t lineCount = 0;
  uint32_t markedLine = 1;        // drawn in red (the last line acted on); lineCount + 1 for none
  uint32_t firstLine = 0;         // the first line shown
  uint32_t maxFirstLine = 0;      // lineCount - visible lines, or 0 when all fit
  int32_t firstColumn = 0;        // the first column shown, in a window narrower than its text
  int16_t kind = 0;               // 0 while the slot is free
  int32_t width = 0;              // characters a line shows
  int32_t columnOffset = 0;       // loop and fragment lists: where a line's data start
  std::string path;               // the file shown (the unpacked copy of a gzip file)
  std::string loopTarget;         // loop database lists: the loop's sequence (header line 3)
  std::string loopNote;           // loop lists: what the first line says after the version
  bool removeOnClose = false;     // path is an unpacked copy of the program's own
};

extern TextWindowData gTextWindowData[kTextWindowCount];
// The text window that dirty bit 0x10 redraws.
extern int32_t gDirtyTextWindow;
// Loop and fragment lists: the column where a line's data start (the loop
// services read it).
extern int32_t gTextColumnOffset;
// The sort key of the loop lists: 0 none, 1 energy, 2 PP score, 3 clash
// count, 4 geometry value.
extern int32_t gLoopSortKey;

// Opens the file whose path is in gPath in a new text window. 0 when a
// window was opened; 1 after one alert otherwise (no free slot, a file that
// cannot be opened or read, a broken gzip file, a binary file), leaving no
// window, open file or unpacked copy behind. gTextWindowCount follows the
// open windows.
int OpenTextWindow();
// The same for a path.
int OpenTextFileWindow(const std::string& path);
// A file of the installation's data folder (_stuff_), such as a help file.
int OpenDataTextFile(const std::string& name);
// Closes the window of a slot, its file and index; lowers gTextWindowCount.
void CloseTextWindow(int slot);
// The kind of the text window of a slot, 0 when it is closed.
int TextWindowKind(int slot);
// The slot 0..7 showing that window, -1 for any other.
int FindTextWindowSlot(const void* window);

// Window size from the kind's width and the line count, at the slot's
// position; then the scroll range.
void SizeTextWindow(int slot);
void SetTextScrollRange(int slot);
// Draws the visible lines, or only line `line` when it is not -1.
void DrawTextWindow(int slot, int64_t line = -1);
// Scrolls by lines (arrows +-1, pages +- the visible lines); never beyond
// maxFirstLine.
void ScrollTextWindow(int slot, int64_t step);
// The first line for a thumb value of 0..10000.
void SetTextFirstLineFromThumb(int slot, int value);
// After the window's size changed: the width within the one its text
// needs, the height in whole lines.
void TextWindowGrown(int slot, int width, int height);
// Scrolls sideways by columns; never beyond the text's last column.
void ScrollTextColumns(int slot, int step);
// The width the window's lines are laid out in: the window's own, or the
// wider one the whole text needs (the part shown follows firstColumn).
int TextLayoutWidth(int slot);
// Marks a line (the last one acted on) and redraws it and the line marked
// before.
void MarkTextLine(int slot, uint32_t line);
// Reads line of the slot's file (at most kMaxShownLineLength characters).
bool ReadTextWindowLine(int slot, uint32_t line, std::string& text);

// Opens the current layer's source file in a text window.
void ShowLayerFileText();
// Shows the loading log in a text window; false when it could not (the log
// then stays in the temporary folder).
bool ShowLoadLogWindow(const std::string& path);
// Brings the text window of a slot to the front; false when it is closed.
bool SelectTextWindow(int slot);

// Connects the text windows to the event loop, the idle service, the File
// menu and the model's hooks.
void InstallTextWindows();
