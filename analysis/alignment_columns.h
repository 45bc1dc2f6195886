// Alignment columns of the groups (GroupRecord.alignColumn, 0xFFFF for a
// group without one) and the alignment length of the layers, as the group
// insertions and deletions keep them in step.
#pragma once

#include <cstdint>

// Which layers ShiftColumns changes.
constexpr int kAllLayers = 0;
constexpr int kRawSequenceLayers = 1;
constexpr int kStructureLayers = 2;

// Adds n (negative n removes columns) to every amino-acid column at or
// after from that is not 0xFFFF, and n to the alignment length, in every
// layer of the kind.
void ShiftColumns(int n, uint32_t from, int kind);
