#include "main/app/startup/start_up.hpp"

#include <cstdio>
#include <string_view>

#include "main/app/bridge/invoke_key.hpp"
#include "main/app/bridge/page_scripts.hpp"
#include "platform/process.hpp"

namespace kavrin {
namespace {

[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  platform::exit_process(101);
}

}  // namespace

void run_program(StartupPieces pieces) {
  // Each diagnostic line goes out as it is written, also where the C
  // run-time would buffer a redirected error stream (Windows): a process that
  // is killed must not take its last lines with it.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::string key = make_invoke_key();
  std::string script = fill_bridge_init_script(current_platform(), key);
  AppBuilder builder(std::move(key), std::move(script));
  builder.launch_arguments(std::move(pieces.arguments))
      .window_platform(std::move(pieces.window_platform));
  builder.core_plugins(std::move(pieces.core_plugins));
  // The one place the process ends: every other end asks the application.
  builder.process_end(platform::exit_process);

  if (pieces.plugins) {
    for (PluginBuilder& plugin : pieces.plugins()) {
      auto built = build_plugin(std::move(plugin));
      if (!built) fatal("valid plugin: " + built.error());
      builder.add_plugin(std::move(built).value());
    }
  }

  auto context = build_context_on_thread(pieces.build_context, AssetTable());
  if (!context) fatal("unable to create thread with 8MiB stack: " + context.error());
  if (!*context) fatal("the generated context failed during creation");

  auto app = build_app(std::move(builder), std::move(**context));
  if (!app) fatal("не удалось запустить Kavrin: " + app.error());

  int code = run_event_loop(*app);
  platform::exit_process(code);
}

}  // namespace kavrin
