#include "platform/win32/error_dialog.hpp"

#include <shellapi.h>

#include "platform/win32/com_scope.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform::win32 {
namespace {

// Where an address ends in the text: at white space or the end.
std::size_t address_end(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' && text[end] != '"' &&
         text[end] != '<' && text[end] != '>')
    ++end;
  return end;
}

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  const auto* address = reinterpret_cast<const wchar_t*>(lparam);
  if (notification == TDN_HYPERLINK_CLICKED && address) open_link(address);
  return S_OK;
}

}  // namespace

bool open_link(const wchar_t* address) {
  // The shell may hand the address to COM handlers, which need the
  // single-threaded apartment it asks its callers for.
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Returns only once the handler has it: the process ends soon after the
  // dialog closes, which would cut a launch still under way.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpFile = address;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

ErrorDialogTexts error_dialog_texts(std::string_view title, std::string_view text) {
  std::string content;
  std::size_t at = 0;
  for (;;) {
    std::size_t start = text.find("https://", at);
    if (start == std::string_view::npos) break;
    std::size_t end = address_end(text, start);
    std::string_view address = text.substr(start, end - start);
    content.append(text.substr(at, start - at));
    content.append("<a href=\"").append(address).append("\">").append(address).append("</a>");
    at = end;
  }
  content.append(text.substr(at));
  return {widen(title), widen(content)};
}

TASKDIALOGCONFIG error_dialog_config(const ErrorDialogTexts& texts, HWND owner) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = texts.title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = texts.content.c_str();
  config.pfCallback = &on_dialog_event;
  return config;
}

bool show_error_dialog(std::string_view title, std::string_view text) {
  // Loaded at run time: only comctl32 6, which the program's manifest asks
  // for, has the task dialog.
  using TaskDialogIndirectFunction = HRESULT WINAPI(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  bool loaded = false;
  HMODULE comctl = system_library(L"comctl32.dll", &loaded);
  auto* task_dialog =
      comctl ? reinterpret_cast<TaskDialogIndirectFunction*>(
                   reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
             : nullptr;
  bool shown = false;
  if (task_dialog) {
    const ErrorDialogTexts texts = error_dialog_texts(title, text);
    const TASKDIALOGCONFIG config = error_dialog_config(texts);
    int button = 0;
    shown = SUCCEEDED(task_dialog(&config, &button, nullptr, nullptr));
  }
  if (loaded) FreeLibrary(comctl);
  return shown;
}

}  // namespace kavrin::platform::win32
