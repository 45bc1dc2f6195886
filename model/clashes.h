// Clashes (bad contacts): pairs of atoms of different groups closer than
// the H-bond minimum distance gHBondMinDist. A per-group score for the
// model-building tools and a layer-wide search that selects the groups
// involved and stores one clash record per contact in the layer's H-bond
// table (colour "Clash").
#pragma once

#include "model/records.h"

// Two atoms closer than this (squared: 0.016 A) are one atom, never a clash.
constexpr double kSameAtomDistance2 = 0.00025;

// The clash record of atom a of group g against atom b of group k, d2 the
// squared distance between them: visible, in the colour "Clash".
HBondRecord ClashRecord(int g, int k, int a, int b, double d2);

// Adds the clash score of group g's side chain against the groups first to
// last - 1 (g skipped) to *score: 4 per contact with a partner's N, CA or C,
// 2 with its O, 1 with any other atom, -9 for a disulfide SG-SG pair. With
// store set, appends a clash record per contact (adding 1 to *added).
// Returns 1 when the table could not grow (the search stops), else 0.
int CountGroupClashes(int layer, int g, int first, int last, bool store, int* added, int* score);

// Searches the whole layer: every group involved is selected (with
// backboneOnly only the group whose side chain clashes with another group's
// backbone), its clash count kept in GroupRecord.firstSerial, and a record
// stored per contact. clearTable discards the table first. Returns 0, or 1
// when storing a record failed (the groups are still selected).
int ComputeLayerClashes(int layer, bool store, bool clearTable, bool backboneOnly);

// Whether atom a of group g and atom b of another group k are at most
// `bonds` covalent bonds apart through the links between the two groups
// (the peptide or phosphodiester link of consecutive linked residues, a
// disulfide, a bond between groups). Bonds inside each group are told by
// distance (heavy atoms within 2.0 A); hydrogens carry no path.
bool BondedWithin(int layer, int g, int a, int k, int b, int bonds);
