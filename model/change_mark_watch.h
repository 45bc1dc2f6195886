// A command that may leave a layer as it was (a fit onto where the layer
// already stands, angles set to what they are, a sequence threaded as it
// was) marks the layer changed only when what a save of it writes
// changed, so that closing and quitting ask about changes that exist.
#pragma once

#include <cstdint>
#include <string>

// What a watch compares: the model records and, after them, every value
// beyond them a save of the layer may write; empty for no layer.
std::string LayerSavedText(int layer);

// A watch opened while another watches the same layer (a fit inside a
// search of fits) takes nothing and gives nothing back: the outer one
// judges the whole command, and the search does not compose the layer's
// text for every trial.
class ChangeMarkWatch {
 public:
  // Takes what a save of the layer writes and its mark of changes.
  explicit ChangeMarkWatch(int layer);
  ~ChangeMarkWatch();
  ChangeMarkWatch(const ChangeMarkWatch&) = delete;
  ChangeMarkWatch& operator=(const ChangeMarkWatch&) = delete;
  // Whether what a save writes changed since: the model records and the
  // layer's name, display and colour values and alignment columns.
  bool Changed() const;
  // When nothing changed, gives back the marks the command took (the edit
  // count it raised stays: the tables built from the model are built
  // again all the same). Returns Changed().
  bool GiveBackMarkUnlessChanged() const;

 private:
  int layer_;
  bool counted_ = false;  // counted among the layer's open watches
  bool inner_ = false;
  std::string before_;
  uint8_t unsavedChanges_ = 0;
  uint64_t changeMarks_ = 0;
};
