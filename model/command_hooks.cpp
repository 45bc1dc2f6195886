// The command hooks start empty; each subsystem installs its services.
#include "model/command_hooks.h"

CommandHooks gCommandHooks;
