// Raw amino-acid sequences loaded as layers of backbone-only groups (the
// target of modelling); side chains are rebuilt from the rotamer library.
#pragma once

// Reads the load's text as a raw sequence into the load's layer. Returns 1
// when done, 2 when the text is no sequence (after the alert) or the user
// cancelled, 9999 when memory ran out.
int ReadRawSequence();
// Appends one backbone-only group for the amino-acid letter. Returns 0, or 99
// when the letter is no amino acid.
int BuildBackboneOnlyGroup(int groupIndex, char code, char chain);
// Extends the load's running bounding box with every placed atom of the layer.
void UpdateLayerBoundingBox(int layer);
