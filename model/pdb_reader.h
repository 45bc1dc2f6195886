// Loading structure files into layers: a PDB entry, a layer or project file
// with the program's own records, one model of a multi-model file, or a raw
// sequence. The load front end calls LoadLayerFile once per layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "model/pdb_columns.h"

struct LayerRecord;

// Models read from the current file; the front end clears it before the
// first layer of a file. Load notes are shown for the first model only.
extern int32_t gModelsLoaded;
// The file carries the program's own header line.
extern uint8_t gLoadedOwnFile;
// Some groups of the last load had incomplete side chains to rebuild.
extern uint8_t gHasRebuiltGroups;

// Results of LoadLayerFile.
constexpr int kLoadDone = 0;
constexpr int kLoadFailed = 1;

// Reads one layer into slot `layer` (the caller has made it gLastLayer) from
// the file at `path`, starting at *resumeOffset. On return *resumeOffset is
// 0, or the offset of the next layer or model of the file, for which the
// caller calls again with a new slot. `log` is the open loading log or null;
// `fileSize` scales the progress box; with disposeProgress set the progress
// box is closed at the end; `layerOrdinal` counts the layers read from one
// file from 1 (0 ignores a placement block). Returns kLoadDone, or
// kLoadFailed after its own alert (file missing or damaged, no usable group,
// out of memory, cancelled).
int LoadLayerFile(int layer, std::FILE* log, const std::string& path, long fileSize,
                  long* resumeOffset, int disposeProgress, int layerOrdinal);

// The same on a text already in memory (the fuzz target and tests); `name`
// stands for the file name in alerts and the layer name.
int LoadLayerText(int layer, std::FILE* log, std::string_view text, const std::string& name,
                  long* resumeOffset, int disposeProgress, int layerOrdinal);

// Reads every layer of a layer or project file's text, in order, into the
// free slot after the last layer and hands each to visit (its place in the
// file from 0, and the layer as the program reads it) before the next takes
// the slot, as a debug check compares them with the layers they were saved
// from. The session is left as it was: the layer table and gLastLayer, the
// view, the current map's cell, the toolbar tool, the loader's state and
// the settings; the load's notes and questions are held (AlertHold), never
// shown or logged. Solvent is read whatever the loading settings say. -1
// when the layer table has no free slot; else the number of layers read.
int ReadLayersAside(std::string_view text, const std::function<void(int ordinal, const LayerRecord& read)>& visit);

// Models of a multi-model file that hold nothing to load are left out
// without a word each; when the file's last layer is read, one note says how
// many and which. A caller that stops reading a file before its end (no room
// for another layer) calls this for that note.
void ReportSkippedModels();
// A caller that stops reading a file because the layer table is full:
// the alert "Sorry, no room for another layer", naming the models (or the
// layers of a project file) from resumeOffset on that were not loaded and
// how many the file holds, then the note of ReportSkippedModels; the file
// is closed. layersLoaded: the layers already loaded from this file.
void ReportNoRoomForLayers(long resumeOffset, int layersLoaded);

// The last steps of every structure load: the layer is shown and movable,
// takes its row in the Align window, is marked for hydrogen and topology
// rebuilding (with extraFlags) and has its disulfides paired.
void FinishLoadedLayer(int layer, uint32_t extraFlags);

// The layer name of a structure file: the file-name part of the path, a
// trailing ".gz" cut, then a three-letter extension cut; at most 31
// characters.
std::string LayerNameOfPath(const std::string& path);

// Loads every layer of a structure file into new slots after gLastLayer, as
// the load front end does without its windows: names and paths the layers,
// reads a MOL/SD file (by its extension .mol, .sdf or .sd) with the MOL
// reader and anything else with LoadLayerFile, one call per layer or model.
// A refused layer is reset and given back. Returns the number of layers
// loaded; stops at the 32nd slot with the alert "Sorry, no room for another
// layer".
int LoadStructureFile(const std::string& path, std::FILE* log);

// Results of ParsePdbRecords.
constexpr int kParseLayerComplete = 1;
constexpr int kParseCancelled = 2;
constexpr int kParseOutOfMemory = 9999;

// The record loop over the current load's text (see LoadLayerFile).
int ParsePdbRecords(int earlyProgress);

// Reads the next atom line of the current load into `atom`, passing over
// "//" comments and the per-atom records ANISOU, SIGATM and SIGUIJ; other
// lines leave `atom` as it was. Returns 1 at the end of the file, else 0.
int ParseAtomLine(ParsedAtom& atom);
