// Window pictures as PICT version 2 files (see picture_export.h).
//
// The plot is drawn into an offscreen port of its window's size with the
// window's own drawing routine and read back; the 3D view is drawn into the
// GL back buffer and read back, as for the TGA export. Both become one
// DirectBitsRect opcode, which stands for the copy of the window's pixels
// into the picture.
//
// Departures: the picture goes to a temporary file renamed into place, so a
// failed write leaves nothing half-written under the chosen name; the size
// word is rewritten at the end with the final length, as the picture writer
// keeps it while streaming.
#include "shell/picture_export.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <numbers>

#include "analysis/ramachandran.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/rama_window.h"
#include "shell/startup.h"
#include "toolbox/cursors.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "view/tga_export.h"

namespace {

constexpr size_t kPictureHeaderZeros = 512;

// The picture file being written, while ExportWindowPicture runs.
struct PictureStream {
  std::FILE* file = nullptr;
  uint32_t length = 0;  // bytes of the picture so far, size word and frame included
  uint16_t sizeWord = 0;
  bool failed = false;
  int spinner = 0;
};
PictureStream* gStream = nullptr;

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  PutWord(out, static_cast<int>(value >> 16));
  PutWord(out, static_cast<int>(value & 0xFFFF));
}

void PutRect(std::vector<uint8_t>& out, int width, int height) {
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, height);
  PutWord(out, width);
}

// The 10 bytes before the opcodes: size word and frame.
std::vector<uint8_t> SizeAndFrame(uint32_t length, int width, int height) {
  std::vector<uint8_t> out;
  PutWord(out, static_cast<int>(length & 0xFFFF));
  PutRect(out, width, height);
  return out;
}

// The plot of the current layer as its window shows it.
bool PlotPixels(std::vector<uint8_t>& rgb, int& width, int& height) {
  WindowPtr window = static_cast<WindowPtr>(gRamaSlot.window);
  if (!window) return false;
  Rect bounds;
  GetWindowPortBounds(window, &bounds);
  width = bounds.right - bounds.left;
  height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return false;
  GrafPtr port = NewOffscreenPort(width, height);
  if (!port) return false;
  GrafPtr keep = nullptr;
  GetPort(&keep);
  SetPort(port);
  const int layer = RamaPlotLayer();
  RefreshRamaPlotPoints(layer);
  DrawRamaPlot(layer, gRamaPlotBuffer, width, height);
  std::vector<RGBColor> pixels;
  Rect all;
  SetRect(&all, 0, 0, width, height);
  const bool read = ReadPortPixels(port, all, &pixels);
  SetPort(keep);
  DisposeOffscreenPort(port);
  if (!read) return false;
  rgb.resize(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i].red >> 8);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i].green >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i].blue >> 8);
  }
  return true;
}

// Rows of a GL read-back (bottom row first) copied top row first into out,
// each row placed at column x0 of rows outWidth pixels wide.
void PlaceRows(const std::vector<uint8_t>& bottomUp, int width, int height, std::vector<uint8_t>& out,
               int outWidth, int x0) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = bottomUp.data() + static_cast<size_t>(height - 1 - row) * width * 3;
    uint8_t* dst = out.data() + (static_cast<size_t>(row) * outWidth + x0) * 3;
    std::copy(src, src + static_cast<size_t>(width) * 3, dst);
  }
}

// The 3D view, or the stereo pair: the left eye turned by the stereo angle
// as the TGA pair has it, the right eye as the view is. 1 after an alert.
int ViewPixels(bool pair, std::vector<uint8_t>& rgb, int& width, int& height) {
  std::vector<uint8_t> frame;
  if (!pair) {
    if (ReadDisplayFramePixels(frame, width, height) != 0) return 1;
    rgb.resize(frame.size());
    PlaceRows(frame, width, height, rgb, width, 0);
    return 0;
  }
  const double angle = gStereoAngle * std::numbers::pi / 180.0;
  int w = 0, h = 0;
  RotateFrameY(gViewFrame, -angle);
  const int left = ReadDisplayFramePixels(frame, w, h);
  RotateFrameY(gViewFrame, angle);
  if (left != 0) return 1;
  width = 2 * w;
  height = h;
  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  PlaceRows(frame, w, h, rgb, width, 0);
  int w2 = 0, h2 = 0;
  if (ReadDisplayFramePixels(frame, w2, h2) != 0) return 1;
  if (w2 != w || h2 != h) {
    ShowAlert("There was an error while reading the GL buffer");
    return 1;
  }
  PlaceRows(frame, w, h, rgb, width, w);
  return 0;
}

}  // namespace

std::vector<uint8_t> PackBits(const uint8_t* data, size_t count) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // A literal stretch up to the next run of at least three bytes (a run of
    // two inside a literal costs no more than copying it).
    size_t end = i + 1;
    while (end < count && end - i < 128) {
      if (end + 2 < count && data[end] == data[end + 1] && data[end] == data[end + 2]) break;
      ++end;
    }
    out.push_back(static_cast<uint8_t>(end - i - 1));
    out.insert(out.end(), data + i, data + end);
    i = end;
  }
  return out;
}

std::vector<uint8_t> EncodePictOpcodes(int width, int height, const uint8_t* rgb) {
  std::vector<uint8_t> out;
  PutWord(out, 0x0011);  // version 2
  PutWord(out, 0x02FF);
  PutWord(out, 0x0C00);  // header: version -2, 72 dpi, the frame
  PutWord(out, 0xFFFE);
  PutWord(out, 0);
  PutLong(out, 0x00480000);
  PutLong(out, 0x00480000);
  PutRect(out, width, height);
  PutLong(out, 0);
  PutWord(out, 0x001E);  // default highlight
  PutWord(out, 0x0001);  // clip to the frame
  PutWord(out, 10);
  PutRect(out, width, height);

  const int rowBytes = 4 * width;
  PutWord(out, 0x009A);  // DirectBitsRect
  PutLong(out, 0x000000FF);
  PutWord(out, rowBytes | 0x8000);
  PutRect(out, width, height);
  PutWord(out, 0);           // pixmap version
  PutWord(out, 4);           // packed component by component
  PutLong(out, 0);           // pack size
  PutLong(out, 0x00480000);  // resolution
  PutLong(out, 0x00480000);
  PutWord(out, 16);  // direct colour
  PutWord(out, 32);  // bits per pixel
  PutWord(out, 3);   // components
  PutWord(out, 8);   // bits per component
  PutLong(out, 0);   // plane bytes, colour table, reserved
  PutLong(out, 0);
  PutLong(out, 0);
  PutRect(out, width, height);  // source
  PutRect(out, width, height);  // destination
  PutWord(out, 0);              // srcCopy

  std::vector<uint8_t> planes(static_cast<size_t>(width) * 3);
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = rgb + static_cast<size_t>(row) * width * 3;
    if (rowBytes < 8) {
      // Rows under 8 bytes are stored unpacked, one 32-bit pixel at a time.
      for (int x = 0; x < width; ++x) {
        out.push_back(0);
        out.insert(out.end(), src + 3 * x, src + 3 * x + 3);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      planes[x] = src[3 * x];
      planes[width + x] = src[3 * x + 1];
      planes[2 * width + x] = src[3 * x + 2];
    }
    const std::vector<uint8_t> packed = PackBits(planes.data(), planes.size());
    if (rowBytes > 250) PutWord(out, static_cast<int>(packed.size()));
    else out.push_back(static_cast<uint8_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  if (out.size() % 2 != 0) out.push_back(0);  // opcodes start on even bytes
  PutWord(out, 0x00FF);                       // end of picture
  return out;
}

void PictureWriteHook(const void* data, int count) {
  if (!gStream || count <= 0) return;
  gStream->length += static_cast<uint32_t>(count);
  if (!gStream->failed && std::fwrite(data, 1, static_cast<size_t>(count), gStream->file) != static_cast<size_t>(count))
    gStream->failed = true;
  gStream->sizeWord = static_cast<uint16_t>(gStream->length & 0xFFFF);
  gStream->spinner = (gStream->spinner + 1) % kSpinnerCursorCount;
  if (gCursors[gStream->spinner]) SetCursor(gCursors[gStream->spinner]);
}

int ExportWindowPicture(const std::string& path, int mode) {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  if (mode == kPictureRamaPlot) {
    if (!PlotPixels(rgb, width, height)) {
      ShowAlert("The Ramachandran plot is not open.");
      return 1;
    }
  } else if (!gDisplayWindowSlot.window) {
    ShowAlert("The 3D view is not open.");
    return 1;
  } else if (ViewPixels(mode == kPictureStereoPair, rgb, width, height) != 0) {
    return 1;
  }
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || width * 4 > 0x3FFF) {
    ShowAlert("The picture is too large to be saved as a PICT file.");
    return 1;
  }

  PendingFile pending;
  if (path.empty() || path.size() > kMaxImagePath || !BeginPendingFile(pending, path)) {
    ShowAlert("Could not open output file.");
    return 1;
  }
  std::vector<uint8_t> opcodes;
  try {
    opcodes = EncodePictOpcodes(width, height, rgb.data());
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough memory to scan image");
    return 1;
  }
  PictureStream stream;
  stream.file = pending.file.get();
  gStream = &stream;
  const std::vector<uint8_t> zeros(kPictureHeaderZeros, 0);
  if (std::fwrite(zeros.data(), 1, zeros.size(), stream.file) != zeros.size()) stream.failed = true;
  std::vector<uint8_t> header = SizeAndFrame(10, width, height);
  if (std::fwrite(header.data(), 1, header.size(), stream.file) != header.size()) stream.failed = true;
  stream.length = 10;
  // Streamed in pieces, so the cursor turns on a large picture.
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < opcodes.size(); at += kPiece)
    PictureWriteHook(opcodes.data() + at, static_cast<int>(std::min(kPiece, opcodes.size() - at)));
  gStream = nullptr;
  SetCursor(nullptr);
  header = SizeAndFrame(stream.length, width, height);
  if (!stream.failed && (std::fseek(stream.file, static_cast<long>(kPictureHeaderZeros), SEEK_SET) != 0 ||
                         std::fwrite(header.data(), 1, header.size(), stream.file) != header.size()))
    stream.failed = true;
  if (stream.failed || !CommitPendingFile(pending)) {
    ShowAlert("Could not open output file.");
    return 1;
  }
  return 0;
}

void SavePict() { std::fputs("Cannot dump screen buffer to file with SavePict\n", stderr); }
