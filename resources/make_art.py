#!/usr/bin/python3
"""Draws the program's icons and cursors and writes them as resource text.

Run from the repository root:  /usr/bin/python3 resources/make_art.py
It rewrites resources/art.rsrc (needs python3-pil). The pictures are the
project's own: simple shapes drawn here, no outside artwork.

Icons (ICON): 300 the program and display-settings button, 301-303 the drag
tools (translate, zoom, rotate), 304-312 the pick tools (distance, angle,
dihedral, label, neighbours, centre, superpose, mutate, torsion), 401-407,
411, 412 their pressed looks, 250-252 the three states of the cycle button,
253 the layer-file button, 254 the alignment preview, 255 help, 128-131
the ribbon cross-sections of the Ribbons dialog (shapes 0 to 3), 900 the
warning of the Display Window dialog. Cursors: CURS 4 the watch, CURS 330-337
the spinner frames, crsr 128-131 rotation (free, about x, about y, about z),
crsr 134-137 translation (free, along x, along y, along z), crsr 133 zoom.
"""
import math
import os
from PIL import Image, ImageDraw

PALETTE = {
    '.': None,
    'k': (0, 0, 0),
    'w': (255, 255, 255),
    'f': (221, 221, 221),  # button face
    'p': (170, 170, 170),  # pressed face
    'd': (110, 110, 110),  # shadow
    'r': (204, 0, 0),
    'b': (0, 68, 204),
    'G': (0, 140, 0),
    'y': (255, 204, 0),
    'o': (255, 136, 0),
    'c': (0, 160, 170),
    'm': (170, 0, 170),
    'g': (150, 150, 150),
}
CHAR_OF = {v: k for k, v in PALETTE.items() if v}


def new(size):
    return Image.new('RGBA', (size, size), (0, 0, 0, 0))


def button(img, pressed):
    d = ImageDraw.Draw(img)
    n = img.size[0] - 1
    d.rectangle([0, 0, n, n], fill=PALETTE['p' if pressed else 'f'])
    light, dark = (PALETTE['d'], PALETTE['w']) if pressed else (PALETTE['w'], PALETTE['d'])
    d.line([0, 0, n, 0], fill=light)
    d.line([0, 0, 0, n], fill=light)
    d.line([0, n, n, n], fill=dark)
    d.line([n, 0, n, n], fill=dark)


def atom(d, x, y, r, color):
    d.ellipse([x - r, y - r, x + r, y + r], fill=PALETTE[color], outline=PALETTE['k'])


def arrow(d, x0, y0, x1, y1, color='k', head=4, both=False, width=1):
    d.line([x0, y0, x1, y1], fill=PALETTE[color], width=width)
    for (ax, ay, bx, by) in [(x0, y0, x1, y1)] + ([(x1, y1, x0, y0)] if both else []):
        ang = math.atan2(by - ay, bx - ax)
        p1 = (bx - head * math.cos(ang - 0.5), by - head * math.sin(ang - 0.5))
        p2 = (bx - head * math.cos(ang + 0.5), by - head * math.sin(ang + 0.5))
        d.polygon([(bx, by), p1, p2], fill=PALETTE[color])


def glyph(kind, img, o):
    """Draws tool glyph `kind` on a 32-pixel button, offset o when pressed."""
    d = ImageDraw.Draw(img)
    c = 16 + o
    if kind == 'program':
        d.line([9 + o, 21 + o, 16 + o, 10 + o], fill=PALETTE['k'], width=2)
        d.line([16 + o, 10 + o, 24 + o, 20 + o], fill=PALETTE['k'], width=2)
        atom(d, 9 + o, 21 + o, 4, 'b')
        atom(d, 16 + o, 10 + o, 5, 'r')
        atom(d, 24 + o, 20 + o, 4, 'G')
    elif kind == 'translate':
        arrow(d, c, c, c, 5 + o, head=5, width=2)
        arrow(d, c, c, c, 27 + o, head=5, width=2)
        arrow(d, c, c, 5 + o, c, head=5, width=2)
        arrow(d, c, c, 27 + o, c, head=5, width=2)
    elif kind == 'zoom':
        d.ellipse([6 + o, 6 + o, 19 + o, 19 + o], outline=PALETTE['k'], width=2, fill=PALETTE['w'])
        d.line([18 + o, 18 + o, 26 + o, 26 + o], fill=PALETTE['k'], width=3)
    elif kind == 'rotate':
        d.arc([6 + o, 6 + o, 26 + o, 26 + o], 200, 520, fill=PALETTE['k'], width=2)
        arrow(d, 8 + o, 22 + o, 6 + o, 15 + o, head=5, width=2)
    elif kind == 'distance':
        atom(d, 7 + o, c, 3, 'b')
        atom(d, 25 + o, c, 3, 'r')
        arrow(d, 11 + o, 23 + o, 21 + o, 23 + o, both=True, head=3)
        d.line([7 + o, 20 + o, 7 + o, 26 + o], fill=PALETTE['k'])
        d.line([25 + o, 20 + o, 25 + o, 26 + o], fill=PALETTE['k'])
    elif kind == 'angle':
        d.line([7 + o, 24 + o, 25 + o, 24 + o], fill=PALETTE['k'], width=2)
        d.line([7 + o, 24 + o, 21 + o, 8 + o], fill=PALETTE['k'], width=2)
        d.arc([-3 + o, 14 + o, 17 + o, 34 + o], 310, 360, fill=PALETTE['r'], width=2)
        atom(d, 7 + o, 24 + o, 3, 'b')
    elif kind == 'dihedral':
        pts = [(6 + o, 8 + o), (12 + o, 20 + o), (20 + o, 12 + o), (26 + o, 24 + o)]
        d.line(pts, fill=PALETTE['k'], width=2)
        for x, y in pts:
            atom(d, x, y, 2, 'b')
        d.arc([9 + o, 9 + o, 23 + o, 23 + o], 120, 300, fill=PALETTE['r'])
    elif kind == 'label':
        d.polygon([(5 + o, 10 + o), (21 + o, 10 + o), (27 + o, 16 + o), (21 + o, 22 + o), (5 + o, 22 + o)],
                  fill=PALETTE['y'], outline=PALETTE['k'])
        # a small "A"
        d.line([9 + o, 20 + o, 12 + o, 12 + o, 15 + o, 20 + o], fill=PALETTE['k'])
        d.line([10 + o, 17 + o, 14 + o, 17 + o], fill=PALETTE['k'])
        d.ellipse([21 + o, 15 + o, 23 + o, 17 + o], fill=PALETTE['k'])
    elif kind == 'neighbours':
        for i in range(12):
            a = i * math.pi / 6
            d.point([c + 10 * math.cos(a), c + 10 * math.sin(a)], fill=PALETTE['k'])
        atom(d, c, c, 3, 'r')
        for a in (0.3, 2.2, 4.2):
            atom(d, c + 7 * math.cos(a), c + 7 * math.sin(a), 2, 'b')
    elif kind == 'centre':
        d.ellipse([7 + o, 7 + o, 25 + o, 25 + o], outline=PALETTE['k'])
        d.ellipse([12 + o, 12 + o, 20 + o, 20 + o], outline=PALETTE['r'])
        d.line([c, 4 + o, c, 28 + o], fill=PALETTE['k'])
        d.line([4 + o, c, 28 + o, c], fill=PALETTE['k'])
    elif kind == 'superpose':
        d.polygon([(6 + o, 24 + o), (16 + o, 6 + o), (24 + o, 22 + o)], outline=PALETTE['r'])
        d.polygon([(8 + o, 22 + o), (19 + o, 8 + o), (26 + o, 25 + o)], outline=PALETTE['b'])
        for x, y in [(6, 24), (16, 6), (24, 22)]:
            atom(d, x + o, y + o, 1, 'r')
    elif kind == 'mutate':
        d.regular_polygon((10 + o, 11 + o, 5), 6, fill=PALETTE['G'], outline=PALETTE['k'])
        d.regular_polygon((22 + o, 21 + o, 5), 6, fill=PALETTE['o'], outline=PALETTE['k'])
        d.arc([12 + o, 4 + o, 28 + o, 18 + o], 270, 360, fill=PALETTE['k'])
        arrow(d, 27 + o, 10 + o, 27 + o, 15 + o, head=3)
        d.arc([4 + o, 14 + o, 20 + o, 28 + o], 90, 180, fill=PALETTE['k'])
        arrow(d, 5 + o, 22 + o, 5 + o, 17 + o, head=3)
    elif kind == 'torsion':
        d.line([5 + o, 24 + o, 27 + o, 8 + o], fill=PALETTE['k'], width=2)
        d.ellipse([10 + o, 10 + o, 22 + o, 22 + o], outline=PALETTE['r'])
        arrow(d, 21 + o, 19 + o, 18 + o, 22 + o, color='r', head=3)
        atom(d, 5 + o, 24 + o, 2, 'b')
        atom(d, 27 + o, 8 + o, 2, 'b')


def small(kind):
    img = new(16)
    d = ImageDraw.Draw(img)
    if kind.startswith('cycle'):
        fill = {'cycle0': 'w', 'cycle1': 'G', 'cycle2': 'o'}[kind]
        d.rectangle([0, 0, 15, 15], fill=PALETTE['f'], outline=PALETTE['d'])
        d.ellipse([3, 3, 12, 12], fill=PALETTE[fill], outline=PALETTE['k'])
        d.arc([1, 1, 14, 14], 200, 340, fill=PALETTE['k'])
        arrow(d, 12, 4, 14, 7, head=3)
    elif kind == 'file':
        d.rectangle([0, 0, 15, 15], fill=PALETTE['f'], outline=PALETTE['d'])
        d.polygon([(4, 2), (9, 2), (12, 5), (12, 13), (4, 13)], fill=PALETTE['w'], outline=PALETTE['k'])
        for y in (6, 8, 10):
            d.line([6, y, 10, y], fill=PALETTE['g'])
    elif kind == 'preview':
        d.rectangle([0, 0, 15, 15], fill=PALETTE['f'], outline=PALETTE['d'])
        d.rectangle([2, 2, 10, 13], fill=PALETTE['w'], outline=PALETTE['k'])
        for y in (5, 7, 9):
            d.line([4, y, 8, y], fill=PALETTE['g'])
        d.ellipse([7, 6, 12, 11], fill=PALETTE['w'], outline=PALETTE['k'])
        d.line([11, 11, 14, 14], fill=PALETTE['k'], width=2)
    elif kind == 'help':
        d.ellipse([0, 0, 15, 15], fill=PALETTE['y'], outline=PALETTE['k'])
        d.arc([5, 3, 10, 8], 180, 90, fill=PALETTE['k'])
        d.line([8, 8, 8, 9], fill=PALETTE['k'])
        d.point([8, 12], fill=PALETTE['k'])
    return img


def to_rows(img):
    rows, used = [], {}
    for y in range(img.size[1]):
        row = ''
        for x in range(img.size[0]):
            r, g, b, a = img.getpixel((x, y))
            if a < 128:
                row += '.'
                continue
            best = min(CHAR_OF, key=lambda v: sum((p - q) ** 2 for p, q in zip(v, (r, g, b))))
            ch = CHAR_OF[best]
            used[ch] = best
            row += ch
        rows.append(row)
    return rows, used


def icon_text(rid, name, img):
    rows, used = to_rows(img)
    out = [f'ICON {rid} "{name}"', f'  size {img.size[0]} {img.size[1]}']
    for ch, (r, g, b) in sorted(used.items()):
        out.append(f'  color {ch} {r:02x}{g:02x}{b:02x}')
    out += [f'  row {r}' for r in rows]
    return '\n'.join(out) + '\nend\n'


def cursor_text(kind_type, rid, name, shape, hot, colors=None):
    """shape: 16x16 1-bit image (255 = ink); the mask is the shape grown by one pixel."""
    rows = []
    for y in range(16):
        row = ''
        for x in range(16):
            if shape.getpixel((x, y)):
                row += 'X'
            elif any(0 <= x + dx < 16 and 0 <= y + dy < 16 and shape.getpixel((x + dx, y + dy))
                     for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row += 'o'
            else:
                row += '.'
        rows.append(row)
    out = [f'{kind_type} {rid} "{name}"', f'  hotspot {hot[0]} {hot[1]}']
    if colors:
        out.append(f'  colors {colors[0]} {colors[1]}')
    out += [f'  row {r}' for r in rows]
    return '\n'.join(out) + '\nend\n'


def shape16():
    img = Image.new('L', (16, 16), 0)
    return img, ImageDraw.Draw(img)


def cursor_arrow(d, x0, y0, x1, y1, both=True):
    d.line([x0, y0, x1, y1], fill=255)
    for (ax, ay, bx, by) in [(x0, y0, x1, y1)] + ([(x1, y1, x0, y0)] if both else []):
        ang = math.atan2(by - ay, bx - ax)
        d.line([bx, by, bx - 3 * math.cos(ang - 0.7), by - 3 * math.sin(ang - 0.7)], fill=255)
        d.line([bx, by, bx - 3 * math.cos(ang + 0.7), by - 3 * math.sin(ang + 0.7)], fill=255)


# Ribbon cross-sections, shape 0 to 3: outline points of a unit section
# (x right, y up), as the ribbon profiles have them.
RIBBON_SHAPES = [
    [(0, -0.5), (-0.325, -0.5), (-0.5, -0.5), (-0.5, 0.5), (-0.325, 0.5), (0, 0.5), (0.325, 0.5), (0.5, 0.5),
     (0.5, -0.5), (0.325, -0.5)],
    [(0, -0.5), (-0.325, -0.25), (-0.5, 0.1), (-0.5, 0.5), (-0.325, 0.5), (0, 0.5), (0.325, 0.5), (0.5, 0.5),
     (0.5, 0.1), (0.325, -0.25)],
    [(-0.5 * math.sin(k * math.pi / 5), -0.5 * math.cos(k * math.pi / 5)) for k in range(10)],
    [(0, -0.5), (-0.325, -0.5), (-0.5, -0.5), (-0.5, -0.1), (-0.325, 0.25), (0, 0.5), (0.325, 0.25), (0.5, -0.1),
     (0.5, -0.5), (0.325, -0.5)],
]


def ribbon_shape(points):
    img = new(32)
    d = ImageDraw.Draw(img)
    # Wider than high, as a helix or strand ribbon is.
    xy = [(16 + 26 * x, 16 - 14 * y) for x, y in points]
    d.polygon(xy, fill=PALETTE['c'], outline=PALETTE['k'])
    return img


def warning_sign():
    img = new(32)
    d = ImageDraw.Draw(img)
    d.polygon([(16, 2), (30, 28), (2, 28)], fill=PALETTE['y'], outline=PALETTE['k'])
    d.rectangle([15, 10, 17, 20], fill=PALETTE['k'])
    d.rectangle([15, 23, 17, 25], fill=PALETTE['k'])
    return img


def main():
    parts = ['# Icons and cursors, drawn by resources/make_art.py; edit that script and\n'
             '# run it again rather than editing this file by hand.\n']
    tools = ['program', 'translate', 'zoom', 'rotate', 'distance', 'angle', 'dihedral', 'label', 'neighbours',
             'centre', 'superpose', 'mutate', 'torsion']
    for i, kind in enumerate(tools):
        img = new(32)
        button(img, False)
        glyph(kind, img, 0)
        parts.append(icon_text(300 + i, kind, img))
    for i, kind in enumerate(tools):
        rid = 400 + i
        if rid == 400 or rid in (408, 409, 410):
            continue  # the program icon has no pressed look; nor do neighbours, centre, superpose
        img = new(32)
        button(img, True)
        glyph(kind, img, 1)
        parts.append(icon_text(rid, kind + ' pressed', img))
    for rid, kind in [(250, 'cycle1'), (251, 'cycle0'), (252, 'cycle2'), (253, 'file'), (254, 'preview'), (255, 'help')]:
        parts.append(icon_text(rid, kind, small(kind)))

    # The watch.
    img, d = shape16()
    d.rectangle([5, 0, 10, 2], fill=255)
    d.rectangle([5, 13, 10, 15], fill=255)
    d.ellipse([2, 2, 13, 13], outline=255)
    d.line([7, 4, 7, 7, 10, 7], fill=255)
    parts.append(cursor_text('CURS', 4, 'watch', img, (8, 8)))
    # The spinner: a disc of four quarters, half of them inked, turned by
    # 45 degrees a frame.
    for f in range(8):
        img, d = shape16()
        d.ellipse([1, 1, 14, 14], outline=255)
        for q in (0, 2):
            start = f * 45 + q * 90
            d.pieslice([1, 1, 14, 14], start, start + 90, fill=255)
        parts.append(cursor_text('CURS', 330 + f, f'spinner {f + 1}', img, (8, 8)))
    # Rotation cursors.
    for rid, axis in [(128, 'free'), (129, 'x'), (130, 'y'), (131, 'z')]:
        img, d = shape16()
        if axis in ('free', 'z'):
            d.arc([2, 2, 13, 13], 30, 330, fill=255)
            cursor_arrow(d, 11, 3, 13, 5, both=False)
        if axis == 'x':
            d.arc([4, 1, 11, 14], 100, 440, fill=255)
            cursor_arrow(d, 6, 13, 8, 14, both=False)
        if axis == 'y':
            d.arc([1, 4, 14, 11], 10, 350, fill=255)
            cursor_arrow(d, 13, 6, 14, 8, both=False)
        if axis == 'z':
            d.point([7, 7], fill=255)
            d.point([8, 8], fill=255)
        if axis == 'free':
            d.line([7, 7, 8, 8], fill=255)
        parts.append(cursor_text('crsr', rid, f'rotate {axis}', img, (8, 8), ('000000', 'ffffff')))
    # Translation cursors.
    for rid, axis in [(134, 'free'), (135, 'x'), (136, 'y'), (137, 'z')]:
        img, d = shape16()
        if axis in ('free', 'x'):
            cursor_arrow(d, 1, 8, 14, 8)
        if axis in ('free', 'y'):
            cursor_arrow(d, 8, 1, 8, 14)
        if axis == 'z':
            cursor_arrow(d, 2, 13, 13, 2)
            d.rectangle([6, 6, 9, 9], outline=255)
        parts.append(cursor_text('crsr', rid, f'translate {axis}', img, (8, 8), ('000000', 'ffffff')))
    img, d = shape16()
    d.ellipse([1, 1, 10, 10], outline=255)
    d.line([9, 9, 14, 14], fill=255, width=2)
    d.line([4, 6, 8, 6], fill=255)
    d.line([6, 4, 6, 8], fill=255)
    parts.append(cursor_text('crsr', 133, 'zoom', img, (6, 6), ('000000', 'ffffff')))

    for shape, points in enumerate(RIBBON_SHAPES):
        parts.append(icon_text(128 + shape, f'ribbon shape {shape}', ribbon_shape(points)))
    parts.append(icon_text(900, 'image too large', warning_sign()))

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'art.rsrc')
    with open(path, 'w') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
