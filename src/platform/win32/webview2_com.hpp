// The COM objects that the WebView2 backend hands to the run-time: one
// template for every completion and event handler, and the environment's
// options. Written without WRL.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/win32/com_scope.hpp"

namespace kavrin::platform::win32 {

// An HRESULT as an error: "what: the system's message (HRESULT 0x80070005)".
Error hresult_error(const std::string& what, HRESULT code);

// A copy of `text` in CoTaskMemAlloc'd memory, as a COM getter hands out.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);
// What a COM getter handed out, freed.
std::wstring co_task_take(LPWSTR text);

template <class Interface, class Invoke>
class Handler;

// Implements `Interface`, whose one method beyond IUnknown is Invoke, by
// calling a function with Invoke's arguments.
template <class Interface, class... Arguments>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final
    : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Arguments...)> function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_ ? function_(arguments...) : S_OK;
  }

 private:
  std::function<HRESULT(Arguments...)> function_;
};

// A handler object for `Interface` (IID `iid`) over `function`.
template <class Interface, class Function>
Com<Interface> make_handler(const IID& iid, Function function) {
  using Implementation = Handler<Interface, decltype(&Interface::Invoke)>;
  Com<Interface> handler;
  *handler.out() = new Implementation(iid, std::move(function));
  return handler;
}

struct EnvironmentOptionsValues {
  std::wstring additional_browser_arguments;
  std::wstring language;
  std::wstring target_compatible_browser_version;
};

// ICoreWebView2EnvironmentOptions over `values`; every getter hands out a
// CoTaskMemAlloc'd copy, as the interface asks.
Com<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionsValues values);

}  // namespace kavrin::platform::win32
