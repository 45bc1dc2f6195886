// Window pictures: the Ramachandran plot or the 3D view saved as a QuickDraw
// picture file (PICT, version 2), which ordinary image viewers open.
//
// The file is 512 zero bytes, then the picture: its size word (the low 16
// bits of the picture's length, these 10 bytes included), its frame (top 0,
// left 0, bottom height, right width), then the opcodes. The picture holds
// one direct-colour pixel image (DirectBitsRect, 32-bit pixels, rows packed
// component by component), so the plot and the view come out as the window
// shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What ExportWindowPicture records.
constexpr int kPictureRamaPlot = 0;    // the plot of the current layer at its window's size
constexpr int kPictureView = 1;        // the 3D view
constexpr int kPictureStereoPair = 2;  // left and right eye side by side, twice the width

// Writes the picture of mode to path through a temporary file renamed into
// place, the spinning cursor turning while it streams. Returns 0 when
// written; 1 after an alert ("Could not open output file." when the file
// cannot be written, the view's read-back alerts, or when the window to
// record is not open), leaving nothing under path.
int ExportWindowPicture(const std::string& path, int mode);

// The picture's writer: adds count to the running length, writes the bytes
// to the picture file being written, keeps the running length as the size
// word and shows the next spinning-cursor shape. Does nothing outside
// ExportWindowPicture.
void PictureWriteHook(const void* data, int count);

// Writes "Cannot dump screen buffer to file with SavePict" to standard error.
void SavePict();

// The opcodes of a picture holding the image of rgb (width x height pixels,
// red, green, blue, rows top to bottom), after the size word and frame:
// version, header, clip, DirectBitsRect, end.
std::vector<uint8_t> EncodePictOpcodes(int width, int height, const uint8_t* rgbTopDown);
// PackBits, as QuickDraw packs a row: runs of 2 to 128 equal bytes and
// literal stretches of 1 to 128 bytes.
std::vector<uint8_t> PackBits(const uint8_t* data, size_t count);
