#!/usr/bin/env python3
"""Writes the program's own small data files of _stuff_: the pattern file
"vespine.dat" (textbook sequence motifs in the AC/DE/PA layout, with the
project's own accessions and texts), the two request forms "OR_req.htm" and
"OR_templ.htm" (every '$' is a placeholder, filled in order by the program)
and the two manual pages.

Run from the repository root: python3 data/make_forms.py
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_stuff_")

# (accession, description, pattern lines); an entry without pattern lines is
# kept to show that the reader skips it.
MOTIFS = [
    ("TV00001", "N-linked glycosylation sequon (Asn-X-Ser/Thr)", ["N-{P}-[ST]-{P}."]),
    ("TV00002", "Walker A nucleotide-binding loop (P-loop)", ["[AG]-x(4)-G-K-[ST]."]),
    ("TV00003", "C2H2 zinc finger, two Cys and two His ligands",
     ["C-x(2,4)-C-x(3)-[LIVMFYWC]-x(8)-", "H-x(3,5)-H."]),
    ("TV00004", "Integrin-binding Arg-Gly-Asp tripeptide", ["R-G-D."]),
    ("TV00005", "C-terminal ER retention signal (Lys-Asp-Glu-Leu)", ["[KRHQSA]-[DENQ]-E-L>."]),
    ("TV00006", "Acidic site of casein kinase 2", ["[ST]-x(2)-[DE]."]),
    ("TV00007", "Basic site of protein kinase C", ["[ST]-x-[RK]."]),
    ("TV00008", "Leucine zipper heptad repeat", ["L-x(6)-L-x(6)-", "L-x(6)-L."]),
    ("TV00009", "Basic site of cAMP-dependent kinase", ["[RK](2)-x-[ST]."]),
    ("TV00010", "C-terminal amidation donor glycine", ["x-G-[RK]-[RK]."]),
    ("TV00011", "Documentation entry without a pattern", []),
]


def vespine():
    out = []
    for acc, desc, lines in MOTIFS:
        out.append("ID   %s; PATTERN." % acc.lower())
        out.append("AC   " + acc)
        out.append("DE   " + desc)
        for line in lines:
            out.append("PA   " + line)
        out.append("//")
    return "\n".join(out) + "\n"


REQUEST = """<html><head><title>Modelling request</title></head>
<body>
<h2>Modelling request</h2>
<form method="post" action="$">
<p>E-mail: <input type="text" name="email" value="$"></p>
<p>Name: <input type="text" name="name" value="$"></p>
<p>Request: <input type="text" name="request" value="$"></p>
<p>Project file (attach it): <input type="file" name="project"> $</p>
<p><input type="submit" value="Send request"></p>
</form>
</body></html>
"""

TEMPLATES = """<html><head><title>Template search</title></head>
<body>
<h2>Search for modelling templates</h2>
<form method="post" action="$">
<p>Sequence (FastA):</p>
<p><textarea name="sequence" rows="12" cols="60">$</textarea></p>
<p><input type="submit" value="Search"></p>
</form>
</body></html>
"""

MANUAL = """<html><head><title>Talmira manual</title></head>
<body>
<h1>Talmira</h1>
<p>Talmira shows and models protein and nucleic-acid structures. The
local manual pages come with the installation; see the local manual from
the Apple menu for the windows and menus.</p>
</body></html>
"""

MAINPAGE = """<html><head><title>Talmira local manual</title></head>
<body>
<h1>Talmira local manual</h1>
<ul>
<li>Control Panel: one row per residue of the current layer.</li>
<li>Align window: the layers' sequences in alignment columns.</li>
<li>Ramachandran Plot: phi/psi of the selected residues; drag a mark to
turn the residue.</li>
<li>Edit &gt; Find Sequence: plain sequences or patterns such as
C-x(2,4)-C.</li>
</ul>
</body></html>
"""


def main():
    files = {
        "vespine.dat": vespine(),
        "OR_req.htm": REQUEST,
        "OR_templ.htm": TEMPLATES,
        "manual.htm": MANUAL,
        "mainpage.htm": MAINPAGE,
    }
    for name, text in files.items():
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
