// The program's resource text (menus, icons, cursors), joined from the
// resources/*.rsrc files at build time. main hands it to the Toolbox layer.
#pragma once

#include <cstddef>

extern const char kEmbeddedResourceText[];
extern const std::size_t kEmbeddedResourceLength;
