// Writing layers as PDB text with the program's own records: layer and
// project files, a merged layer of the selected groups of every layer, and
// the coordinate sections of minimisation job files. A file is never left
// half-written: the new text goes to a temporary file in the same folder,
// which replaces the old file only when everything was written.
#pragma once

#include <string>

struct GroupRecord;

// Writing modes.
constexpr int kWriteLayer = 0;    // layer or project file
constexpr int kWriteCharmm = 1;   // amino acids only, " CD1" of Ile as " CD ", no TER or END
constexpr int kWriteAmber = 2;    // amino acids only, TER between chains, END

// Appends one layer to the file at path (created when missing): with
// allGroups every group, else the selected ones; with merge the selected
// groups of layers layer..gLastLayer as one molecule; in project mode the
// layer ends with its alignment and name records and TALMAE, or END after
// the last layer. Returns 0 when written; 1 after the alert "Cannot create
// file" when the folder refuses a new file, after an alert naming the file
// when it could not be written completely (a full disk), or after an alert
// naming a value that cannot fit in its columns; the file is then exactly
// as it was.
int WriteLayerFile(int layer, const std::string& path, bool allGroups, bool merge, int mode,
                   bool project);
// Writes one layer as a new layer file replacing any file at path (the Save
// command). Same results and alerts. In a debug build a layer saved whole,
// and every layer of a project, is read back and compared with the model
// (model/read_back_check.h).
int SaveLayerFile(int layer, const std::string& path, bool allGroups);
// Writes every layer as one project file replacing any file at path.
int SaveProjectFile(const std::string& path);

// The text WriteLayerFile appends, without touching any file (tests, and
// callers that gather several layers). Every field keeps its columns (fewer
// decimals where a value needs the room); a value that cannot fit at all is
// written as stars and, when `unfit` is given and still empty, its text is
// put there (the save functions then refuse to write and say so).
std::string LayerFileText(int layer, bool allGroups, bool merge, int mode, bool project,
                          std::string* unfit = nullptr);

// The part of what SaveLayerFile writes for the whole layer that says what
// its model is: the CRYST1 line, the atom lines with TER, CONECT, the
// layer's frame and cell records (TALMAT, TALMAU, TALMAW) and the breaks
// and links the loader would not find (TALMAk, TALMAj); not the header,
// views, display flags or colours. Changes nothing in the layer and
// shows no progress: the debug build digests it after every user action
// (build/command_checks.h).
std::string LayerModelText(int layer);

// The model part of what a save of a layer writes (LayerModelText) as a
// command that may leave it as it was begins: the command marks the layer
// changed only when Changed() says so, so that closing and quitting ask
// about changes that exist.
class ModelTextWatch {
 public:
  explicit ModelTextWatch(int layer) : layer_(layer), before_(LayerModelText(layer)) {}
  bool Changed() const { return LayerModelText(layer_) != before_; }

 private:
  int layer_;
  std::string before_;
};

// Columns 23-26 of a group's atom lines, right-justified: its number as it
// was read (one beyond four columns in hybrid-36), or its place in the
// layer (index + 1) when it has none.
std::string ResidueNumberColumns(const GroupRecord& group, int index);

// A PDB serial or residue number in width columns: decimal while it fits,
// then hybrid-36 (upper-case letters first: 100000 is "A0000" in 5
// columns, 10000 "A000" in 4), right-justified; stars when even that is
// too small.
std::string EncodeHybrid36(long value, int width);
