// The program's start-up, from the invoke key to the running event loop, with
// the pieces that differ between the program and the tests that drive its
// failure paths passed in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/app/app.hpp"
#include "main/app/startup/context_thread.hpp"

namespace kavrin {

struct StartupPieces {
  // The plug-ins in registration order.
  std::function<std::vector<PluginBuilder>()> plugins;
  // Runs on the context thread.
  ContextBuilder build_context = [](AssetTable assets) {
    return build_app_context(std::move(assets));
  };
  // The backend that makes the windows; none runs without windows.
  std::unique_ptr<platform::WindowPlatform> window_platform;
  // The program's own command families (make_core_plugins of main/commands).
  CorePluginMaker core_plugins;
  // The command line, program path first.
  std::vector<std::string> arguments;
};

// Starts and runs the program; never returns. Every failure is fatal: its
// message goes to stderr and the process ends with code 101.
[[noreturn]] void run_program(StartupPieces pieces);

}  // namespace kavrin
