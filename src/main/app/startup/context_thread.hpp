// The thread that builds the application context: named, with an 8 MiB
// stack reservation, joined at once. The context builder is one very large
// routine, too deep for the main thread's stack on every platform.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "context/app_context.hpp"

namespace kavrin {

inline constexpr std::string_view context_thread_name = "kavrin-generated-context-builder";
inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;  // 0x800000

using ContextBuilder = std::function<AppContext(AssetTable assets)>;

// Runs `build` on the context thread and waits for it. An error: the thread
// could not be started (the system's error text). No context: the build
// failed on the thread, which has written its own report to stderr.
Result<std::optional<AppContext>> build_context_on_thread(const ContextBuilder& build,
                                                          AssetTable assets);

}  // namespace kavrin
