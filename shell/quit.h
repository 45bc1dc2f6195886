// Closing layers and quitting without losing work: every path that throws
// layers away (Close, Close All Layers, the toolbar's close box, Quit, the
// quit event) asks first when a layer has changes that are not saved, and
// every quit (the menu, the quit event, a failed start-up) leaves hardware
// stereo and ends through the same shutdown.
#pragma once

// True when the user agrees to lose the unsaved changes of the layer (or
// there are none).
bool ConfirmDiscardLayer(int layer);
// The same for every layer; quitting names the question after the quit.
bool ConfirmDiscardAllLayers(bool quitting);

// When stereo is on in modes 1 to 3, leaves it.
void LeaveStereoForQuit();

// Closes every layer, closes the toolbar window and sets the quit flag.
void QuitApplication();
// The quit of File > Quit and of the quit event: asks about unsaved
// changes (false when the user keeps the program running), leaves stereo,
// then QuitApplication.
bool RequestQuit();
