// The one rigid transformation type of the program: fifteen doubles in five
// rows of three (x, y and z axis vectors, the centre, the translation). A
// point maps into a frame as a row vector: p' = (p - centre) M + translation,
// where the rows of M are the three axis vectors. Frames are plain values,
// copied into layer records, saved views, undo copies and layer files. The
// functions over frames are in model/frames.h.
#pragma once

struct ReferenceFrame {
  // m[0..2]: axis rows X, Y, Z; m[3]: centre; m[4]: translation.
  double m[5][3];
};
