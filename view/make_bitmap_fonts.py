#!/usr/bin/python3
"""Writes the three bitmap fonts of the 3D view's labels as C++ source.

Reads the public-domain misc-fixed fonts 6x10, 8x13 and 10x20 (ISO 8859-1)
of Debian's xfonts-base in their PCF form and writes, per font, 256 glyph
records in the form glBitmap draws: width and height in pixels, x and y
origin, advance, rows bottom to top, each row padded to whole bytes with
the most significant bit leftmost. Codes 128 to 159 get no glyph; code 0
and the space are empty glyphs that only advance.

Usage: make_bitmap_fonts.py OUTPUT.cpp [FONT_DIRECTORY]
"""
import gzip
import os
import struct
import sys

FONTS = [  # C++ name, file, X font name
    ("gFixedFont10", "6x10-ISO8859-1.pcf.gz", "-misc-fixed-medium-r-normal--10-100-75-75-c-60-iso8859-1"),
    ("gFixedFont13", "8x13-ISO8859-1.pcf.gz", "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso8859-1"),
    ("gFixedFont20", "10x20-ISO8859-1.pcf.gz", "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1"),
]

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2
PCF_BIT_MASK = 1 << 3


class Reader:
    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        self.fmt = struct.unpack_from("<i", data, offset)[0]
        self.pos += 4
        self.order = ">" if self.fmt & PCF_BYTE_MASK else "<"

    def read(self, code):
        value = struct.unpack_from(self.order + code, self.data, self.pos)
        self.pos += struct.calcsize(code)
        return value[0]


def parse_pcf(data):
    if data[:4] != b"\x01fcp":
        raise ValueError("not a PCF font")
    count = struct.unpack_from("<i", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[kind] = offset
    for kind in (PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS):
        if kind not in tables:
            raise ValueError("PCF table %d missing" % kind)

    r = Reader(data, tables[PCF_METRICS])
    metrics = []
    if r.fmt & PCF_COMPRESSED_METRICS:
        n = r.read("h")
        for _ in range(n):
            lb, rb, w, asc, desc = (r.read("B") - 0x80 for _ in range(5))
            metrics.append((lb, rb, w, asc, desc))
    else:
        n = r.read("i")
        for _ in range(n):
            lb, rb, w, asc, desc = (r.read("h") for _ in range(5))
            r.read("H")
            metrics.append((lb, rb, w, asc, desc))

    r = Reader(data, tables[PCF_BITMAPS])
    n = r.read("i")
    offsets = [r.read("i") for _ in range(n)]
    sizes = [r.read("i") for _ in range(4)]
    pad = 1 << (r.fmt & 3)
    msb_bit_first = bool(r.fmt & PCF_BIT_MASK)
    base = r.pos
    bitmap_data = data[base:base + sizes[r.fmt & 3]]

    r = Reader(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _default = (r.read("h") for _ in range(5))
    encoding = {}
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            index = r.read("H")
            if index != 0xFFFF:
                encoding[(b1 << 8) | b2] = index

    glyphs = {}
    for code, index in encoding.items():
        if code > 255:
            continue
        lb, rb, advance, asc, desc = metrics[index]
        width, height = rb - lb, asc + desc
        stride = ((width + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for y in range(height):
            row_bits = []
            for x in range(width):
                byte = bitmap_data[offsets[index] + y * stride + x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msb_bit_first else (byte >> (x % 8)) & 1
                row_bits.append(bit)
            packed = []
            for x in range(0, width, 8):
                value = 0
                for k in range(8):
                    if x + k < width and row_bits[x + k]:
                        value |= 0x80 >> k
                packed.append(value)
            rows.append(packed)
        rows.reverse()  # glBitmap wants the bottom row first
        glyphs[code] = (width, height, -lb, desc, advance, rows)
    return glyphs


def write_font(out, name, xname, glyphs):
    advance = glyphs.get(32, glyphs.get(ord("A")))[4]
    out.write("\n// %s\n" % xname)
    for code in range(256):
        if 128 <= code <= 159:
            continue
        g = glyphs.get(code)
        if code in (0, 32) or g is None:
            g = (0, 0, 0, 0, g[4] if g else advance, [])
        width, height, xorig, yorig, adv, rows = g
        flat = [b for row in rows for b in row]
        if flat:
            out.write("const uint8_t %s_bits_%d[] = {%s};\n" % (name, code, ", ".join("0x%02X" % b for b in flat)))
        out.write("const BitmapGlyph %s_%d = {%d, %d, %d, %d, %.1ff, %s};\n" % (
            name, code, width, height, xorig, yorig, adv, ("%s_bits_%d" % (name, code)) if flat else "nullptr"))
    out.write("}  // namespace\n\nconst BitmapFont %s = {\"%s\", 256, 0, {\n" % (name, xname))
    entries = []
    for code in range(256):
        entries.append("nullptr" if 128 <= code <= 159 else "&%s_%d" % (name, code))
    for i in range(0, 256, 8):
        out.write("    " + ", ".join(entries[i:i + 8]) + ",\n")
    out.write("}};\n\nnamespace {\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    font_dir = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/fonts/X11/misc"
    target = sys.argv[1]
    temp = target + ".tmp"
    with open(temp, "w") as out:
        out.write("// Generated by view/make_bitmap_fonts.py from the misc-fixed fonts of\n"
                  "// xfonts-base (public domain). Do not edit.\n"
                  "#include \"view/bitmap_fonts.h\"\n\nnamespace {\n")
        for name, filename, xname in FONTS:
            with gzip.open(os.path.join(font_dir, filename), "rb") as f:
                glyphs = parse_pcf(f.read())
            write_font(out, name, xname, glyphs)
        out.write("}  // namespace\n")
    os.replace(temp, target)


if __name__ == "__main__":
    main()
