/*
 * Runs the context builder on its own thread and turns the outcome into a result: an error when
 * the thread cannot start, no context when the builder throws, otherwise the built context.
 */
#include "main/app/startup/context_thread.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/reserved_stack_thread.hpp"

namespace kavrin {

Result<std::optional<AppContext>> build_context_on_thread(const ContextBuilder& build,
                                                          AssetTable assets) {
  std::optional<AppContext> result;
  const std::string name(context_thread_name);
  // A failed build is reported here, on the thread, and leaves no context.
  auto started = platform::run_on_reserved_stack(name, context_thread_stack_size, [&] {
    try {
      // On a throw, result stays empty, which is how the caller tells a failed build from a thread
      // that never started.
      result = build(std::move(assets));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "thread '%s' failed: %s\n", name.c_str(), error.what());
    } catch (...) {
      std::fprintf(stderr, "thread '%s' failed\n", name.c_str());
    }
  });
  if (!started) return std::move(started).take_error();
  return result;
}

}  // namespace kavrin
