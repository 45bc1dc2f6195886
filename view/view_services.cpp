// The 3D view's entries in the model's hook table.
#include "view/view_services.h"

#include "model/services.h"
#include "view/comparison_colors.h"
#include "view/display_window.h"
#include "view/hbond_display.h"
#include "view/mouse_drags.h"
#include "view/ribbon_builder.h"
#include "view/ribbon_profiles.h"
#include "view/surface_colors.h"
#include "view/surface_display.h"
#include "view/view_hooks.h"

void InstallViewServices() {
  gServices.RotateDrag = RotateDrag;
  gServices.ReadDisplayWindowGeometry = ReadDisplayWindowGeometry;
  gServices.InitRibbonProfiles = InitRibbonProfiles;
  gViewHooks.BuildFlatRibbon = BuildFlatRibbon;
  gViewHooks.BuildSolidRibbon = BuildSolidRibbon;
  gViewHooks.EmitHBonds = EmitHBonds;
  gViewHooks.EmitDotSurface = [](int layer) { return EmitDotSurface(layer); };
  gViewHooks.DrawAccessibleDots = DrawAccessibleDots;
  gViewHooks.DrawVdwDots = DrawVdwDots;
  gViewHooks.DrawLayerSurface = DrawLayerSurface;
}
