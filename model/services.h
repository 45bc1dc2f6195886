// Services of the other subsystems (preferences, analysis, building, maps)
// that the model calls. The model library links nothing above itself, so it
// reaches them through this table of hooks: each member carries the
// service's own name, starts with a body that does the least the model
// needs, and is replaced by the subsystem's real function when that
// subsystem's Install...Services() runs (the shell calls every installer at
// start-up; tests call the ones they need).
#pragma once

struct ModelServices {
  // Members are added here as the model comes to call them, e.g.
  //   void (*ComputeBoundingBox)(int layer);
  int unused = 0;
};

extern ModelServices gServices;
