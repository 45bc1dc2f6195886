// The GROMOS96 parameter files of the "grmparam" data folder: bonds,
// angles, impropers, torsions (the bonded tables, read for one topology
// assignment and released at its end), the non-bonded table and the C12
// selection matrix (read on the first energy computation, kept until the
// force field is freed).
//
// Every file has the same frame: a header line that must begin with the
// file's text, the record count N, four caption lines, then N record lines
// (N x N for the selection). Numbers are read from fixed columns onward.
//
// + A file whose record lines are fewer than N, whose N is not a sensible
//   count, or whose record line lacks one of its numbers is refused with
//   the file's bad-format alert (the table stays absent); N is checked
//   against the lines the file holds before anything is sized by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BondParam {
  char type1[5] = {}, type2[5] = {};
  int16_t code = 0;
  double forceConstant = 0;  // Kb x 0.1 (kJ mol-1 nm-4)
  double idealLength = 0;    // nm
};

struct AngleParam {
  char centralType[5] = {}, type1[5] = {}, type3[5] = {};
  int16_t code = 0;
  double forceConstant = 0;  // Ktheta x 10
  double cosIdeal = 0;
};

struct ImproperParam {
  char types[4][5] = {};
  int16_t code = 0;
  double forceConstant = 0;  // Kxi x 10 (Kxi in kJ mol-1 deg-2)
  double idealAngle = 0;     // radians
};

struct TorsionParam {
  char types[4][5] = {};
  int16_t code = 0;
  int16_t multiplicity = 0;
  double phaseCosine = 0;    // +1 or -1
  double forceConstant = 0;  // kJ mol-1
};

// Record i describes force-field atom type i + 1.
struct NonBondedParam {
  char type[5] = {};
  int16_t extra = 0;
  double sqrtC6 = 0;
  double sqrtC12[3] = {0, 0, 0};  // variants I, II, III
};

// The six tables; a table is absent while its loaded flag is clear.
struct ForceFieldParams {
  std::vector<BondParam> bonds;
  std::vector<AngleParam> angles;
  std::vector<ImproperParam> impropers;
  std::vector<TorsionParam> torsions;
  std::vector<NonBondedParam> nonBonded;
  std::vector<int16_t> selection;  // N x N, row by row: variant 1..3 of type i against type j
  bool bondsLoaded = false, anglesLoaded = false, impropersLoaded = false, torsionsLoaded = false;
  bool nonBondedLoaded = false, selectionLoaded = false;
};
extern ForceFieldParams gForceFieldParams;

// The six files. Each reads its file of the parameter folder; on failure it
// shows the file's alert and leaves its table absent. The selection must
// come after the non-bonded table (its count is checked against it).
void LoadBondParams();
void LoadAngleParams();
void LoadImproperParams();
void LoadTorsionParams();
void LoadNonBondedParams();
void LoadNonBondedSelection();

// The same from a given path (tests); true when read.
enum class ParamFile { kBonds, kAngles, kImpropers, kTorsions, kNonBonded, kSelection };
bool ReadParamFile(ParamFile which, const std::string& path);

// Frees the four bonded tables.
void ReleaseBondedParams();
// Frees all six tables.
void ReleaseAllParams();

// The first record with that code, nullptr when none.
const BondParam* FindBondParam(int code);
const AngleParam* FindAngleParam(int code);
const ImproperParam* FindImproperParam(int code);
const TorsionParam* FindTorsionParam(int code);
// Selection entry (i, j) of 0-based types (1..3); 1 when out of range.
int SelectionVariant(int i, int j);
