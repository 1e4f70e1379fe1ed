// The real program, built for end-to-end tests: the same start-up, plug-ins and
// window, with the service address and the application identifier taken from
// KAVRIN_TEST_SERVICE_URL and KAVRIN_TEST_IDENTIFIER so that a test can point
// it at a page on loopback and keep its runs apart. Only this test build reads
// them; the shipped program's values are compiled in. It also carries the
// probe plug-in (probe_plugin.hpp), granted to its own pages, through which
// soak runs see what the application holds.
#include <cstdlib>
#include <string>

#include "main/app/startup/start_up.hpp"
#include "main/commands/core_commands.hpp"
#include "main/plugins/program_plugins.hpp"
#include "probes/probe_plugin.hpp"
#include "support/local_grant.hpp"

namespace {

std::string from_environment(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

int main(int argc, char** argv) {
  // The build settings hold views: these texts live until the process ends.
  static const kavrin::BuildSettings compiled = kavrin::compiled_build_settings();
  static const std::string service =
      from_environment("KAVRIN_TEST_SERVICE_URL", compiled.service_url);
  static const std::string identifier =
      from_environment("KAVRIN_TEST_IDENTIFIER", compiled.identifier);

  kavrin::StartupPieces pieces;
  pieces.plugins = [] {
    auto plugins = kavrin::program_plugins();
    plugins.push_back(kavrin::testing::probe_plugin());
    return plugins;
  };
  pieces.core_plugins = kavrin::make_core_plugins;
  pieces.window_platform = kavrin::platform::make_window_platform();
  pieces.arguments.assign(argv, argv + argc);
  pieces.build_context = [](kavrin::AssetTable assets) {
    kavrin::BuildSettings settings = compiled;
    settings.service_url = service;
    settings.identifier = identifier;
    kavrin::AppContext context = kavrin::build_app_context(std::move(assets), settings);
    for (std::string_view command : kavrin::testing::probe_commands)
      kavrin::testing::grant_to_local_main(context, std::string(command));
    return context;
  };
  kavrin::run_program(std::move(pieces));
}
