// Superposition by three atom pairs (pick tool 6) and the iterative refit
// that alternates structural alignment, pair selection and fitting.
//
// + The three-pair tool refuses (beep and a reason in the status line) a
//   pick that would make its triplet degenerate: a second atom on the first
//   or a third atom on the line of the first two (the frame of such a
//   triplet is undefined).
#pragma once

// Handler of pick tool 6: picks alternate between the static layer and the
// layer to move; after the sixth the second layer is moved so that the
// triplets coincide (first atoms on each other, second along the same
// line, third in the same plane). The layers' frames do not change.
int PickSuperposeThreeAtoms();

// Fits gFitMovingLayer onto gFitReferenceLayer, refining over the
// structurally aligned pairs while the RMS improves. 0 done; 1 when the two
// layers are one, when no aligned pair exists, or when a pass finds three
// pairs or fewer.
int ImproveLayerFit();
