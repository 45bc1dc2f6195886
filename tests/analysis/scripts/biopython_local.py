"""Best local alignment score of the protein chains of two PDB files.

Usage: biopython_local.py MATRIX_FILE PDB1 PDB2 OPEN EXTEND
Prints the two sequences (one-letter codes of the polymer residues, read
with gemmi) and python3-biopython's PairwiseAligner local score with the
matrix x10, open_gap_score -(Q+R) and extend_gap_score -R (Q, R = 10 x the
penalties), which charges a gap of k residues Q + kR.
"""
import sys

import gemmi
from Bio.Align import PairwiseAligner, substitution_matrices

ALPHABET = "ARNDCQEGHILKMFPSTWYVBZX"


def read_matrix(path):
    values = []
    with open(path) as f:
        lines = [l for l in f if not l.startswith("#")]
    for line in lines[1:24]:
        values.append([int(v) for v in line.split()[1:24]])
    m = substitution_matrices.Array(ALPHABET, dims=2)
    for i, x in enumerate(ALPHABET):
        for j, y in enumerate(ALPHABET):
            m[x, y] = 10 * values[i][j]
    return m


def sequence(path):
    st = gemmi.read_structure(path)
    chain = st[0][0]
    return "".join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper()
                   for r in chain if r.het_flag == "A" and gemmi.find_tabulated_residue(r.name)
                   and gemmi.find_tabulated_residue(r.name).is_amino_acid())


def main():
    matrix, p1, p2, q, r = sys.argv[1], sys.argv[2], sys.argv[3], 10 * int(sys.argv[4]), 10 * int(sys.argv[5])
    a, b = sequence(p1), sequence(p2)
    aligner = PairwiseAligner()
    aligner.mode = "local"
    aligner.substitution_matrix = read_matrix(matrix)
    aligner.open_gap_score = -(q + r)
    aligner.extend_gap_score = -r
    print(a)
    print(b)
    print(int(round(aligner.score(a, b))))


if __name__ == "__main__":
    main()
