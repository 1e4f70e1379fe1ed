// The access list of the private files and folders: where the temporary
// folder is shared, what a parent lets others do must not reach an installer
// that is written there and started from there.
#pragma once

#include <windows.h>

#include <memory>

#include "base/result.hpp"

namespace kavrin::platform::win32 {

struct LocalFreed {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreed>;

enum class PrivateObject { file, folder };

// A descriptor whose access list is protected (nothing inherited from the
// parent) and holds two entries, full access for this process's user and for
// SYSTEM; a folder's entries pass on to what is created inside it. The error
// is the system's text.
Result<SecurityDescriptor> private_security_descriptor(PrivateObject object);

}  // namespace kavrin::platform::win32
