// The progress box "Completion": one small window with a title line and a
// bar that long operations advance through UpdateProgress (model/alerts.h),
// and that reports a cancel while the mouse button is held down or when the
// box was clicked.
#pragma once

#include <string>

// Box content in global coordinates and the bar frame inside it (top, left,
// bottom, right). The fill runs on rows 28 to 38 from h 16 to at most 320.
constexpr int kProgressBoxTop = 100, kProgressBoxLeft = 100, kProgressBoxWidth = 350, kProgressBoxHeight = 50;
constexpr int kProgressBarTop = 25, kProgressBarLeft = 16, kProgressBarBottom = 41, kProgressBarRight = 320;
constexpr int kProgressFillTop = 28, kProgressFillBottom = 38;

// The title line: for message 0 (a download) "KBytes Downloaded: " with the
// kilobytes done and, when the total is not 0, " of " and the total in
// kilobytes; for any other number the message table's text.
std::string ProgressTitle(int message, double total, double done);
// Bar pixels per unit of work, fixed when the box opens or changes its
// message: 304 / total. 0 (no fill at all) when the total is 0, negative or
// not a number.
double ProgressScale(double total);
// The right end of the fill for the amount done: 16 + done x scale,
// truncated, kept inside the bar frame (16 to 320).
int ProgressBarEnd(double scale, double done);

// Opens the box when it is not open (gProgressWindow), shows the title of
// message and an empty bar scaled for total. False when no box can be made.
bool OpenProgressWindow(int message, double total, double done);
// The presenter's progress call: reopens or re-titles the box as needed,
// returns 1 while the mouse button is held down or when the box was clicked
// since the previous call (nothing drawn; the click is used up), else paints
// the newly done part of the bar and returns 0.
int UpdateProgressWindow(int message, double total, double done);
// Closes the box when it is open.
void CloseProgressWindow();
