// The 3D view's entries in the model's hook table.
#include "view/view_services.h"

#include "model/services.h"
#include "view/mouse_drags.h"
#include "view/ribbon_profiles.h"

void InstallViewServices() {
  gServices.RotateDrag = RotateDrag;
  gServices.InitRibbonProfiles = InitRibbonProfiles;
}
