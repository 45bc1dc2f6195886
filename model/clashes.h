// Clashes (bad contacts): pairs of atoms of different groups closer than
// the H-bond minimum distance gHBondMinDist. A per-group score for the
// model-building tools and a layer-wide search that selects the groups
// involved and stores one clash record per contact in the layer's H-bond
// table (colour "Clash").
#pragma once

#include <vector>

#include "model/records.h"

// Two atoms closer than this (squared: 0.016 A) are one atom, never a clash.
constexpr double kSameAtomDistance2 = 0.00025;
// A hydrogen and a heavy atom it does not stand on come no closer in any
// structure (an H-bond's hydrogen and acceptor keep 1.6 A apart and more).
constexpr double kHydrogenContact = 1.5;

// The clash record of atom a of group g against atom b of group k, d2 the
// squared distance between them: visible, in the colour "Clash".
HBondRecord ClashRecord(int g, int k, int a, int b, double d2);

// Adds the clash score of group g's side chain against the groups first to
// last - 1 to *score: 4 per contact with a partner's N, CA or C, 2 with its
// O, 1 with any other atom, -9 for a disulfide SG-SG pair. When g is among
// them, its side chain counts against its own N, CA, C and O too, a pair at
// most three bonds apart only closer than their bonds allow
// (ClosestBondedApproach). With store set, appends a clash record per
// contact (adding 1 to *added). Returns 1 when the table could not grow
// (the search stops), else 0.
int CountGroupClashes(int layer, int g, int first, int last, bool store, int* added, int* score);

// Searches the whole layer: every group involved is selected (with
// backboneOnly only the group whose side chain clashes with another group's
// backbone), its clash count kept in GroupRecord.firstSerial, and a record
// stored per contact. clearTable discards the table first. Returns 0, or 1
// when storing a record failed (the groups are still selected).
int ComputeLayerClashes(int layer, bool store, bool clearTable, bool backboneOnly);

// One atom of a covalent path: its element, and whether it is planar: an
// amino acid's C, or the N of one linked to the residue before it, whose
// three bonds lie in the peptide's plane. Made from an element alone for
// any other atom (a hydrogen put at a path's end).
struct PathAtom {
  PathAtom(int element = 0, bool planar = false) : element(element), planar(planar) {}
  int element;
  bool planar;
};

// The shortest covalent path of at most `bonds` bonds from heavy atom a of
// group g to heavy atom b of group k (the same group or another; between
// two groups through their links: the peptide or phosphodiester link of
// consecutive linked residues, a disulfide, a bond between groups). Bonds
// inside an amino acid or nucleotide are those of its chemistry
// (residue_bonds.h), wherever its atoms lie; inside another group they are
// told by distance (heavy atoms within 2.0 A). Hydrogens carry no path.
// The path's atoms, a first and b last; empty when there is no such path.
std::vector<PathAtom> BondPath(int layer, int g, int a, int k, int b, int bonds);

// The bond angle (degrees) at which a bonded path comes closest: few
// angles of biomolecules are smaller (a methionine's C-S-C of 100, a
// proline ring's 103), and the bonds taken short keep those atoms farther
// apart still than the closest approach. Smaller angles would let a
// peptide's O pass 1.6 A from the next residue's CA.
constexpr double kSmallestBondAngle = 105.0;
// The same at a planar atom of the peptide: its C and N hold their bonds at
// 116 to 124 degrees in any sound structure (the O=C-N of 123 degrees
// keeps the O 2.25 A from the next N, and 2.75 A from its CA). At the
// smallest bond angle the O could come within 1.9 A of both.
constexpr double kSmallestPeptideAngle = 115.0;

// The shortest distance the bonds of a path (BondPath's atoms, two to
// four) allow between its ends: each bond a margin shorter than the
// shortest bond of its two elements in biomolecules (C=O 1.15 A, C-N
// 1.22 A, S-S 1.9 A, C-H 0.84 A), each bond angle kSmallestBondAngle
// (kSmallestPeptideAngle at a planar atom), a path of three bonds folded
// cis (torsion 0): 2.22 A for the O=C-N-CA of a peptide, 2.00 A for its
// O=C-N. 0 for a path with an element whose bonds are not known here (H,
// C, N, O, P, S and Se are). A sound structure keeps its atoms farther
// apart.
double ClosestBondedApproach(const std::vector<PathAtom>& path);
