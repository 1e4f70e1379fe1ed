#include "main/startup/start_up.hpp"
#include "main/window/native_window_factory.hpp"

int main(int argc, char** argv) {
  kavrin::StartupPieces pieces;
  pieces.plugins = kavrin::program_plugins;
  pieces.window_factory = kavrin::make_native_window_factory();
  pieces.arguments.assign(argv, argv + argc);
  kavrin::run_program(std::move(pieces));
}
