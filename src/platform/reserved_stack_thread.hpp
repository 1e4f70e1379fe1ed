// A thread with a large stack reservation, started and waited for at once:
// for work whose call depth the default stack cannot hold.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/result.hpp"

namespace kavrin::platform {

// Runs `work` on a new thread named `name` whose stack reserves
// `stack_reservation` bytes (committed only as the stack grows: CreateThread
// with STACK_SIZE_PARAM_IS_A_RESERVATION on Windows) and waits until it ends.
// An error: the system refused the thread (its error text). An exception that
// leaves `work` is thrown again on the calling thread.
Result<void> run_on_reserved_stack(std::string_view name, std::size_t stack_reservation,
                                   const std::function<void()>& work);

}  // namespace kavrin::platform
