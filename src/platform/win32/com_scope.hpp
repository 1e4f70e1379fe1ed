// COM for the Win32 backend: interface pointers released on scope exit, COM
// set up on the calling thread for the length of one call, and HRESULTs as
// failure texts.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>

#include "base/result.hpp"

namespace kavrin::platform::win32 {

template <class Interface>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (pointer_) pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// A thread that already has an apartment keeps it; the components used here
// work in either. `model`: the multithreaded apartment unless a caller's API
// asks for a single-threaded one (the shell's).
class ComScope {
 public:
  explicit ComScope(DWORD model = COINIT_MULTITHREADED) : result_(CoInitializeEx(nullptr, model)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// "what (HRESULT 0x88982F50)".
inline Error com_error(const char* what, HRESULT code) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
  return fail(std::string(what) + " (HRESULT " + number + ")");
}

}  // namespace kavrin::platform::win32
