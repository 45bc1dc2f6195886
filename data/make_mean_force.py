#!/usr/bin/env python3
"""Writes data/_stuff_/default.PP, the mean-force potential of the threading
energy, with mean_force_builder from one protein chain per structure:

- tests/data/structures: 1ubq, 1A8O, 1orc, 5cvz_final (1lzh and pdb1gdr
  are CA traces and give no CB)
- Debian theseus-examples (/usr/share/doc/theseus/examples/): ldh/1ldm_A,
  1bmd_A, 1a5z_A; cytochromes/d1crj__, d2pcbb_
- Debian apbs-data (/usr/share/apbs/examples/): FKBP/1d7h-min.pqr,
  hca-bind/hca.pqr, misc/mache.pqr, pka-lig/bx6_7_apo_apbs.pqr (PQR
  rewritten as PDB)

Each chain is the first chain of amino-acid ATOM records of the first model.

    python3 data/make_mean_force.py out/data/mean_force_builder data/_stuff_/default.PP
"""
import gzip
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.normpath(os.path.join(HERE, "..", "tests", "data", "structures"))
THESEUS = "/usr/share/doc/theseus/examples"
APBS = "/usr/share/apbs/examples"

SOURCES = [
    os.path.join(SHARED, "1ubq.pdb"),
    os.path.join(SHARED, "1A8O.pdb"),
    os.path.join(SHARED, "1orc.pdb"),
    os.path.join(SHARED, "5cvz_final.pdb"),
    os.path.join(THESEUS, "ldh", "1ldm_A.pdb.gz"),
    os.path.join(THESEUS, "ldh", "1bmd_A.pdb.gz"),
    os.path.join(THESEUS, "ldh", "1a5z_A.pdb.gz"),
    os.path.join(THESEUS, "cytochromes", "d1crj__.pdb.gz"),
    os.path.join(THESEUS, "cytochromes", "d2pcbb_.pdb.gz"),
    os.path.join(APBS, "FKBP", "1d7h-min.pqr"),
    os.path.join(APBS, "hca-bind", "hca.pqr"),
    os.path.join(APBS, "misc", "mache.pqr"),
    os.path.join(APBS, "pka-lig", "bx6_7_apo_apbs.pqr"),
]

AMINO = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS", "MET",
         "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "HSD", "HSE", "HSP", "HID", "HIE", "HIP",
         "CYX", "ASH", "GLH", "LYN"}
RENAME = {"HSD": "HIS", "HSE": "HIS", "HSP": "HIS", "HID": "HIS", "HIE": "HIS", "HIP": "HIS",
          "CYX": "CYS", "ASH": "ASP", "GLH": "GLU", "LYN": "LYS"}


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", errors="replace") as f:
        return f.read().splitlines()


def atom_line(serial, name, res, chain, number, x, y, z):
    name = name if len(name) == 4 else " " + name.ljust(3)
    return "ATOM  %5d %-4s %3s %1s%4d    %8.3f%8.3f%8.3f  1.00 20.00" % (
        serial % 100000, name, res, chain, number % 10000, x, y, z)


def pdb_chain(lines):
    """The first amino-acid chain of the first model, as ATOM lines."""
    out, chain = [], None
    for line in lines:
        if line.startswith("ENDMDL"):
            break
        if not line.startswith("ATOM"):
            continue
        res = line[17:20].strip()
        if res not in AMINO or line[16] not in " A":
            continue
        if chain is None:
            chain = line[21]
        if line[21] != chain:
            break
        out.append(line[:17] + RENAME.get(res, res).rjust(3) + line[20:])
    return out


def pqr_chain(lines):
    """PQR (whitespace fields, chain optional) rewritten as PDB ATOM lines."""
    out, chain, serial = [], None, 0
    for line in lines:
        if not line.startswith("ATOM") and not line.startswith("HETATM"):
            continue
        f = line.split()
        if len(f) == 11:
            _, _, name, res, ch, num, x, y, z, _, _ = f
        elif len(f) == 10:
            _, _, name, res, num, x, y, z, _, _ = f
            ch = "A"
        else:
            continue
        if res not in AMINO:
            continue
        if chain is None:
            chain = ch
        if ch != chain:
            break
        serial += 1
        try:
            out.append(atom_line(serial, name, RENAME.get(res, res), "A", int(num),
                                 float(x), float(y), float(z)))
        except ValueError:
            continue
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    builder, target = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, src in enumerate(SOURCES):
            if not os.path.exists(src):
                sys.exit("missing " + src)
            lines = read_lines(src)
            atoms = pqr_chain(lines) if src.endswith(".pqr") else pdb_chain(lines)
            path = os.path.join(tmp, "chain%02d.pdb" % i)
            with open(path, "w") as f:
                f.write("\n".join(atoms) + "\nEND\n")
            files.append(path)
        subprocess.run([builder, target] + files, check=True)


if __name__ == "__main__":
    main()
