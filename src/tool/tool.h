#pragma once
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// vessorin-tool: inspect, convert and verify project files. Returns the exit code: 0, 1
// when the work failed, 2 when the command line was refused.
int RunTool(const std::vector<std::string>& args);

// A command declares its arguments on its own subcommand and returns what runs once they
// have been parsed. Commands register themselves from their own files:
//   static const bool registered = RegisterToolCommand("info", "...", SetUpInfo);
using ToolCommandSetup = std::function<std::function<int()>(CLI::App&)>;
bool RegisterToolCommand(const std::string& name, const char* summary, ToolCommandSetup setup);
