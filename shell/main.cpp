// Talmira's entry point. Until the event loop and windows are built, the
// program is a small command-line front: it reports what it was given.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Talmira: the windowed program is not built yet.\n");
  for (int i = 1; i < argc; ++i) std::printf("  %s\n", argv[i]);
  return 0;
}
