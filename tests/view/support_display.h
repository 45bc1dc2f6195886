// Shared by the display-window GUI tests: the Toolbox layer started with a
// stand-in toolbar window whose canvas parents the display window, the
// display window opened at a given size, pictures read back through the TGA
// export, and small scenes (one atom, residues of ubiquitin).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/values.h"

// A picture read from a TGA file of the export: rows top to bottom.
struct TgaPicture {
  int width = 0;
  int height = 0;
  std::vector<RGBColor> pixels;  // 8-bit values widened by 257
  const RGBColor& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadTga(const std::string& path, TgaPicture& out);

// Starts the layer, opens a toolbar stand-in and the display window of
// width x height; false when any of it failed.
bool OpenDisplayForTest(int width, int height);
// Closes the display window and the toolbar stand-in.
void CloseDisplayForTest();
// Lets X deliver for ms milliseconds.
void PumpDisplay(int ms = 30);

// X input sent to the drawing area as the server would deliver it: a
// button press or release (type ButtonPress or ButtonRelease) at window
// pixel (x, y) with the modifier state, and a key of a key symbol typed in
// it (its press, then its release).
void SendDisplayButton(int type, unsigned button, int x, int y, unsigned state);
void SendDisplayKeyStroke(unsigned long keysym, unsigned state);

// Exports the view to a file under the build folder and reads it back.
TgaPicture Snapshot(const std::string& name = "view_test.tga");

// A layer of one HET atom at (x, y, z), shown as a space-filled sphere.
int AddSingleAtomLayer(double x, double y, double z);
// A layer of residues first..last of ubiquitin chain A (1ubq.pdb), shown
// with side chains, coloured by element.
int AddUbiquitin(int first = 1, int last = 76);

// Pixels that differ from the background colour.
struct Blob {
  int count = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  double centreX() const { return (minX + maxX) / 2.0; }
  double centreY() const { return (minY + maxY) / 2.0; }
};
Blob FindBlob(const TgaPicture& p, const RGBColor& background, int fromX = 0, int toX = -1);
