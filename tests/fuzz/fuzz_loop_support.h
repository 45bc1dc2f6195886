// The layer the loop fuzz targets work on: residues 1-12 of 1ubq
// (MQIFVKTLTGKT, every atom as in the entry), loaded once through the program's loader; Reset() puts
// every coordinate and flag back before each input.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"

namespace loopfuzz {

// 94 atoms in 12 residues, one chain without gaps in its numbering. PDB records are read by fixed
// columns (x, y and z take columns 31 to 54, eight characters each), so an edit must keep the
// spacing of a line: one space lost before x shifts every field after it. The literals join into a
// single string, which is why each one carries its own "\n"; without it two records would run
// together into one line.
inline const char kUbiquitin12[] =
    "ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N\n"
    "ATOM      2  CA  MET A   1      26.266  25.413   2.842  1.00 10.38           C\n"
    "ATOM      3  C   MET A   1      26.913  26.639   3.531  1.00  9.62           C\n"
    "ATOM      4  O   MET A   1      27.886  26.463   4.263  1.00  9.62           O\n"
    "ATOM      5  CB  MET A   1      25.112  24.880   3.649  1.00 13.77           C\n"
    "ATOM      6  CG  MET A   1      25.353  24.860   5.134  1.00 16.29           C\n"
    "ATOM      7  SD  MET A   1      23.930  23.959   5.904  1.00 17.17           S\n"
    "ATOM      8  CE  MET A   1      24.447  23.984   7.620  1.00 16.11           C\n"
    "ATOM      9  N   GLN A   2      26.335  27.770   3.258  1.00  9.27           N\n"
    "ATOM     10  CA  GLN A   2      26.850  29.021   3.898  1.00  9.07           C\n"
    "ATOM     11  C   GLN A   2      26.100  29.253   5.202  1.00  8.72           C\n"
    "ATOM     12  O   GLN A   2      24.865  29.024   5.330  1.00  8.22           O\n"
    "ATOM     13  CB  GLN A   2      26.733  30.148   2.905  1.00 14.46           C\n"
    "ATOM     14  CG  GLN A   2      26.882  31.546   3.409  1.00 17.01           C\n"
    "ATOM     15  CD  GLN A   2      26.786  32.562   2.270  1.00 20.10           C\n"
    "ATOM     16  OE1 GLN A   2      27.783  33.160   1.870  1.00 21.89           O\n"
    "ATOM     17  NE2 GLN A   2      25.562  32.733   1.806  1.00 19.49           N\n"
    "ATOM     18  N   ILE A   3      26.849  29.656   6.217  1.00  5.87           N\n"
    "ATOM     19  CA  ILE A   3      26.235  30.058   7.497  1.00  5.07           C\n"
    "ATOM     20  C   ILE A   3      26.882  31.428   7.862  1.00  4.01           C\n"
    "ATOM     21  O   ILE A   3      27.906  31.711   7.264  1.00  4.61           O\n"
    "ATOM     22  CB  ILE A   3      26.344  29.050   8.645  1.00  6.55           C\n"
    "ATOM     23  CG1 ILE A   3      27.810  28.748   8.999  1.00  4.72           C\n"
    "ATOM     24  CG2 ILE A   3      25.491  27.771   8.287  1.00  5.58           C\n"
    "ATOM     25  CD1 ILE A   3      27.967  28.087  10.417  1.00 10.83           C\n"
    "ATOM     26  N   PHE A   4      26.214  32.097   8.771  1.00  4.55           N\n"
    "ATOM     27  CA  PHE A   4      26.772  33.436   9.197  1.00  4.68           C\n"
    "ATOM     28  C   PHE A   4      27.151  33.362  10.650  1.00  5.30           C\n"
    "ATOM     29  O   PHE A   4      26.350  32.778  11.395  1.00  5.58           O\n"
    "ATOM     30  CB  PHE A   4      25.695  34.498   8.946  1.00  4.83           C\n"
    "ATOM     31  CG  PHE A   4      25.288  34.609   7.499  1.00  7.97           C\n"
    "ATOM     32  CD1 PHE A   4      24.147  33.966   7.038  1.00  6.69           C\n"
    "ATOM     33  CD2 PHE A   4      26.136  35.346   6.640  1.00  8.34           C\n"
    "ATOM     34  CE1 PHE A   4      23.812  34.031   5.677  1.00  9.10           C\n"
    "ATOM     35  CE2 PHE A   4      25.810  35.392   5.267  1.00 10.61           C\n"
    "ATOM     36  CZ  PHE A   4      24.620  34.778   4.853  1.00  8.90           C\n"
    "ATOM     37  N   VAL A   5      28.260  33.943  11.096  1.00  4.44           N\n"
    "ATOM     38  CA  VAL A   5      28.605  33.965  12.503  1.00  3.87           C\n"
    "ATOM     39  C   VAL A   5      28.638  35.461  12.900  1.00  4.93           C\n"
    "ATOM     40  O   VAL A   5      29.522  36.103  12.320  1.00  6.84           O\n"
    "ATOM     41  CB  VAL A   5      29.963  33.317  12.814  1.00  2.99           C\n"
    "ATOM     42  CG1 VAL A   5      30.211  33.394  14.304  1.00  5.28           C\n"
    "ATOM     43  CG2 VAL A   5      29.957  31.838  12.352  1.00  9.13           C\n"
    "ATOM     44  N   LYS A   6      27.751  35.867  13.740  1.00  6.04           N\n"
    "ATOM     45  CA  LYS A   6      27.691  37.315  14.143  1.00  6.12           C\n"
    "ATOM     46  C   LYS A   6      28.469  37.475  15.420  1.00  6.57           C\n"
    "ATOM     47  O   LYS A   6      28.213  36.753  16.411  1.00  5.76           O\n"
    "ATOM     48  CB  LYS A   6      26.219  37.684  14.307  1.00  7.45           C\n"
    "ATOM     49  CG  LYS A   6      25.884  39.139  14.615  1.00 11.12           C\n"
    "ATOM     50  CD  LYS A   6      24.348  39.296  14.642  1.00 14.54           C\n"
    "ATOM     51  CE  LYS A   6      23.865  40.723  14.749  1.00 18.84           C\n"
    "ATOM     52  NZ  LYS A   6      22.375  40.720  14.907  1.00 20.55           N\n"
    "ATOM     53  N   THR A   7      29.426  38.430  15.446  1.00  7.41           N\n"
    "ATOM     54  CA  THR A   7      30.225  38.643  16.662  1.00  7.48           C\n"
    "ATOM     55  C   THR A   7      29.664  39.839  17.434  1.00  8.75           C\n"
    "ATOM     56  O   THR A   7      28.850  40.565  16.859  1.00  8.58           O\n"
    "ATOM     57  CB  THR A   7      31.744  38.879  16.299  1.00  9.61           C\n"
    "ATOM     58  OG1 THR A   7      31.737  40.257  15.824  1.00 11.78           O\n"
    "ATOM     59  CG2 THR A   7      32.260  37.969  15.171  1.00  9.17           C\n"
    "ATOM     60  N   LEU A   8      30.132  40.069  18.642  1.00  9.84           N\n"
    "ATOM     61  CA  LEU A   8      29.607  41.180  19.467  1.00 14.15           C\n"
    "ATOM     62  C   LEU A   8      30.075  42.538  18.984  1.00 17.37           C\n"
    "ATOM     63  O   LEU A   8      29.586  43.570  19.483  1.00 17.01           O\n"
    "ATOM     64  CB  LEU A   8      29.919  40.890  20.938  1.00 16.63           C\n"
    "ATOM     65  CG  LEU A   8      29.183  39.722  21.581  1.00 18.88           C\n"
    "ATOM     66  CD1 LEU A   8      29.308  39.750  23.095  1.00 19.31           C\n"
    "ATOM     67  CD2 LEU A   8      27.700  39.721  21.228  1.00 18.59           C\n"
    "ATOM     68  N   THR A   9      30.991  42.571  17.998  1.00 18.33           N\n"
    "ATOM     69  CA  THR A   9      31.422  43.940  17.553  1.00 19.24           C\n"
    "ATOM     70  C   THR A   9      30.755  44.351  16.277  1.00 19.48           C\n"
    "ATOM     71  O   THR A   9      31.207  45.268  15.566  1.00 23.14           O\n"
    "ATOM     72  CB  THR A   9      32.979  43.918  17.445  1.00 18.97           C\n"
    "ATOM     73  OG1 THR A   9      33.174  43.067  16.265  1.00 20.24           O\n"
    "ATOM     74  CG2 THR A   9      33.657  43.319  18.672  1.00 19.70           C\n"
    "ATOM     75  N   GLY A  10      29.721  43.673  15.885  1.00 19.43           N\n"
    "ATOM     76  CA  GLY A  10      28.978  43.960  14.678  1.00 18.74           C\n"
    "ATOM     77  C   GLY A  10      29.604  43.507  13.393  1.00 17.62           C\n"
    "ATOM     78  O   GLY A  10      29.219  43.981  12.301  1.00 19.74           O\n"
    "ATOM     79  N   LYS A  11      30.563  42.623  13.495  1.00 13.56           N\n"
    "ATOM     80  CA  LYS A  11      31.191  42.012  12.331  1.00 11.91           C\n"
    "ATOM     81  C   LYS A  11      30.459  40.666  12.130  1.00 10.18           C\n"
    "ATOM     82  O   LYS A  11      30.253  39.991  13.133  1.00  9.10           O\n"
    "ATOM     83  CB  LYS A  11      32.672  41.717  12.505  1.00 13.43           C\n"
    "ATOM     84  CG  LYS A  11      33.280  41.086  11.227  1.00 16.69           C\n"
    "ATOM     85  CD  LYS A  11      34.762  40.799  11.470  1.00 17.92           C\n"
    "ATOM     86  CE  LYS A  11      35.614  40.847  10.240  1.00 20.81           C\n"
    "ATOM     87  NZ  LYS A  11      35.100  40.073   9.101  1.00 21.93           N\n"
    "ATOM     88  N   THR A  12      30.163  40.338  10.886  1.00  9.63           N\n"
    "ATOM     89  CA  THR A  12      29.542  39.020  10.653  1.00  9.85           C\n"
    "ATOM     90  C   THR A  12      30.494  38.261   9.729  1.00 11.66           C\n"
    "ATOM     91  O   THR A  12      30.849  38.850   8.706  1.00 12.33           O\n"
    "ATOM     92  CB  THR A  12      28.113  39.049  10.015  1.00 10.85           C\n"
    "ATOM     93  OG1 THR A  12      27.280  39.722  10.996  1.00 10.91           O\n"
    "ATOM     94  CG2 THR A  12      27.588  37.635   9.715  1.00  9.63           C\n"
    "END\n";

// Coordinates and flags of every group as loaded.
inline std::vector<std::pair<std::vector<double>, uint32_t>>& Saved() {
  // The snapshot shared by Setup(), which fills it, and Reset() and Unchanged(), which read it.
  // Entry g belongs to group g of layer 0, with the coordinates in first and the flags in second;
  // the order of the groups is the only link between the two. Being a static local of an inline
  // function, it is built on the first call and is one and the same object wherever the header is
  // included.
  static std::vector<std::pair<std::vector<double>, uint32_t>> saved;
  return saved;
}

// Call this once per process, before the first Reset(). The snapshot is appended to and not
// cleared, so a second call would leave 24 entries for 12 groups if the layer again held 12, and
// Reset() would abort. The folder is only recorded as gTempDir here; the targets create it
// beforehand. They also set gBaseDir themselves after this call, because one wants its own folder
// there and the other the shipped data.
inline void Setup(const std::string& folder) {
  // The presenter that does nothing goes in first, so that notes raised while the state is set up
  // and the layer is loaded are already swallowed by it.
  AlertPresenter silent;
  silent.note = [](const std::string&, bool) {};
  SetAlertPresenter(silent);
  if (InitApplicationState(1024, 768) != 1) std::abort();
  gLastLayer = 0;
  gLayer[0].name = "fuzz";
  long resume = 0;
  // Anything but a complete load ends the process at once. Going on would leave the targets
  // working on a layer that is not the one their residue numbers refer to, and their checks would
  // mean nothing.
  if (LoadLayerText(0, nullptr, kUbiquitin12, "fuzz", &resume, 1, 1) != kLoadDone) std::abort();
  gCurrentLayer = 0;
  gTempDir = folder;
  // Taken last, when the loader has finished with the layer. The coordinate vectors are copied, so
  // later changes to the groups do not reach the snapshot.
  for (const auto& g : gLayer[0].groups) Saved().push_back({g->coords, g->flags});
}

// Call this before each input. All inputs of a run work on the same layer, and an applied loop
// candidate may move its atoms; without the reset a result would depend on the inputs before it,
// and a failing input could not be repeated on its own. Only coordinates and flags come from the
// snapshot, so a target that changes other fields of a group must have them added to Saved() and
// restored here.
inline void Reset() {
  auto& saved = Saved();
  // Entries and groups are matched by index, so a group added or removed by an earlier input
  // cannot be undone here. The run stops instead of writing coordinates to the wrong group or past
  // the end of the list.
  if (saved.size() != gLayer[0].groups.size()) std::abort();
  for (size_t g = 0; g < saved.size(); ++g) {
    // Assigning the whole vector brings back its length as well as its values, so this also undoes
    // a change in the number of coordinates.
    gLayer[0].groups[g]->coords = saved[g].first;
    gLayer[0].groups[g]->flags = saved[g].second;
  }
  // Hydrogen bonds are not in the snapshot; they are emptied, so each input starts with none.
  gLayer[0].hbonds.clear();
  gCurrentLayer = 0;
  ClearAlertLog();
}

// Tells whether the coordinates still equal the snapshot, for inputs that must leave the layer
// alone. Flags are not compared, so a change of flags alone still counts as unchanged. The groups
// are indexed by the snapshot's size, which relies on the count that Reset() checked before the
// input ran.
inline bool Unchanged() {
  const auto& saved = Saved();
  for (size_t g = 0; g < saved.size(); ++g)
    if (gLayer[0].groups[g]->coords != saved[g].first) return false;
  return true;
}

}  // namespace loopfuzz
