// The real program, built for end-to-end tests: the same start-up, plug-ins and
// window, with the service address and the application identifier taken from
// KAVRIN_TEST_SERVICE_URL and KAVRIN_TEST_IDENTIFIER so that a test can point
// it at a page on loopback and keep its runs apart. Only this test build reads
// them; the shipped program's values are compiled in.
#include <cstdlib>
#include <string>

#include "main/startup/start_up.hpp"
#include "main/window/native_window_factory.hpp"

namespace {

std::string from_environment(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

int main(int argc, char** argv) {
  // The build settings hold views: these texts live until the process ends.
  static const kavrin::BuildSettings compiled = kavrin::compiled_build_settings();
  static const std::string service = from_environment("KAVRIN_TEST_SERVICE_URL", compiled.service_url);
  static const std::string identifier = from_environment("KAVRIN_TEST_IDENTIFIER", compiled.identifier);

  kavrin::StartupPieces pieces;
  pieces.plugins = kavrin::program_plugins;
  pieces.window_factory = kavrin::make_native_window_factory();
  pieces.arguments.assign(argv, argv + argc);
  pieces.build_context = [](kavrin::AssetTable assets) {
    kavrin::BuildSettings settings = compiled;
    settings.service_url = service;
    settings.identifier = identifier;
    return kavrin::build_app_context(std::move(assets), settings);
  };
  kavrin::run_program(std::move(pieces));
}
