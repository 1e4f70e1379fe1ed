// The event loop's thread as the platform layer checks it: windows, web views
// and menus (GTK's as much as Win32's) belong to the one thread that runs the
// loop. Builds without NDEBUG (debug, sanitizer and test builds) end the
// process with a message at a call from any other thread, where the fault
// happens rather than where it later shows.
#pragma once

namespace kavrin::platform {

// The calling thread becomes the loop's; the main loop does this when it is
// made.
void remember_loop_thread();

// The caller is named through the compilers' built-ins rather than
// std::source_location, which clang 14 lacks with libstdc++ 12.
#ifdef NDEBUG
inline void expect_loop_thread(const char* = nullptr, const char* = nullptr, unsigned = 0) {}
#else
// Aborts, naming the caller, on a thread other than the remembered one.
// Before any loop is made there is nothing to check against.
void expect_loop_thread(const char* function = __builtin_FUNCTION(),
                        const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
#endif

}  // namespace kavrin::platform
