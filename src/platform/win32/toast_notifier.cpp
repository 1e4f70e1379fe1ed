// Toasts through WinRT: the document loaded into a Windows XML document, a
// toast made from it, and a notifier for the application identity that shows
// it. The activation factories are kept for the life of the process. The
// WinRT functions are looked up in combase at run time, so that a system
// without WinRT only loses its toasts.
#include <windows.h>

#include <activation.h>
#include <objbase.h>
#include <roapi.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/notifier.hpp"
#include "platform/win32/com_scope.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/win32/winrt_toast_interfaces.hpp"

namespace kavrin::platform {
namespace {

using win32::Com;
using win32::com_error;
namespace winrt = win32::winrt;

struct Combase {
  decltype(&RoGetActivationFactory) get_activation_factory = nullptr;
  decltype(&WindowsCreateString) create_string = nullptr;
  decltype(&WindowsDeleteString) delete_string = nullptr;
  decltype(&CoIncrementMTAUsage) increment_mta_usage = nullptr;

  bool usable() const {
    return get_activation_factory && create_string && delete_string && increment_mta_usage;
  }
};

template <class Function>
void look_up(HMODULE module, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Combase& combase() {
  static const Combase functions = [] {
    Combase found;
    // Loaded for good: the cached factories live in it.
    if (HMODULE module = win32::system_library(L"combase.dll")) {
      look_up(module, "RoGetActivationFactory", found.get_activation_factory);
      look_up(module, "WindowsCreateString", found.create_string);
      look_up(module, "WindowsDeleteString", found.delete_string);
      look_up(module, "CoIncrementMTAUsage", found.increment_mta_usage);
    }
    return found;
  }();
  return functions;
}

class HString {
 public:
  explicit HString(std::wstring_view text) {
    result_ = combase().create_string(text.data(), static_cast<UINT32>(text.size()), &value_);
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() {
    if (value_) combase().delete_string(value_);
  }
  HRESULT result() const { return result_; }
  HSTRING get() const { return value_; }

 private:
  HSTRING value_ = nullptr;
  HRESULT result_ = E_FAIL;
};

// A thread without a COM apartment is refused; it joins the process's
// multi-threaded apartment, which then stays for the life of the process, as
// the factories do.
HRESULT activation_factory(const wchar_t* class_name, const GUID& id, void** factory) {
  HString name(class_name);
  if (FAILED(name.result())) return name.result();
  HRESULT hr = combase().get_activation_factory(name.get(), id, factory);
  if (hr == CO_E_NOTINITIALIZED) {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    if (SUCCEEDED(combase().increment_mta_usage(&cookie)))
      hr = combase().get_activation_factory(name.get(), id, factory);
  }
  return hr;
}

// One runtime class's activation factory, activated on first use and kept
// for the life of the process.
template <class Interface>
class CachedFactory {
 public:
  constexpr CachedFactory(const wchar_t* class_name, const GUID& id)
      : class_name_(class_name), id_(id) {}

  // A borrowed pointer, never released by the caller.
  Interface* get(HRESULT& hr) {
    if (Interface* cached = cached_.load(std::memory_order_acquire)) return cached;
    Interface* fresh = nullptr;
    hr = activation_factory(class_name_, id_, reinterpret_cast<void**>(&fresh));
    if (FAILED(hr) || !fresh) {
      if (SUCCEEDED(hr)) hr = E_POINTER;
      return nullptr;
    }
    Interface* expected = nullptr;
    if (cached_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
      return fresh;
    // Another toast stored its factory first; ours goes.
    fresh->Release();
    return expected;
  }

 private:
  const wchar_t* class_name_;
  const GUID& id_;
  std::atomic<Interface*> cached_{nullptr};
};

CachedFactory<IActivationFactory> xml_documents(winrt::xml_document_class,
                                                __uuidof(IActivationFactory));
CachedFactory<winrt::IToastNotificationFactory> toasts(winrt::toast_notification_class,
                                                       winrt::IToastNotificationFactory::id);
CachedFactory<winrt::IToastNotificationManagerStatics> toast_managers(
    winrt::toast_notification_manager_class, winrt::IToastNotificationManagerStatics::id);

class WinRtToastNotifier final : public ToastNotifier {
 public:
  Result<void> show(std::string_view app_id, std::string_view document) override {
    if (!combase().usable()) return fail("this system has no WinRT toasts");
    HRESULT hr = S_OK;
    Com<winrt::IXmlDocument> xml;
    if (auto error = load_document(document, xml)) return std::move(*error);

    winrt::IToastNotificationFactory* toast_factory = toasts.get(hr);
    if (!toast_factory) return com_error("the toast class is not available", hr);
    Com<winrt::IToastNotification> toast;
    hr = toast_factory->CreateToastNotification(xml.get(), toast.out());
    if (FAILED(hr) || !toast.get()) return com_error("the toast was refused", hr);

    winrt::IToastNotificationManagerStatics* manager = toast_managers.get(hr);
    if (!manager) return com_error("the toast notification manager is not available", hr);
    HString identity(win32::widen(app_id));
    if (FAILED(identity.result())) return com_error("the identity is no string", identity.result());
    Com<winrt::IToastNotifier> notifier;
    hr = manager->CreateToastNotifierWithId(identity.get(), notifier.out());
    if (FAILED(hr) || !notifier.get())
      return com_error("no notifier for the application identity", hr);

    hr = notifier->Show(toast.get());
    // Show hands the toast on to the system asynchronously: a short pause
    // before the last references to it go.
    Sleep(10);
    if (FAILED(hr)) return com_error("the toast was not shown", hr);
    return {};
  }

 private:
  static std::optional<Error> load_document(std::string_view document,
                                            Com<winrt::IXmlDocument>& xml) {
    HRESULT hr = S_OK;
    IActivationFactory* factory = xml_documents.get(hr);
    if (!factory) return com_error("the XML document class is not available", hr);
    Com<IInspectable> instance;
    hr = factory->ActivateInstance(instance.out());
    if (FAILED(hr) || !instance.get()) return com_error("no XML document", hr);
    Com<winrt::IXmlDocumentIO> loader;
    hr =
        instance->QueryInterface(winrt::IXmlDocumentIO::id, reinterpret_cast<void**>(loader.out()));
    if (FAILED(hr)) return com_error("the XML document cannot load text", hr);
    HString text(win32::widen(document));
    if (FAILED(text.result())) return com_error("the toast document is no string", text.result());
    hr = loader->LoadXml(text.get());
    if (FAILED(hr)) return com_error("the toast document does not load", hr);
    hr = instance->QueryInterface(winrt::IXmlDocument::id, reinterpret_cast<void**>(xml.out()));
    if (FAILED(hr)) return com_error("the XML document is no document", hr);
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<ToastNotifier> make_toast_notifier() {
  // Stateless: everything shared between toasts is the cached factories.
  return std::make_shared<WinRtToastNotifier>();
}

unsigned os_major_version() {
  // RtlGetVersion tells the true version, which GetVersionEx hides from
  // programs without a compatibility manifest entry.
  using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
  static auto* const get_version =
      win32::system_function<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!get_version || get_version(&version) != 0) return 10;
  return version.dwMajorVersion;
}

}  // namespace kavrin::platform
