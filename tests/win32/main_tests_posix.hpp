// The POSIX calls with which the program's unit tests arrange their environment,
// for their Windows build (main_tests.cmake includes this into each).
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Windows keeps no Unix file modes, so a test that makes a file unreadable by
// its mode skips, as it does for root.
inline unsigned geteuid() { return 0; }
