#!/usr/bin/python3
"""Writes the substitution matrices of usrstuff/matrix/.

The BLOSUM and PAM files come from Debian's ncbi-data
(/usr/share/ncbi/data/, public domain): their header and rows are kept over
the letters A..V, B, Z, X (the J and * columns are left out). default.txt
holds the program's built-in table, copied here so that a user can start a
matrix of their own from it.
"""
import os
import sys

ALPHABET = "ARNDCQEGHILKMFPSTWYVBZX"
SOURCES = ["BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90", "PAM30", "PAM70", "PAM250"]
NCBI = "/usr/share/ncbi/data"

# The built-in table (rows and columns in ALPHABET order).
DEFAULT = """
 2 -2  0  0 -2 -1  0  1 -1 -1 -2 -1 -1 -3  1  1  1 -5 -3  0  1  1  0
-2  5  0 -1 -3  1 -1 -3  1 -2 -2  2  0 -3  0  0 -1  1 -4 -2  0  1  0
 0  0  2  2 -3  0  1  0  1 -1 -2  1 -2 -2  0  1  0 -4 -1 -2  3  2  0
 0 -1  2  3 -4  1  3  0  0 -2 -3  0 -2 -4 -1  0  0 -6 -3 -2  4  3  0
-2 -3 -3 -4  8 -4 -4 -3 -3 -2 -5 -4 -4 -4 -2  0 -2 -6  0 -2 -3 -3  0
-1  1  0  1 -4  4  2 -1  2 -2 -1  0 -1 -4  0 -1 -1 -4 -3 -2  2  4  0
 0 -1  1  3 -4  2  3  0  0 -2 -3  0 -2 -4  0  0  0 -6 -3 -2  3  4  0
 1 -3  0  0 -3 -1  0  4 -2 -2 -3 -2 -3 -3 -1  1  0 -5 -4 -1  1  0  0
-1  1  1  0 -3  2  0 -2  5 -2 -2  0 -2 -1  0 -1 -1 -3  0 -2  2  2  0
-1 -2 -1 -2 -2 -2 -2 -2 -2  4  2 -1  2  1 -2 -1  0 -5 -1  3 -1 -1  0
-2 -2 -2 -3 -5 -1 -3 -3 -2  2  4 -2  3  1 -2 -2 -1 -4 -1  1 -2 -1  0
-1  2  1  0 -4  0  0 -2  0 -1 -2  4  1 -4 -1  0  0 -3 -4 -2  1  1  0
-1  0 -2 -2 -4 -1 -2 -3 -2  2  3  1  5  0 -2 -1  0 -4 -2  1 -1  0  0
-3 -3 -2 -4 -4 -4 -4 -3 -1  1  1 -4  0  7 -4 -2 -2  0  5 -1 -2 -3  0
 1  0  0 -1 -2  0  0 -1  0 -2 -2 -1 -2 -4  5  1  0 -5 -4 -1  0  1  0
 1  0  1  0  0 -1  0  1 -1 -1 -2  0 -1 -2  1  2  1 -2 -2 -1  1  1  0
 1 -1  0  0 -2 -1  0  0 -1  0 -1  0  0 -2  0  1  3 -4 -2  0  1  0  0
-5  1 -4 -6 -6 -4 -6 -5 -3 -5 -4 -3 -4  0 -5 -2 -4 12  0 -6 -3 -4  0
-3 -4 -1 -3  0 -3 -3 -4  0 -1 -1 -4 -2  5 -4 -2 -2  0  7 -2 -1 -2  0
 0 -2 -2 -2 -2 -2 -2 -1 -2  3  1 -2  1 -1 -1 -1  0 -6 -2  4 -1 -1  0
 1  0  3  4 -3  2  3  1  2 -1 -2  1 -1 -2  0  1  1 -3 -1 -1  4  4  0
 1  1  2  3 -3  4  4  0  2 -1 -1  1  0 -3  1  1  0 -4 -2 -1  4  5  0
 0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
"""


def read_ncbi(path):
    rows, header = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            if header is None:
                header = fields
                continue
            rows[fields[0]] = dict(zip(header, (int(v) for v in fields[1:])))
    return {x: {y: rows[x][y] for y in ALPHABET} for x in ALPHABET}


def write(path, title, table):
    with open(path + ".tmp", "w") as f:
        f.write("# %s\n" % title)
        f.write(" " + "".join("%3s" % x for x in ALPHABET) + "\n")
        for x in ALPHABET:
            f.write(x + "".join("%3d" % table[x][y] for y in ALPHABET) + "\n")
    os.replace(path + ".tmp", path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "usrstuff", "matrix")
    os.makedirs(out, exist_ok=True)
    values = [int(v) for v in DEFAULT.split()]
    default = {x: {y: values[23 * i + j] for j, y in enumerate(ALPHABET)} for i, x in enumerate(ALPHABET)}
    write(os.path.join(out, "default.txt"), "The program's built-in matrix", default)
    for name in SOURCES:
        write(os.path.join(out, name.lower() + ".txt"), "%s from ncbi-data (%s/%s)" % (name, NCBI, name),
              read_ncbi(os.path.join(NCBI, name)))


if __name__ == "__main__":
    main()
