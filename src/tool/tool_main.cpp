/*
 * Runs RunTool on the arguments after the program name.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tool/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunTool(args);
}
