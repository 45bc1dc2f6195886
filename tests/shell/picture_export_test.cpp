// The picture file writer without a display: PackBits rows unpack to what
// was packed, the words before the pixels follow the PICT 2 layout, and
// ImageMagick reads a written picture back pixel for pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/picture_export.h"
#include "support/test_output.h"

namespace fs = std::filesystem;

namespace {

// Each packet opens with a header byte n: below 128 it is followed by n + 1 literal bytes, above
// 128 by one byte to repeat 257 - n times, and 128 itself is skipped. So 2, 1, 2, 3, 254, 4 gives
// 1, 2, 3 and then three 4s. The input must end on a whole packet, as counts are not checked
// against its size.
std::vector<uint8_t> UnpackBits(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < packed.size();) {
    const uint8_t n = packed[i++];
    if (n < 128) {
      out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n + 1));
      i += n + 1u;
    } else if (n > 128) {
      out.insert(out.end(), 257u - n, packed[i++]);
    }
  }
  return out;
}

TEST(PictureExport, PackBitsRowsUnpackToTheirBytes) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // One packet covers at most 128 bytes, so 300 equal bytes need at least three.
  std::vector<uint8_t> longRun(300, 7), mixed, noise;
  for (int i = 0; i < 400; ++i) mixed.push_back(static_cast<uint8_t>(i % 50 < 25 ? 9 : i));
  // The step of 37 is never 0 modulo 256, so no two neighbours are equal and there is no run to
  // pack.
  for (int i = 0; i < 333; ++i) noise.push_back(static_cast<uint8_t>(i * 37 + 11));
  const Row rows[] = {
      {"one byte", {42}},
      {"a pair", {5, 5}},
      {"a run longer than 128", longRun},
      {"runs between literals", mixed},
      {"no run at all, longer than 128", noise},
      {"run at the very end", {1, 2, 3, 4, 4, 4}},
  };
  for (const Row& r : rows) {
    const std::vector<uint8_t> packed = PackBits(r.bytes.data(), r.bytes.size());
    EXPECT_EQ(UnpackBits(packed), r.bytes) << r.what;
    // The worst case is one header for each started block of 128 bytes: the 333 noise bytes may
    // take 333 + 3 = 336.
    EXPECT_LE(packed.size(), r.bytes.size() + (r.bytes.size() + 127) / 128) << r.what;
  }
}

// Big-endian: 0x02 followed by 0xFF gives 0x02FF. Both bytes must lie inside b.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

TEST(PictureExport, OpcodesFollowTheVersionTwoLayout) {
  // These stay compile-time constants because the table below brace-initialises 16-bit words from
  // them; plain variables would be a narrowing error.
  const int w = 80, h = 3;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 200);
  const std::vector<uint8_t> op = EncodePictOpcodes(w, h, rgb.data());
  struct Expect {
    size_t at;
    uint16_t word;
    const char* what;
  };
  const Expect table[] = {
      {0, 0x0011, "version opcode"},     {2, 0x02FF, "version 2"},         {4, 0x0C00, "header opcode"},
      {6, 0xFFFE, "extended header"},    {10, 0x0048, "72 dpi across"},    {14, 0x0048, "72 dpi down"},
      {22, h, "header frame bottom"},    {24, w, "header frame right"},    {30, 0x001E, "default highlight"},
      {32, 0x0001, "clip opcode"},       {34, 10, "clip region size"},     {40, h, "clip bottom"},
      {42, w, "clip right"},             {44, 0x009A, "DirectBitsRect"},   {48, 0x00FF, "base address"},
      {50, 0x8000 | (4 * w), "row bytes with the pixmap flag"},              {56, h, "bounds bottom"},
      {58, w, "bounds right"},           {62, 4, "packed by component"},   {76, 16, "direct pixels"},
      {78, 32, "32 bits a pixel"},       {80, 3, "three components"},      {82, 8, "8 bits a component"},
      {100, h, "source bottom"},         {102, w, "source right"},         {108, h, "destination bottom"},
      {110, w, "destination right"},     {112, 0, "copy mode"},
  };
  for (const Expect& e : table) EXPECT_EQ(Word(op, e.at), e.word) << e.what << " at " << e.at;
  // Rows of 320 bytes have a word for their packed length.
  const size_t firstRow = 114;
  const uint16_t packedLength = Word(op, firstRow);
  // Row bytes count four bytes a pixel (4 * 80 = 320), but only three components are packed, so
  // the row unpacks to 240 bytes.
  EXPECT_EQ(UnpackBits(std::vector<uint8_t>(op.begin() + firstRow + 2, op.begin() + firstRow + 2 + packedLength)),
            std::vector<uint8_t>(static_cast<size_t>(w) * 3, 200));
  // Packed rows can add up to an odd length, while version 2 opcodes start on even offsets, the
  // closing one included.
  EXPECT_EQ(op.size() % 2, 0u);
  EXPECT_EQ(Word(op, op.size() - 2), 0x00FF) << "end of picture";
}

// ImageMagick reads the picture back as it was written.
TEST(PictureExport, ImageMagickReadsThePictureBack) {
  const std::string dir = TestOutputDir() + "/picture_export";
  fs::create_directories(dir);
  struct Size {
    int w, h;
  };
  // 40 pixels: rows under 250 bytes have a byte for their packed length.
  for (const Size s : {Size{40, 7}, Size{131, 17}}) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // Within a row red climbs at every pixel, green is one long run and blue is flat only in
        // the left half, so literals and runs both occur and swapped components or flipped rows
        // would show.
        rgb.push_back(static_cast<uint8_t>(x * 255 / s.w));
        rgb.push_back(static_cast<uint8_t>(y * 255 / s.h));
        rgb.push_back(x < s.w / 2 ? 30 : static_cast<uint8_t>((x * y) & 0xFF));
      }
    const std::vector<uint8_t> op = EncodePictOpcodes(s.w, s.h, rgb.data());
    const std::string pict = dir + "/sample" + std::to_string(s.w) + ".pict";
    const std::string ppm = dir + "/sample" + std::to_string(s.w) + ".ppm";
    {
      // The inner block closes the stream, so the whole file is on disk before convert opens it.
      std::ofstream out(pict, std::ios::binary);
      // A PICT file starts with 512 bytes that are not part of the picture.
      out << std::string(512, '\0');
      // The ten bytes are the size word and the frame as top, left, bottom, right; the size word
      // keeps only the low 16 bits of the length.
      const size_t length = 10 + op.size();
      const uint8_t head[10] = {static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>(length & 0xFF), 0, 0,
                                0, 0, static_cast<uint8_t>(s.h >> 8), static_cast<uint8_t>(s.h & 0xFF),
                                static_cast<uint8_t>(s.w >> 8), static_cast<uint8_t>(s.w & 0xFF)};
      out.write(reinterpret_cast<const char*>(head), 10);
      out.write(reinterpret_cast<const char*>(op.data()), static_cast<std::streamsize>(op.size()));
    }
    // A picture left from an earlier run must not pass for this one's result.
    fs::remove(ppm);
    const std::string cmd = "/usr/bin/convert '" + pict + "' -depth 8 '" + ppm + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte parts the maximum value from the pixels; skipping more could eat
    // pixel data.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, s.w);
    ASSERT_EQ(h, s.h);
    // A short read leaves zeros at the end, which cannot match because the last pixel has no zero
    // component.
    std::vector<uint8_t> back(rgb.size());
    in.read(reinterpret_cast<char*>(back.data()), static_cast<std::streamsize>(back.size()));
    EXPECT_EQ(back, rgb) << s.w << " x " << s.h;
  }
}

}  // namespace
