// Edit > Undo and Redo: one level, acting on the operation named by
// gUndoKind (undo) or gRedoKind (redo) with the data it recorded
// (model/undo_records.h). Undo makes the operation the one to redo, Redo the
// one to undo again; a kind outside 1..13 only passes on. A Move Selection
// drag on a layer held still since is not replayed and stays on offer
// (kUndoLayerHeldAlert).
#pragma once

void UndoLastOperation();
void RedoLastOperation();
