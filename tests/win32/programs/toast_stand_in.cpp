// A WinRT component of the tests' own in place of the three classes a toast
// goes through, which Wine does not have: registered in the test prefix, it
// is activated by combase like the system's. It records what it is given, one
// line per event, into the file that KAVRIN_TOAST_STAND_IN_LOG names; refuses
// the step that KAVRIN_TOAST_STAND_IN_REFUSE names; and refuses activation on
// a thread without a COM apartment, as Windows does.
#include <windows.h>

#include <activation.h>
#include <objbase.h>
#include <winstring.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/winrt_toast_interfaces.hpp"

namespace {

namespace winrt = kavrin::platform::win32::winrt;

// Count of this component's objects still alive: every Object constructor raises it and every
// destructor lowers it, so it returns to its earlier value only once every reference handed out
// has been released.
std::atomic<long> live_objects{0};
// Serialises the open, append and close in record, so that lines from events on different threads
// never interleave within the log file.
std::mutex log_mutex;

// An unset or empty variable, or one of 1024 characters or more (the call then reports the size it
// needs instead), all give an empty result.
std::wstring environment(const wchar_t* name) {
  wchar_t value[1024];
  DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Line feeds, tabs and backslashes escaped, so that one event is one line.
std::wstring escaped(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\\')
      out += L"\\\\";
    else if (c == L'\n')
      out += L"\\n";
    else if (c == L'\t')
      out += L"\\t";
    else
      out += c;
  }
  return out;
}

// Escapes each field, joins the fields with tabs and appends the line as UTF-8. For example,
// {L"refuse", L"Show"} becomes "refuse\tShow\n". Nothing is written while the log variable is
// unset.
void record(std::initializer_list<std::wstring_view> fields) {
  const std::wstring path = environment(L"KAVRIN_TOAST_STAND_IN_LOG");
  if (path.empty()) return;
  std::wstring line;
  for (std::wstring_view field : fields) line += (line.empty() ? L"" : L"\t") + escaped(field);
  line += L'\n';
  // The length is given explicitly, so no terminator is counted and bytes holds exactly the line.
  std::string bytes(WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                        nullptr, 0, nullptr, nullptr),
                    '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(),
                      static_cast<int>(bytes.size()), nullptr, nullptr);
  std::lock_guard lock(log_mutex);
  // The file is opened afresh for each event: OPEN_ALWAYS creates it on the first event,
  // FILE_APPEND_DATA puts each write at its end, and the sharing flags let the test read it
  // meanwhile.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Refuses only the step that the variable names exactly. The refusal is logged before the caller
// returns E_FAIL, so the log shows which step failed.
bool refused(const wchar_t* step) {
  if (environment(L"KAVRIN_TOAST_STAND_IN_REFUSE") != step) return false;
  record({L"refuse", step});
  return true;
}

// The calling thread's apartment, as the log names it.
std::wstring apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  HRESULT hr = CoGetApartmentType(&type, &qualifier);
  if (hr == CO_E_NOTINITIALIZED) return L"none";
  if (FAILED(hr)) return L"unknown";
  // The qualifier is checked before the type so that an implicit MTA is reported apart from an
  // explicitly joined one; any type not tested here is reported as "STA".
  if (qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) return L"implicit MTA";
  if (type == APTTYPE_MTA) return L"MTA";
  if (type == APTTYPE_NA) return L"NA";
  return L"STA";
}

std::wstring text_of(HSTRING text) {
  UINT32 length = 0;
  // An HSTRING need not end where its terminator would be, so the copy takes the reported length
  // rather than reading to a null.
  const wchar_t* raw = WindowsGetStringRawBuffer(text, &length);
  return std::wstring(raw, length);
}

template <class Interface>
const GUID& interface_id() {
  // Interfaces declared with a static id member use it; the rest use the GUID attached to the type
  // with __uuidof.
  if constexpr (requires { Interface::id; }) {
    return Interface::id;
  } else {
    return __uuidof(Interface);
  }
}

// A reference-counted object answering for `Interfaces`; one method overrides
// the IUnknown and IInspectable slots of every one of them.
template <class First, class... Rest>
class Object : public First, public Rest... {
 public:
  Object() { ++live_objects; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { --live_objects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown and IInspectable always answer with First's subobject, so every query for them
    // yields one pointer.
    if (id == __uuidof(IUnknown) || id == __uuidof(IInspectable) || id == interface_id<First>())
      *out = static_cast<First*>(this);
    if constexpr (sizeof...(Rest) > 0)
      (void)((id == interface_id<Rest>() ? (*out = static_cast<Rest*>(this), true) : false) || ...);
    if (!*out) return E_NOINTERFACE;
    // A successful query adds the reference that the caller must release.
    AddRef();
    return S_OK;
  }
  // The count starts at 1, so a newly made object already holds its creator's reference, which is
  // passed to whoever receives it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The last release deletes the object; the virtual destructor lowers live_objects.
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** ids) override {
    *count = 0;
    *ids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    *level = BaseTrust;
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Keeps the loaded XML. ToastFactory reads the text by static_cast, so it accepts only documents
// made by this component.
class XmlDocument final : public Object<winrt::IXmlDocument, winrt::IXmlDocumentIO> {
 public:
  HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) override {
    if (refused(L"LoadXml")) return E_FAIL;
    text = text_of(xml);
    return S_OK;
  }
  std::wstring text;
};

class Toast final : public Object<winrt::IToastNotification> {
 public:
  explicit Toast(std::wstring document) : document(std::move(document)) {}
  // Logs the milliseconds between Show and the final release; a toast that was never shown logs
  // nothing.
  ~Toast() override {
    // How long the toast was held after it was shown.
    if (shown) {
      auto held = std::chrono::steady_clock::now() - *shown;
      record(
          {L"released",
           std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(held).count())});
    }
  }
  std::wstring document;
  std::optional<std::chrono::steady_clock::time_point> shown;
};

class Notifier final : public Object<winrt::IToastNotifier> {
 public:
  explicit Notifier(std::wstring identity) : identity_(std::move(identity)) {}
  HRESULT STDMETHODCALLTYPE Show(winrt::IToastNotification* notification) override {
    if (!notification) return E_POINTER;
    if (refused(L"Show")) return E_FAIL;
    // Assumes the notification came from this component's ToastFactory.
    auto* toast = static_cast<Toast*>(notification);
    record({L"show", identity_, apartment(), toast->document});
    toast->shown = std::chrono::steady_clock::now();
    return S_OK;
  }

 private:
  std::wstring identity_;
};

class XmlDocumentFactory final : public Object<IActivationFactory> {
 public:
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = static_cast<winrt::IXmlDocument*>(new XmlDocument);
    return S_OK;
  }
};

class ToastFactory final : public Object<IActivationFactory, winrt::IToastNotificationFactory> {
 public:
  // Toasts can be made only from a document, through CreateToastNotification.
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateToastNotification(winrt::IXmlDocument* content,
                                                    winrt::IToastNotification** value) override {
    *value = nullptr;
    if (!content) return E_POINTER;
    if (refused(L"CreateToastNotification")) return E_FAIL;
    *value = new Toast(static_cast<XmlDocument*>(content)->text);
    return S_OK;
  }
};

class ToastManager final
    : public Object<IActivationFactory, winrt::IToastNotificationManagerStatics> {
 public:
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateToastNotifier(winrt::IToastNotifier** result) override {
    *result = nullptr;
    return E_NOTIMPL;  // a desktop program has no identity of its own to take
  }
  HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                      winrt::IToastNotifier** result) override {
    *result = nullptr;
    if (refused(L"CreateToastNotifierWithId")) return E_FAIL;
    *result = new Notifier(text_of(application_id));
    return S_OK;
  }
};

}  // namespace

// Logs every activation request, including ones that will be refused, then refuses a thread
// without an apartment. Each of the three known class names gets a new factory holding one
// reference; any other name gets CLASS_E_CLASSNOTAVAILABLE.
extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetActivationFactory(HSTRING class_id, IActivationFactory** factory) {
  *factory = nullptr;
  const std::wstring name = text_of(class_id);
  const std::wstring thread_apartment = apartment();
  record({L"activate", name, thread_apartment});
  if (thread_apartment == L"none") return CO_E_NOTINITIALIZED;
  if (name == winrt::xml_document_class) *factory = new XmlDocumentFactory;
  if (name == winrt::toast_notification_class)
    *factory = static_cast<IActivationFactory*>(new ToastFactory);
  if (name == winrt::toast_notification_manager_class)
    *factory = static_cast<IActivationFactory*>(new ToastManager);
  return *factory ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

// The component's objects still alive: the tests' check that every reference
// is given back.
extern "C" __declspec(dllexport) long stand_in_live_objects() { return live_objects.load(); }
