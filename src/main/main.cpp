/*
 * Entry point: limits library search first, then hands run_program the two plug-in maker functions
 * (not yet called), the platform's window layer and the process arguments.
 */
#include "main/app/startup/start_up.hpp"
#include "main/commands/core_commands.hpp"
#include "main/plugins/program_plugins.hpp"
#include "platform/process.hpp"
#include "platform/process_arguments.hpp"
#include "platform/window_platform.hpp"

int main() {
  kavrin::platform::limit_library_search();
  kavrin::StartupPieces pieces;
  pieces.plugins = kavrin::program_plugins;
  pieces.core_plugins = kavrin::make_core_plugins;
  pieces.window_platform = kavrin::platform::make_window_platform();
  pieces.arguments = kavrin::platform::process_arguments();
  kavrin::run_program(std::move(pieces));
}
