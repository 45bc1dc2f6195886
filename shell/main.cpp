// Talmira's entry point: the whole program runs in TalmiraMain; the Toolbox
// layer is stopped on the way out.
#include "shell/startup.h"
#include "toolbox/kit.h"

int main(int argc, char** argv) {
  const int status = TalmiraMain(argc, argv);
  if (LatitudeStarted() && status == 0) ExitToShell();
  if (LatitudeStarted()) StopLatitude();
  return status;
}
