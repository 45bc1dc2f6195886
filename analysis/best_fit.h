// Fit > Best (with Struct. Align)…: the sequence fit refined on structural
// pairs, and the same refinement started from the placements that the
// secondary-structure window search finds; the placement whose structural
// alignment pairs the most residues within 3 A is kept.
//
// A chain of two domains (an antibody's light chain on its heavy chain)
// cannot lie on another with both domains at once, and the sequence
// alignment of two such chains often pairs part of one domain with part of
// the other: the refinement from there ends on a misregistered fit. Every
// start is aligned and refined the way Explore Alternate Fits treats its
// best one, and both the aligned and the refined placement count, so the
// fit kept pairs at least as many residues as Explore Alternate Fits.
#pragma once

// Residue pairs sharing a column of the alignment whose CA atoms lie closer
// than distance (Angstrom).
int CountAlignedPairsWithin(int reference, int layer, double distance);

// The best fit of gFitMovingLayer onto gFitReferenceLayer. Alerts of the
// sequence fit are shown as they come. 0 done (the moving layer at the
// placement kept, with its structural alignment, the selection of its
// pairs and their RMS in the status text); 1 when no start could be
// refined (the layers as the sequence fit left them).
int BestStructuralFit();
