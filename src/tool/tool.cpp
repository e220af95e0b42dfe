#include "tool/tool.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {
struct Command {
  const char* summary;
  std::function<int(const std::vector<std::string>&)> run;
};

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: vessorin-tool COMMAND [ARGS]\n");
  for (const auto& [name, c] : Commands()) std::fprintf(out, "  %-14s %s\n", name.c_str(), c.summary);
}
}  // namespace

bool RegisterToolCommand(const std::string& name, const char* summary,
                         std::function<int(const std::vector<std::string>&)> run) {
  Commands()[name] = Command{summary, std::move(run)};
  return true;
}

int RunTool(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  auto it = Commands().find(args[0]);
  if (it == Commands().end()) {
    std::fprintf(stderr, "vessorin-tool: unknown command: %s\n", args[0].c_str());
    PrintUsage(stderr);
    return 2;
  }
  return it->second.run(std::vector<std::string>(args.begin() + 1, args.end()));
}
