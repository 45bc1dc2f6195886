// Threading the model (the raw-sequence layer) onto the template (the
// reference layer) along the alignment: a model residue facing a template
// residue takes its backbone, keeps the template's side chain when the two
// are of one type and otherwise gets the first rotamer of its type placed on
// the new backbone; residues facing nothing are hidden and parked at
// (9e99, 9e99, 9e99) with B-factor 9999. Two passes before threading move
// the model's gaps to where the template's chain breaks are shortest.
//
// + The template walk passes over groups without a column (a ligand
//   between two chains does not hide the chains after it).
// + Copies of one residue name take the smaller of the two atom counts.
// + A type without a rotamer in the library keeps its side chain parked.
// + The gap refinement never steps below its first index and ends; a move
//   whose template residues are missing is not taken.
// + The model's terminal pseudo-groups are deleted with its hydrogens, so
//   that none is left on a residue parked, moved or linked by threading.
// + The threaded model is an edit like any other, its residues linked where
//   their atoms lie (as a load of its saved file links them: a break of the
//   template or a parked residue leaves a break) and its cysteines paired,
//   so that its next energy is that of the model saved.
#pragma once

// The whole threading: backbones and side chains, the threading energy
// when the Align window shows its plot, the colouring by threading energy
// when that is on, then the parking of unaligned atoms. An edit of the
// model (MarkLayerChanged) when what a save of it writes changed, its
// cysteines paired where they now stand.
void ThreadModelOnTemplate(int templateLayer, int model);
// Parks every atom of a model group whose column holds no amino acid of
// the template.
void ParkUnalignedModelAtoms(int templateLayer, int model);
// N, CA and C of the template residue of each model residue's column copied
// onto it; an edit of the model when any atom moved.
void CopyTemplateBackbone(int templateLayer, int model);
// Where the model's chain is broken at a gap (C to N above 3 A), moves the
// residue before or after the gap next to its neighbour when the template
// break it leaves is shorter.
void RefineGapsByBackboneDistance(int templateLayer, int model);
// Runs of one, two and three model residues with a gap on both sides move
// against the side where the template's break is shorter.
void JoinIsolatedResidues(int templateLayer, int model);
// Fit > Raw Sequence after the sequence fit: the gap passes, then the
// threading when automatic threading is on.
void ThreadAfterSequenceFit(int templateLayer, int model);
// The Orlanda row "Update Threading Display Now": threads at once; alerts
// when no raw sequence is loaded.
void UpdateThreadingNow();
