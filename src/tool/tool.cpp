/*
 * Keeps a registry of named commands, filled by RegisterToolCommand, which RunTool turns into a
 * CLI11 app with one subcommand per command plus help. Each setup declares its options on its own
 * subcommand and returns the action to run. After parsing, the action of the single subcommand
 * given is run. Registration must happen before RunTool.
 */
#include "tool/tool.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>

namespace {
struct Command {
  const char* summary;
  ToolCommandSetup setup;
};

// A function-local static, so the map exists before registrations made from other files' static
// initializers.
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace

bool RegisterToolCommand(const std::string& name, const char* summary, ToolCommandSetup setup) {
  // A name registered twice keeps the last setup.
  Commands()[name] = Command{summary, std::move(setup)};
  return true;
}

int RunTool(const std::vector<std::string>& args) {
  CLI::App app{"Inspects, converts and verifies project files.", "vessorin-tool"};
  // At most one command; none at all is refused below, after an unknown word has been
  // reported as such.
  app.require_subcommand(0, 1);
  // An option given twice keeps its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
  std::vector<std::string> names;
  for (const auto& [name, c] : Commands()) {
    CLI::App* sub = app.add_subcommand(name, c.summary);
    actions.emplace_back(sub, c.setup(*sub));
    names.push_back(name);
  }
  CLI::App* help = app.add_subcommand("help", "list the commands, or show the arguments of one");
  std::string topic;
  help->add_option("COMMAND", topic, "a command")->check(CLI::IsMember(names));
  try {
    // CLI11's vector overload takes the arguments in reverse order.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    // Help requests exit with 0; any other parse error is mapped to 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (help->parsed()) {
    std::cout << (topic.empty() ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
                                : app.get_subcommand(topic)->help(app.get_name()));
    std::cout.flush();
    return 0;
  }
  for (const auto& [sub, run] : actions)
    if (sub->parsed()) return run();
  app.exit(CLI::RequiredError("A command"));
  return 2;
}
