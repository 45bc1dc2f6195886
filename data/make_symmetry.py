#!/usr/bin/python3
"""Writes the symmetry files of the Tools menu into data/_stuff_/:

crystsym.txt  the symmetry operators of the 230 space groups, from gemmi's
              space-group table (Debian python3-gemmi), one block per group:
                /19 P212121
                X,Y,Z
                -X+1/2,-Y,Z+1/2
                ...
              The "/" line holds the space-group number and the Hermann-Mauguin
              symbol without blanks as a CRYST1 record gives it, then the short
              symbol when that differs (P1211 P21); R groups, in hexagonal
              axes, go by their CRYST1 names H3, H32, ... The identity follows the "/" line, then the
              other operators, centring translations applied. Each group is in
              gemmi's reference setting for its number (hexagonal axes for R,
              origin choice 1 where there are two).
crystmov.txt  the 26 whole-cell shifts, one line each: three characters
              (+, - or 0 for one cell forward, back or none along a, b, c) and
              a description.

Operators are written as three comma-separated components in upper case
(-X+1/2, X-Y, Z+2/3): signs, the letters X, Y, Z and one-digit fractions
only, which is all the program's operator parser reads.

  /usr/bin/python3 data/make_symmetry.py          write both files
  /usr/bin/python3 data/make_symmetry.py --check  compare the committed files
                                                  with gemmi (exit 1 on any
                                                  difference)
"""
import itertools
import os
import sys
from fractions import Fraction

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
STUFF = os.path.join(HERE, '_stuff_')

SYM_HEADER = [
    '#SYMOP crystallographic symmetry operators of the 230 space groups',
    '# Click an operator to build that symmetry copy of the current layer;',
    '# click a "/" line to build one copy for every operator of its group.',
    '# Made by data/make_symmetry.py from the space-group table of gemmi.',
]
MOV_HEADER = 'Unit-cell shifts: click a line to move the current layer by whole cells'
AXES = 'abc'


def group_words(sg):
    # R groups are written in hexagonal axes, which a CRYST1 record calls H
    if sg.ext == 'H':
        return [sg.short_name()]
    words = [sg.hm.replace(' ', '')]
    short = sg.short_name()
    if short not in words:
        words.append(short)
    return words


def operator_text(op):
    return op.triplet().upper()


def symmetry_lines():
    lines = list(SYM_HEADER)
    for number in range(1, 231):
        sg = gemmi.find_spacegroup_by_number(number)
        lines.append('/%d %s' % (number, ' '.join(group_words(sg))))
        ops = [operator_text(op) for op in sg.operations()]
        if ops[0] != 'X,Y,Z':
            sys.exit('group %d: identity is not first' % number)
        lines.extend(ops)
    return lines


def shift_lines():
    lines = [MOV_HEADER]
    for signs in itertools.product('+-0', repeat=3):
        if signs == ('0', '0', '0'):
            continue
        moves = ' '.join('%s%s' % (s, AXES[i]) for i, s in enumerate(signs) if s != '0')
        lines.append('%s  %s' % (''.join(signs), moves))
    # single-axis shifts first, then two axes, then three
    return [lines[0]] + sorted(lines[1:], key=lambda l: (l[:3].count('0') * -1, l))


def parse_component(text):
    """The program's operator parser: returns (coefficients of x, y, z,
    constant) or None when the text uses characters it does not read."""
    coeff = {'x': Fraction(0), 'y': Fraction(0), 'z': Fraction(0)}
    const = Fraction(0)
    mult = 1
    terms = 0
    i = 0
    while i < len(text):
        ch = text[i]
        if ch in ' +':
            pass
        elif ch == '-':
            mult = -1
        elif ch == '/':
            if i + 1 >= len(text) or not text[i + 1].isdigit() or text[i + 1] == '0':
                return None
            const += Fraction(mult, int(text[i + 1]))
            mult = 1
            terms += 1
            i += 1
        elif ch.lower() in 'xyz':
            coeff[ch.lower()] += mult
            mult = 1
            terms += 1
        elif ch in '123456789':
            mult *= int(ch)
        else:
            return None
        i += 1
    if terms > 4 or len(text) > 15:
        return None
    return coeff['x'], coeff['y'], coeff['z'], const


def check_operator(text, op):
    parts = text.split(',')
    if len(parts) != 3:
        return 'not three components'
    rot = op.rot
    tran = op.tran
    for row, part in enumerate(parts):
        parsed = parse_component(part)
        if parsed is None:
            return 'component %r not readable' % part
        want = [Fraction(rot[row][k], op.DEN) for k in range(3)]
        want.append(Fraction(tran[row], op.DEN))
        if list(parsed) != want:
            return 'component %r reads as %s, gemmi has %s' % (part, parsed, want)
    return None


def check():
    errors = []
    with open(os.path.join(STUFF, 'crystsym.txt')) as f:
        text = f.read().splitlines()
    if text != symmetry_lines():
        errors.append('crystsym.txt differs from what gemmi gives; regenerate it')
    blocks = [l for l in text if l.startswith('/')]
    if len(blocks) != 230:
        errors.append('crystsym.txt has %d groups' % len(blocks))
    for number in range(1, 231):
        sg = gemmi.find_spacegroup_by_number(number)
        for op in sg.operations():
            problem = check_operator(operator_text(op), op)
            if problem:
                errors.append('group %d %s: %s' % (number, op.triplet(), problem))
    with open(os.path.join(STUFF, 'crystmov.txt')) as f:
        moves = f.read().splitlines()
    if moves != shift_lines():
        errors.append('crystmov.txt differs; regenerate it')
    for e in errors:
        print(e)
    return 1 if errors else 0


def write(name, lines):
    path = os.path.join(STUFF, name)
    tmp = path + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, path)
    print('wrote', path, len(lines), 'lines')


def main():
    if '--check' in sys.argv[1:]:
        sys.exit(check())
    os.makedirs(STUFF, exist_ok=True)
    write('crystsym.txt', symmetry_lines())
    write('crystmov.txt', shift_lines())


if __name__ == '__main__':
    main()
