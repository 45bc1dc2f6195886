// The hook table of model/services.h with its least-body defaults.
#include "model/services.h"

ModelServices gServices;
