// MDL MOL and SD files loaded as one layer: every molecule becomes a HET
// group with its atoms, elements and bonds with their orders.
#pragma once

#include <string>
#include <string_view>

// Reads the file at `path` into slot `layer`. Returns 0 when the layer was
// read, 1 on failure (after an alert; the caller frees and resets the slot).
int ReadMolFile(int layer, const std::string& path);
// The same on text in memory; `path` names the layer.
int ReadMolText(int layer, std::string_view text, const std::string& path);
