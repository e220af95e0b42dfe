#pragma once
#include <string>
#include <vector>

// vessorin-tool: inspect, convert and verify project files. Returns the exit code.
int RunTool(const std::vector<std::string>& args);

#include <functional>
// Commands register themselves from their own files:
//   static const bool registered = RegisterToolCommand("info", "...", RunInfo);
bool RegisterToolCommand(const std::string& name, const char* summary,
                         std::function<int(const std::vector<std::string>&)> run);
