// Fitting residues into density: how well the atoms of one residue lie
// inside the first contour level of the current map, and the choices made
// with that score (the rotamer of a mutated residue, the amino acids that
// fit a position of a poly-Ala trace).
//
// The score is geometric. The map is contoured in a small box around the
// residue with the triangles sent to the scorer (output target 3); every
// atom keeps the contour vertex nearest to it and the sum of the normals of
// the triangles met there. An atom within 3.5 Angstrom of its vertex and on
// the side the normals point away from is inside; the score is the sum of
// the inside atoms' distances to their vertices minus that of the outside
// ones.
#pragma once

#include <cstdint>
#include <string>

// The atoms being scored (at most 40), rebuilt by every ScoreGroupInDensity.
constexpr int kFitTableAtoms = 40;
struct FitAtomTable {
  uint16_t count = 0;
  uint16_t nbIn = 0;
  uint16_t nbOut = 0;
  double position[kFitTableAtoms][3] = {};
  double nearestDistanceSq[kFitTableAtoms] = {};
  double nearestVertex[kFitTableAtoms][3] = {};
  double normalSum[kFitTableAtoms][3] = {};
  float distance[kFitTableAtoms] = {};
  uint8_t inside[kFitTableAtoms] = {};
  float score = 0;
};
extern FitAtomTable gFitAtomTable;

// The result of ScoreAminoAcidsAtPosition for one position, by
// AminoAcidTable index. bestRot counts from the first rotamer of the type's
// range. A record of a position that was never scanned stays all zero and
// fits no type.
struct AminoAcidFitRecord {
  uint32_t fitMask = 0;
  int16_t bestRot[20] = {};
  uint16_t nbIn[20] = {};
  uint16_t nbOut[20] = {};
  float score[20] = {};
};

// Half-widths of the scoring box: rotamer and amino-acid fits, residue
// addition scans.
constexpr double kRotamerFitHalfBox = 7.6;
constexpr double kJunctionFitHalfBox = 4.5;

// The map state a fit runs in, made by the constructor and put back by the
// destructor: gDensityFitMode set, gOutputTarget 3, the slot's half-box as
// given, its region 1 (kept afterwards, as the view then shows the box the
// fit used), single grid steps (the coarse flags are cleared for the fit),
// the cell vectors made and their determinant; with slabOff the depth slab
// is switched off too. Triangles of a box are contoured once and replayed
// for every score in the same box while the session lives.
class DensityFitSession {
 public:
  DensityFitSession(double halfBox, bool slabOff);
  ~DensityFitSession();
  DensityFitSession(const DensityFitSession&) = delete;
  DensityFitSession& operator=(const DensityFitSession&) = delete;
  double det() const { return det_; }
  float level() const { return level_; }

 private:
  double det_ = 0;
  float level_ = 0;
  int32_t savedTarget_ = 0;
  double savedHalfBox_[3] = {0, 0, 0};
  uint8_t savedCoarse_[3] = {0, 0, 0};
  uint8_t savedSlab_ = 0;
  bool slabOff_ = false;
  bool active_ = false;
};

// One contour triangle (layer-frame points in EmitTriangle's order, the
// cell's orientation flag) against every atom of gFitAtomTable. A triangle
// whose normal cannot be formed (collinear or repeated vertices) adds
// nothing.
void AccumulateFitTriangle(const double a[3], const double b[3], const double c[3], int flag);

// Fills the table with count atoms (at most 40) at those positions, each
// with no vertex yet (the 9999 sentinel).
void ResetFitAtomTable(const double (*positions)[3], int count);
// Judges every table atom inside or outside from its nearest vertex and
// normal sum, and sums the score.
void ClassifyFitAtomTable();

// Scores atoms firstAtom.. (at most 40) of the group in a box around atom
// centreAtom, at level (map units), into gFitAtomTable. Needs a running
// DensityFitSession; det is its determinant. A centre atom without a
// position scores every atom outside without contouring.
void ScoreGroupInDensity(int layer, int group, int centreAtom, int firstAtom, double det, float level);

// The rotamer of group gMutationGroup of gMutationLayer that fits the
// current map best, applied to the group; its index from the first rotamer
// of its range. 0, with nothing changed, when the slot holds no grid or the
// residue has no side chain to place.
uint16_t FitRotamerToDensity();

// Tries every amino acid with every rotamer on group `group` of
// gMutationLayer (which must hold N, CA, C, O first) inside a running
// session: a report line per type other than Gly appended to report, the
// record filled. Leaves the group as the last type tried (Val); callers put
// the residue back.
void ScoreAminoAcidsAtPosition(int layer, int group, const DensityFitSession& session, std::string& report,
                               AminoAcidFitRecord& record);

// Sets the model-building and map hooks of the density fits.
void InstallDensityFitServices();
