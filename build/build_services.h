// Installs the model-building services into the model's hook table
// (model/services.h); the shell calls it at start-up, tests when they need
// the model to reach this library.
#pragma once

void InstallBuildServices();
