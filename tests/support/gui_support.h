// Shared by the GUI tests: the layer started once per test program
// with the program's own resource text, helpers to pump events and compare
// pixels, and a PNG writer for pictures a person looks at.
#pragma once

#include <string>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/types.h"

// Starts the layer (once) and returns whether it runs.
bool StartKitForTests();
// Pumps X for ms milliseconds and then takes every event off the queue.
void DrainEvents(int ms = 50);
// Every event now waiting, in order (taken with GetNextEvent).
std::vector<EventRecord> TakeAllEvents(int pumpMs = 50);
// True when the two colours agree to the precision of an 8-bit screen.
bool SameColor(const RGBColor& a, const RGBColor& b);
// Writes 8-bit RGB pixels, row by row, as a PNG file; false on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<RGBColor>& pixels);
// Points this test process at an X server of exactly that size: the one
// it runs on when its screen has the size, else an Xvfb of its own, started
// once per size and ended with the process. Call it before the Toolbox
// layer starts. False when no such server could be had.
bool UseScreenOfSize(int width, int height);
// name, "-" and the running test's name: a folder of that test alone, since
// ctest runs the cases of one program side by side, each on its own display.
std::string PerTestName(const std::string& name);
