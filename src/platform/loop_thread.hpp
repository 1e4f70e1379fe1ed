// The event loop's thread as the platform layer checks it: windows, web views
// and menus (GTK's as much as Win32's) belong to the one thread that runs the
// loop. Builds without NDEBUG (debug, sanitizer and test builds) end the
// process with a message at a call from any other thread, where the fault
// happens rather than where it later shows.
#pragma once

#include <source_location>

namespace kavrin::platform {

// The calling thread becomes the loop's; the main loop does this when it is
// made.
void remember_loop_thread();

#ifdef NDEBUG
inline void expect_loop_thread(std::source_location = std::source_location::current()) {}
#else
// Aborts, naming the caller, on a thread other than the remembered one.
// Before any loop is made there is nothing to check against.
void expect_loop_thread(std::source_location where = std::source_location::current());
#endif

}  // namespace kavrin::platform
