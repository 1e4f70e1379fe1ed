// COM for the Win32 backend: interface pointers released on scope exit, the
// IUnknown of our own objects, COM set up on the calling thread for the length
// of one call, and HRESULTs as failure texts.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace kavrin::platform::win32 {

template <class Interface>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }
  Com(Com&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  // Takes a reference of its own to `pointer`.
  static Com share(Interface* pointer) {
    Com com;
    if ((com.pointer_ = pointer)) pointer->AddRef();
    return com;
  }
  // The interface `iid` of `object`, or empty when it has none.
  template <class Other>
  static Com query(Other* object, const IID& iid) {
    Com com;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(com.out()));
    return com;
  }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Releases what it holds, then gives the slot for an out parameter.
  Interface** out() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (Interface* pointer = std::exchange(pointer_, nullptr)) pointer->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

// IUnknown for an object of ours that implements one interface, `iid`: made
// with one reference, freed with its last. The count is atomic, since whoever
// holds the object may release it from a thread of its own.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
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
