// The picture of the 3D view written as an uncompressed 24-bit TGA file:
// 18-byte header (type 2, 24 bits per pixel, first row the top row), then
// the pixels as blue, green, red.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Longest path the export accepts.
constexpr size_t kMaxImagePath = 255;

// Draws the view and writes it to path (replacing the file only when the
// whole picture was written). Returns 0 when written, 1 after an alert:
// "Could not open output file." (no such folder, or a path longer than
// kMaxImagePath), "Not enough memory to scan image", "There was an error
// while reading the GL buffer" (also when the view cannot be drawn).
int SaveImageAsTga(const std::string& path);

// Draws the view into the back buffer and reads it back (RGB, bottom row
// first) before the buffers are swapped. Returns 0 with the picture, or 1
// after the alert "Not enough memory to scan image" or "There was an error
// while reading the GL buffer" (also when the view cannot be drawn).
int ReadDisplayFramePixels(std::vector<uint8_t>& rgbBottomUp, int& width, int& height);

// The 18-byte header and the pixels of a TGA picture from rows read by
// glReadPixels (RGB, bottom row first): header, then rows top to bottom,
// each pixel blue, green, red.
std::vector<uint8_t> EncodeTga(int width, int height, const uint8_t* rgbBottomUp);
