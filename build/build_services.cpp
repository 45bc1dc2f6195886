// The model-building library's entries in the model's hook table.
#include "build/build_services.h"

#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/services.h"

void InstallBuildServices() {
  gServices.FreeTorsionBuffers = FreeTorsionBuffers;
  gServices.InitForceField = InitForceField;
  gServices.FreeForceField = FreeForceField;
  gServices.AddBuiltAtomHydrogens = AddBuiltAtomHydrogens;
}
