// The program's start-up with one piece changed, for tests that run it as a
// child process and read its error stream and exit code. argv[1] picks the
// change; the restart modes take a record file as argv[2].
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/app/startup/start_up.hpp"
#include "main/commands/core_commands.hpp"
#include "main/plugins/process/process_plugin.hpp"
#include "main/plugins/program_plugins.hpp"
#include "platform/fake/window_platform_fake.hpp"

using namespace kavrin;

namespace {

void invoke(App& app, std::string command, nlohmann::json args) {
  BridgeCall call;
  call.command = "plugin:process|" + command;
  call.body = std::move(args);
  Invocation invocation(command, std::move(call), nullptr, Responder::make([](BridgeAnswer) {}),
                        nullptr);
  process_command_handler(app, command, std::move(invocation));
}

int line_count(const std::string& path) {
  std::ifstream file(path);
  int count = 0;
  for (std::string line; std::getline(file, line);) ++count;
  return count;
}

void record(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << "\n";
}

// Records each start with its arguments and each exit hook, and asks for a
// restart in the first generation only (the record file tells them apart).
Plugin restart_probe(std::vector<std::string> arguments, bool late) {
  Plugin plugin;
  plugin.name = "probe";
  plugin.on_event = [arguments, late](App& app, const RunEvent& event) {
    const std::string& path = arguments.at(2);
    if (event.kind == RunEventKind::ready) {
      bool first = line_count(path) == 0;
      std::string line = "start";
      for (size_t i = 1; i < arguments.size(); ++i) line += " " + arguments[i];
      record(path, line);
      if (!first || late) {
        (void)app.post_exit_request(5);
      } else {
        invoke(app, "restart", nlohmann::json::object());
        invoke(app, "restart", nlohmann::json::object());
      }
    } else if (event.kind == RunEventKind::exit) {
      record(path, "exit hook " + std::to_string(event.code));
      // The loop has ended: this restart cannot be posted and relaunches at once.
      if (late && line_count(path) == 2) invoke(app, "restart", nlohmann::json::object());
    }
  };
  return plugin;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  std::string mode = argc > 1 ? argv[1] : "";
  StartupPieces pieces;
  pieces.arguments = arguments;
  pieces.plugins = program_plugins;
  pieces.core_plugins = make_core_plugins;

  if (mode == "reserved-name") {
    pieces.plugins = [] {
      auto plugins = program_plugins();
      plugins.emplace_back("core");
      return plugins;
    };
  } else if (mode == "context-throws") {
    pieces.build_context = [](AssetTable) -> AppContext {
      throw std::runtime_error("the service address does not parse");
    };
  } else if (mode == "thread-refused") {
    // Leave too little address space for an 8 MiB stack.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + 2 * 1024 * 1024;
    setrlimit(RLIMIT_AS, &limit);
  } else if (mode == "insecure-endpoint") {
    pieces.build_context = [](AssetTable assets) {
      BuildSettings settings = compiled_build_settings();
      settings.update_endpoint = "http://updates.kavrin.example/download/latest.json";
      return build_app_context(std::move(assets), settings);
    };
  } else if (mode == "window-fails") {
    auto platform = std::make_unique<platform::FakeWindowPlatform>();
    platform->window_refusal = "no display for window \"main\"";
    pieces.window_platform = std::move(platform);
  } else if (mode == "exit-code") {
    pieces.plugins = [] {
      auto plugins = program_plugins();
      PluginBuilder probe("probe");
      probe.on_event([](App& app, const RunEvent& event) {
        if (event.kind == RunEventKind::ready) invoke(app, "exit", {{"code", 3}});
        if (event.kind == RunEventKind::exit) std::fprintf(stderr, "exit hook %d\n", event.code);
      });
      plugins.push_back(std::move(probe));
      return plugins;
    };
  } else if (mode == "restart" || mode == "late-restart") {
    pieces.plugins = [arguments, late = mode == "late-restart"] {
      auto plugins = program_plugins();
      PluginBuilder probe("probe");
      Plugin hooks = restart_probe(arguments, late);
      probe.on_event(hooks.on_event);
      plugins.push_back(std::move(probe));
      return plugins;
    };
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }
  run_program(std::move(pieces));
}
