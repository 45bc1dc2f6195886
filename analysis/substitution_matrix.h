// The amino-acid substitution matrix every sequence alignment and every
// similarity mark uses: 23 x 23 scores over "ARNDCQEGHILKMFPSTWYVBZX",
// starting with built-in values (a PAM-like table) and overwritten, columns
// and rows A to V only, by a matrix file of the usrstuff/matrix folder.
//
// + A matrix file is looked for in the user's matrix folder (usrstuff/matrix
//   of TALMA_USRSTUFF, where the alignment settings copy a chosen file)
//   before the installation's, which may be read-only.
// + Only a header that is not the matrix header refuses a file (2, the
//   matrix unchanged). Rows are found by their letter (either case), not
//   by their place, so a row missing from the file costs only itself and
//   keeps its old values; of a row given twice the first counts; a row
//   with fewer than 20 integers of at most 999 in size takes those it has
//   and keeps the old values of the other columns. Every row missing is
//   named in one note.
// + Letters outside the alphabet (J, O, U, '?', lower case) score as X.
#pragma once

#include <cstdint>
#include <string>

constexpr char kMatrixAlphabet[] = "ARNDCQEGHILKMFPSTWYVBZX";
constexpr int kMatrixSize = 23;
constexpr int kMatrixX = 22;

// The scores in force, row letter against column letter.
extern int16_t gSubstitutionMatrix[kMatrixSize][kMatrixSize];

// Row/column of a letter in the alphabet; X's for any other character.
int MatrixIndex(char letter);
// Score of two letters under gSubstitutionMatrix (the first picks the row).
inline int MatrixScore(char a, char b) { return gSubstitutionMatrix[MatrixIndex(a)][MatrixIndex(b)]; }

// Puts the built-in values back.
void ResetSubstitutionMatrix();

// Reads a matrix file by path: 0 read, 1 it cannot be opened, 2 its header
// is not a matrix header (the matrix is then unchanged).
int ReadSubstitutionMatrixFile(const std::string& path);
// Reads a matrix file named as in the settings, from the user's matrix
// folder or else the installation's (MatrixFilePath), whatever folder the
// name came from;
// "default.txt" puts the built-in values back.
int ReadSubstitutionMatrix(const std::string& name);

// The start-up step: a matrix other than "default.txt" is read; a failure
// shows its alert and keeps the built-in values.
void LoadMatrixAtStartup();
