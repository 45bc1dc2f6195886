// The table of what the 3D view calls outside its library; every member
// starts empty (see view/view_hooks.h for what the view does then).
#include "view/view_hooks.h"

ViewHooks gViewHooks;
