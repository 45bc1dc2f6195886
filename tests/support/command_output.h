// What a command run by the shell prints on its standard output; empty when
// it cannot be started or does not exit with status 0, which the caller's
// checks of the output then catch.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output.clear();
  return output;
}
