// The TGA export of the 3D view: the frame is drawn into the back buffer,
// read back with one glReadPixels call before the buffers are swapped, and
// written as an uncompressed 24-bit TGA (type 2, image descriptor 32: first
// row the top row).
//
// Departures: the picture is drawn and read at once instead of raising the
// window and waiting for an Expose event (which never comes when the window
// is already on top, or under a server without a window manager) and
// instead of reading the front buffer row by row (unreliable under
// software rendering); a path longer than 255 characters is refused rather
// than cut short; the file is written under a temporary name and renamed
// into place, so a failure leaves no half-written picture.
#include "view/tga_export.h"

#include <GL/gl.h>

#include <new>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/settings.h"
#include "view/display_window.h"
#include "view/redraw.h"

std::vector<uint8_t> EncodeTga(int width, int height, const uint8_t* rgbBottomUp) {
  std::vector<uint8_t> out(18 + static_cast<size_t>(width) * height * 3);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(width & 0xFF);
  out[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
  out[14] = static_cast<uint8_t>(height & 0xFF);
  out[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
  out[16] = 24;
  out[17] = 32;
  uint8_t* p = out.data() + 18;
  for (int row = height - 1; row >= 0; --row) {
    const uint8_t* src = rgbBottomUp + static_cast<size_t>(row) * width * 3;
    for (int x = 0; x < width; ++x, src += 3) {
      *p++ = src[2];
      *p++ = src[1];
      *p++ = src[0];
    }
  }
  return out;
}

int ReadDisplayFramePixels(std::vector<uint8_t>& pixels, int& width, int& height) {
  ReadDisplayWindowGeometry();
  if (!RenderDisplayFrameUnswapped()) {
    ShowAlert("There was an error while reading the GL buffer");
    return 1;
  }
  width = gImageWidth;
  height = gImageHeight;
  try {
    pixels.resize(static_cast<size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    SwapDisplayBuffers();
    ShowAlert("Not enough memory to scan image");
    return 1;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(gDoubleBuffered ? GL_BACK : GL_FRONT);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  const bool readFailed = glGetError() != GL_NO_ERROR;
  SwapDisplayBuffers();
  if (readFailed) {
    ShowAlert("There was an error while reading the GL buffer");
    return 1;
  }
  return 0;
}

int SaveImageAsTga(const std::string& path) {
  PendingFile pending;
  if (path.empty() || path.size() > kMaxImagePath || !BeginPendingFile(pending, path)) {
    ShowAlert("Could not open output file.");
    return 1;
  }
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (ReadDisplayFramePixels(pixels, width, height) != 0) return 1;
  std::vector<uint8_t> file;
  try {
    file = EncodeTga(width, height, pixels.data());
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough memory to scan image");
    return 1;
  }
  if (std::fwrite(file.data(), 1, file.size(), pending.file.get()) != file.size() || !CommitPendingFile(pending)) {
    ShowAlert("Could not open output file.");
    return 1;
  }
  return 0;
}
