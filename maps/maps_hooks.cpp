// The map subsystem's hook table and its default cancel look.
#include "maps/maps_hooks.h"

#include "toolbox/events.h"

MapsHooks gMapsHooks;

bool MapsCancelKeyPressed() {
  EventRecord event{};
  if (!EventAvail(keyDownMask, &event)) return false;
  const char character = static_cast<char>(event.message & charCodeMask);
  const bool cancel = character == kEscapeChar || (character == '.' && (event.modifiers & cmdKey));
  // Any other key stays in the queue for the program's key handler.
  if (cancel) GetNextEvent(keyDownMask, &event);
  return cancel;
}
