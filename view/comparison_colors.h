// Colour schemes that need more than the groups' own properties: backbone
// deviation from the reference layer (RMS), how alike the layers are at each
// alignment column (diversity), per-residue threading and force-field
// energies, and protein problems (buried polar side chains without an
// H-bond, Ramachandran outliers, chain breaks, clashes). They write the
// current colour target (gColorTarget) with the blue-to-red ramp.
//
// The alignment look-ups, the threading energy and the Ramachandran check
// belong to the analysis subsystem, reached through gViewHooks; a scheme
// whose analysis service is missing changes nothing. The force-field
// energy is the building library's, called directly.
//
// + A zero-width range (scaled RMS, equal energies) colours t = 0 (blue).
// + An energy array shorter than the layer's groups counts as not computed.
// + Chain breaks are looked for only between amino acids with their four
//   backbone atoms (a terminal pseudo-group has no C).
#pragma once

// The layer against gReferenceLayer; nothing for the reference itself. The
// caller marks the colours changed.
void ColorByRms(int layer);
// Every layer (first and last are accepted for the menus and not used);
// the caller marks the colours changed.
void ColorByAlignmentDiversity(int first, int last);
void ColorByThreadingEnergy(int first, int last, bool markChanged);
// Runs the force-field dialog first; Cancel changes nothing.
void ColorByForceFieldEnergy(int first, int last, bool markChanged);
void ColorByProteinProblems(int first, int last);
void ColorBackboneProblems(int first, int last);

// The similarity of two residue letters in the diversity table; 0 for a
// letter outside "ABCDEFGHIKLMNPQRSTVWYZ".
double DiversityValue(char a, char b);
