// The stand-in WebView2 run-time: the loader's two functions and COM objects
// of our own behind them. standin_control.h says what it covers and how a
// test drives it.
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standin_control.h"
#include "webview2_stubs.hpp"

namespace {

// ---------------------------------------------------------------- text

std::string narrow(const wchar_t* text) {
  // A null pointer and an empty wide string both come back as an empty narrow string.
  if (!text) return {};
  // With a length of -1 the count includes the terminator, so 1 means empty input and 0 a failed
  // conversion; both return empty.
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  // The string is sized without the terminator; the second conversion writes it into the extra
  // slot std::string keeps at data()[size()].
  std::string out(static_cast<size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

// A string argument as recorded: a null one is "<null>".
std::string argument(const wchar_t* text) { return text ? narrow(text) : "<null>"; }

// An empty input returns early because a zero-length conversion fails instead of yielding zero
// characters.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  // The explicit byte count means the result carries no terminator, so unlike narrow nothing is
  // trimmed.
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// A string handed out as the run-time does: the caller frees it with CoTaskMemFree.
HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  // The copy below includes the terminator, so "abc" takes 4 wide characters, 8 bytes.
  if (!out) return E_POINTER;
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// 24 bytes hold "0x", up to 16 hex digits of a 64-bit value and the terminator.
std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Keeps each record line free of tabs and line breaks, so fields split on tabs and lines split on
// newlines. For example "a<TAB>b" becomes a\tb, byte 0x01 becomes \x01, and bytes at or above 0x80
// pass through, so UTF-8 text survives.
std::string escape(const std::string& field) {
  std::string out;
  for (unsigned char c : field) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

// An ordinal, case-insensitive comparison, so "Content-Type" and "content-type" name the same
// header.
bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring environment_variable(const wchar_t* name) {
  // Asked with no buffer, the call returns the size needed, terminator included; an unset variable
  // gives 0 and an empty result.
  DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return {};
  std::wstring value(length, L'\0');
  // Once the value is copied, the call returns the count without the terminator, so the resize
  // drops the extra slot.
  value.resize(GetEnvironmentVariableW(name, value.data(), length));
  return value;
}

// WebView2's filter patterns: "*" any run of characters, "?" one.
bool wildcard_match(const wchar_t* pattern, const wchar_t* text) {
  if (*pattern == L'\0') return *text == L'\0';
  if (*pattern == L'*')
    return wildcard_match(pattern + 1, text) || (*text && wildcard_match(pattern, text + 1));
  if (*text == L'\0') return false;
  return (*pattern == L'?' || *pattern == *text) && wildcard_match(pattern + 1, text + 1);
}

// ---------------------------------------------------------------- state

struct RequestState {
  // The text the control surface hands out for a request: "unanswered", "deferred", "at-once",
  // "completed" or "abandoned", with the answer's parts as strings.
  std::string state = "unanswered";
  std::string status, reason, headers, body;
};

// Every field is read and written under lock. failures maps a call name, or a name with
// ":completed" for the later half of an asynchronous call, to the HRESULT to return. version feeds
// both version getters, and queues maps a thread id to its message window.
struct State {
  std::mutex lock;
  std::vector<std::string> record;
  FILE* log = nullptr;
  // Set on the first record, so the log variable is read once per process; setting it later has no
  // effect.
  bool log_opened = false;
  std::map<std::string, HRESULT> failures;
  std::string version = "1.0.0.0";
  std::map<unsigned, RequestState> requests;
  unsigned last_request = 0;
  std::map<DWORD, HWND> queues;
};

// The failures asked for from outside, in force from the start.
void read_failures(State& s) {
  // The format is name=hex pairs joined by ';', e.g.
  // "Navigate=80004005;ExecuteScript:completed=80070005". A piece without '=' is skipped, as are
  // empty pieces left by ";;".
  std::wstring text = environment_variable(L"KAVRIN_WEBVIEW2_STANDIN_FAIL");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring pair = text.substr(start, end - start);
    size_t equals = pair.find(L'=');
    if (equals != std::wstring::npos)
      s.failures[narrow(pair.substr(0, equals).c_str())] =
          static_cast<HRESULT>(std::wcstoul(pair.c_str() + equals + 1, nullptr, 16));
    start = end + 1;
  }
}

State& state() {
  // Never destroyed: objects may outlive static destruction.
  static State* instance = [] {
    // A function-local static is initialised once even when several threads reach it first
    // together, so the failures from the environment are read exactly once.
    auto* s = new State;
    read_failures(*s);
    return s;
  }();
  return *instance;
}

// Raised in every Object's constructor and lowered in its destructor, so after a test releases
// everything it should read 0 through kavrin_standin_live_objects.
std::atomic<long> live_objects{0};

void record(const std::string& name, std::initializer_list<std::string> arguments = {}) {
  // The line is built before taking the lock, so escaping costs nothing while other threads wait.
  std::string line = escape(name);
  for (const std::string& field : arguments) {
    line += '\t';
    line += escape(field);
  }
  State& s = state();
  std::lock_guard guard(s.lock);
  s.record.push_back(line);
  if (!s.log_opened) {
    s.log_opened = true;
    std::wstring path = environment_variable(L"KAVRIN_WEBVIEW2_STANDIN_LOG");
    // Opened for binary append, so several processes or runs add to one file and lines end in a
    // bare '\n'.
    if (!path.empty()) s.log = _wfopen(path.c_str(), L"ab");
  }
  if (s.log) {
    std::fputs(line.c_str(), s.log);
    std::fputc('\n', s.log);
    // Each line is flushed at once, so the file stays complete even if the process ends without
    // cleanup.
    std::fflush(s.log);
  }
}

// A completion handler about to be called with result.
void completed(const char* method, HRESULT result) {
  // Cast to 32 bits so a failure prints as 0x80004005 and not sign-extended to sixteen digits.
  record("Completed", {method, hex(static_cast<uint32_t>(result))});
}

// S_OK when the test asked for no failure, so FAILED on the result is false and the call goes on.
HRESULT failure(const std::string& call) {
  State& s = state();
  std::lock_guard guard(s.lock);
  auto found = s.failures.find(call);
  return found == s.failures.end() ? S_OK : found->second;
}

// operator[] creates an entry for an unknown id. change runs with the lock held, so it must not
// call record or anything else that takes the lock, since std::mutex is not recursive.
void set_request(unsigned id, const std::function<void(RequestState&)>& change) {
  State& s = state();
  std::lock_guard guard(s.lock);
  change(s.requests[id]);
}

// ---------------------------------------------------------------- the queue

// Completions and the command folder run from a hidden message window of
// the thread that asked, as the run-time's do: from that thread's loop, never
// inside the call that started them.
constexpr UINT run_task = WM_APP + 1;
// The WM_TIMER id for the command folder poll, told apart from any other timer on the same window.
constexpr UINT_PTR command_timer = 1;
void poll_commands();

// The lparam is a heap std::function made by post; the unique_ptr takes ownership so it is deleted
// once it has run.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_task) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  // Commands are polled from this timer, which start_command_timer sets on the thread that created
  // a controller.
  if (message == WM_TIMER && wparam == command_timer) {
    poll_commands();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HINSTANCE this_module() {
  HMODULE module = nullptr;
  // Finds the module holding this code rather than the program, so the window class belongs to it;
  // the flag leaves its load count unchanged.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&queue_procedure), &module);
  return module;
}

// Returns this thread's message window, creating it on first use; posted tasks and the timer
// therefore run on the thread that started them.
HWND queue_window() {
  DWORD thread = GetCurrentThreadId();
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    auto found = s.queues.find(thread);
    // IsWindow covers a window that has since been destroyed, for instance when an earlier thread
    // with the same id ended.
    if (found != s.queues.end() && IsWindow(found->second)) return found->second;
  }
  // Registered once per process. If registration fails, CreateWindowExW below fails too and
  // returns null, and posting to it then fails.
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = queue_procedure;
    type.hInstance = this_module();
    type.lpszClassName = L"KavrinWebView2StandinQueue";
    return RegisterClassExW(&type) != 0;
  }();
  (void)registered;
  // HWND_MESSAGE makes a message-only window: never shown and left out of broadcasts, it only
  // carries the posted tasks and the timer.
  HWND window = CreateWindowExW(0, L"KavrinWebView2StandinQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, this_module(), nullptr);
  State& s = state();
  std::lock_guard guard(s.lock);
  s.queues[thread] = window;
  return window;
}

// Tasks run in the order posted, and only when the posting thread pumps messages.
void post(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  // If posting fails, the task is freed here and never runs; the caller's call has still returned
  // S_OK.
  if (!PostMessageW(queue_window(), run_task, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
}

// ---------------------------------------------------------------- COM helpers

template <class T>
class Ref {
 public:
  Ref() = default;
  // With add false the Ref adopts a reference the caller already owns, as make and memory_stream
  // do.
  explicit Ref(T* p, bool add = true) : p_(p) {
    if (p_ && add) p_->AddRef();
  }
  // Delegates to the adding constructor, so a copy takes its own reference.
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // Taking the argument by value serves both copy and move assignment and makes self-assignment
  // harmless: the old pointer is released when other goes out of scope.
  Ref& operator=(Ref other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands out a reference, as a COM getter does.
  template <class Interface>
  HRESULT copy_to(Interface** out) const {
    // A null p_ still succeeds and writes null, so a getter for an absent part, such as a request
    // with no body, returns S_OK with nothing.
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class... Arguments>
Ref<T> make(Arguments&&... arguments) {
  // A new Object starts with a count of 1, so the Ref adopts it without AddRef and ends up the
  // sole owner.
  return Ref<T>(new T(std::forward<Arguments>(arguments)...), false);
}

// Returned by calls on a closed controller or view and by deferral and response calls once a
// request is settled.
const HRESULT closed_error = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// One COM object of the stand-in: counted, bound to the thread that made it,
// every call noted before it runs.
template <class Stub>
class Object : public Stub {
 public:
  Object() { ++live_objects; }
  virtual ~Object() { --live_objects; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Every supported interface is answered with the same Stub pointer; which IIDs count is up to
  // Stub::implements.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || Stub::implements(riid)) {
      *out = static_cast<Stub*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is atomic, so references may be dropped from any thread; the object deletes itself
    // when the last one goes.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Every unimplemented call is recorded as NotImplemented with the method's name, after the same
  // thread check as recorded calls, and answers E_NOTIMPL.
  HRESULT unimplemented(const char* method) override {
    if (!on_its_thread(method)) return RPC_E_WRONG_THREAD;
    record("NotImplemented", {method});
    return E_NOTIMPL;
  }

 protected:
  bool on_its_thread(const char* method) {
    // thread_ is taken at construction, so an object made inside a posted task is bound to the
    // thread that posted it.
    if (GetCurrentThreadId() == thread_) return true;
    record("WrongThread", {method});
    return false;
  }
  // A recorded call: refused off the thread, then noted, then failed when
  // the test asked for that.
  HRESULT enter(const char* method, std::initializer_list<std::string> arguments = {}) {
    if (!on_its_thread(method)) return RPC_E_WRONG_THREAD;
    record(method, arguments);
    return failure(method);
  }

 private:
  // Starts at 1 so make can adopt the new object without an AddRef.
  std::atomic<ULONG> references_{1};
  DWORD thread_ = GetCurrentThreadId();
};

// Returns the injected failure, or the thread refusal, before the method's own body runs.
#define STANDIN_CALL(...)                                                            \
  do {                                                                               \
    if (HRESULT refused = this->enter(__VA_ARGS__); FAILED(refused)) return refused; \
  } while (0)
// A call that is not recorded (the getters of requests and arguments), but
// still bound to its thread.
#define STANDIN_QUIET(name)                                    \
  do {                                                         \
    if (!this->on_its_thread(name)) return RPC_E_WRONG_THREAD; \
  } while (0)

// The handlers of each event of one object, by the event's name.
class Events {
 public:
  // Tokens count up from 1 per Events object, so the same token value can appear on two objects.
  // The handler is kept by reference until removed or cleared.
  HRESULT add(const char* event, IUnknown* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = ++last_;
    handlers_[event].emplace_back(token->value, Ref<IUnknown>(handler));
    return S_OK;
  }
  // An unknown token removes nothing and still returns S_OK.
  HRESULT remove(const char* event, EventRegistrationToken token) {
    auto& list = handlers_[event];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& entry) { return entry.first == token.value; }),
               list.end());
    return S_OK;
  }
  // A copy, so that a handler may remove itself while it runs.
  template <class Handler>
  std::vector<Ref<Handler>> of(const char* event) {
    std::vector<Ref<Handler>> out;
    // Each copy holds its own reference, so a handler that removes itself, or that closes the view
    // and clears this list, stays alive until the loop is done with it.
    for (auto& entry : handlers_[event])
      out.emplace_back(static_cast<Handler*>(entry.second.get()));
    return out;
  }
  // Releasing the handlers also releases whatever they hold.
  void clear() { handlers_.clear(); }

 private:
  std::map<std::string, std::vector<std::pair<int64_t, Ref<IUnknown>>>> handlers_;
  int64_t last_ = 0;
};

// Adding is refused once closed_ is set, but removing is still allowed, so a program can
// unregister after Close.
#define STANDIN_EVENT(Name, Handler)                                                               \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    STANDIN_CALL("add_" #Name);                                                                    \
    if (closed_) return closed_error;                                                              \
    return events_.add(#Name, handler, token);                                                     \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    STANDIN_CALL("remove_" #Name);                                                                 \
    return events_.remove(#Name, token);                                                           \
  }

// ---------------------------------------------------------------- headers

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Splits on '\n' and drops a trailing '\r'; a line without a colon is skipped, and spaces after
// the colon are dropped. "A: 1\r\nB:2" gives (A, 1) and (B, 2); repeated names are kept in order.
HeaderList parse_headers(const std::string& text) {
  HeaderList headers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      headers.emplace_back(widen(line.substr(0, colon)), widen(line.substr(value)));
    }
    start = end + 1;
  }
  return headers;
}

// Walks its own copy of the headers, so later changes to the collection it came from do not reach
// it.
class HeaderIterator : public Object<ICoreWebView2HttpHeadersCollectionIteratorStub> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    STANDIN_QUIET("GetCurrentHeader");
    // Reading past the last header fails with ERROR_NO_MORE_ITEMS rather than handing out empty
    // strings.
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    HRESULT result = hand_out(headers_[at_].first, name);
    // The name is handed out first, and the value only if that worked.
    return SUCCEEDED(result) ? hand_out(headers_[at_].second, value) : result;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    STANDIN_QUIET("get_HasCurrentHeader");
    if (!has) return E_POINTER;
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    STANDIN_QUIET("MoveNext");
    // MoveNext stops at the end without error, so repeated calls there keep reporting no current
    // header.
    if (at_ < headers_.size()) ++at_;
    if (has) *has = at_ < headers_.size();
    return S_OK;
  }

 private:
  HeaderList headers_;
  size_t at_ = 0;
};

// The first header with a case-insensitive match wins; no match gives ERROR_NOT_FOUND.
HRESULT find_header(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (!name) return E_INVALIDARG;
  for (const auto& [key, text] : headers)
    if (same_name(key, name)) return hand_out(text, value);
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// Builds a fresh iterator over only the matching headers; no match gives an empty iterator, not an
// error.
HRESULT headers_named(const HeaderList& headers, LPCWSTR name,
                      ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (!name) return E_INVALIDARG;
  HeaderList named;
  for (const auto& entry : headers)
    if (same_name(entry.first, name)) named.push_back(entry);
  return make<HeaderIterator>(std::move(named)).copy_to(out);
}

class RequestHeaders : public Object<ICoreWebView2HttpRequestHeadersStub> {
 public:
  explicit RequestHeaders(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    STANDIN_QUIET("GetHeader");
    return find_header(headers_, name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    STANDIN_QUIET("GetHeaders");
    return headers_named(headers_, name, out);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    STANDIN_QUIET("Contains");
    if (!name || !value) return E_POINTER;
    *value = std::any_of(headers_.begin(), headers_.end(),
                         [&](const auto& entry) { return same_name(entry.first, name); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    STANDIN_QUIET("SetHeader");
    if (!name || !value) return E_INVALIDARG;
    // Every header of that name goes first, so after SetHeader the name appears once, at the end
    // of the list.
    RemoveHeader(name);
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    STANDIN_QUIET("RemoveHeader");
    if (!name) return E_INVALIDARG;
    headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                  [&](const auto& entry) { return same_name(entry.first, name); }),
                   headers_.end());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    STANDIN_QUIET("GetIterator");
    // Hands out an iterator over a copy, so headers set afterwards are not seen by it.
    return make<HeaderIterator>(headers_).copy_to(out);
  }

 private:
  HeaderList headers_;
};

// Keeps both the text it was created with and the parsed list: the list answers the getters, and
// the text is what the record and the request state report.
class ResponseHeaders : public Object<ICoreWebView2HttpResponseHeadersStub> {
 public:
  explicit ResponseHeaders(std::string text)
      : text_(std::move(text)), headers_(parse_headers(text_)) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    STANDIN_QUIET("AppendHeader");
    if (!name || !value) return E_INVALIDARG;
    headers_.emplace_back(name, value);
    // Appending B with value 2 to "A: 1" gives "A: 1\r\nB: 2"; an empty text gets no leading line
    // break.
    text_ += (text_.empty() ? "" : "\r\n") + narrow(name) + ": " + narrow(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    STANDIN_QUIET("Contains");
    if (!name || !value) return E_POINTER;
    *value = std::any_of(headers_.begin(), headers_.end(),
                         [&](const auto& entry) { return same_name(entry.first, name); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    STANDIN_QUIET("GetHeader");
    return find_header(headers_, name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    STANDIN_QUIET("GetHeaders");
    return headers_named(headers_, name, out);
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    STANDIN_QUIET("GetIterator");
    return make<HeaderIterator>(headers_).copy_to(out);
  }
  // The headers as the response was given them: the creation's text, then
  // each appended one on a line of its own.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  HeaderList headers_;
};

// ---------------------------------------------------------------- requests

Ref<IStream> memory_stream(const std::string& bytes) {
  IStream* stream = nullptr;
  // TRUE lets the stream own its memory and free it on its last release. If the stream cannot be
  // made, the result is empty, which reads as no body.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return {};
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER start{};
  // Rewinding lets a handler that reads the body see it from its first byte.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return Ref<IStream>(stream, false);
}

// What the run-time would send: the stream read from where it stands.
std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  char buffer[16384];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

class Response : public Object<ICoreWebView2WebResourceResponseStub> {
 public:
  // A null reason becomes empty, and null headers become an empty text through narrow. The content
  // Ref takes a reference to the caller's stream, which may be null.
  Response(IStream* content, int status, const wchar_t* reason, const wchar_t* headers)
      : content_(content),
        status_(status),
        reason_(reason ? reason : L""),
        headers_(make<ResponseHeaders>(narrow(headers))) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    STANDIN_QUIET("get_Content");
    return content_.copy_to(content);
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    STANDIN_QUIET("put_Content");
    content_ = Ref<IStream>(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    STANDIN_QUIET("get_Headers");
    return headers_.copy_to(headers);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    STANDIN_QUIET("get_StatusCode");
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    STANDIN_QUIET("put_StatusCode");
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    STANDIN_QUIET("get_ReasonPhrase");
    return hand_out(reason_, reason);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    STANDIN_QUIET("put_ReasonPhrase");
    reason_ = reason ? reason : L"";
    return S_OK;
  }
  // The text is gathered before set_request so that nothing inside the locked change calls record.
  // Reading the body consumes the content stream.
  void answer(unsigned id, const std::string& label, const char* how) {
    std::string status = std::to_string(status_), reason = narrow(reason_.c_str());
    std::string headers = headers_->text(), body = read_stream(content_.get());
    record("Answered", {label, how, status, reason, headers, body});
    set_request(id, [&](RequestState& request) {
      request.state = how;
      request.status = status;
      request.reason = reason;
      request.headers = headers;
      request.body = body;
    });
  }

 private:
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  Ref<ResponseHeaders> headers_;
};

class Request : public Object<ICoreWebView2WebResourceRequestStub> {
 public:
  Request(std::wstring method, std::wstring uri, HeaderList headers, const std::string& body,
          bool has_body)
      : method_(std::move(method)),
        uri_(std::move(uri)),
        headers_(make<RequestHeaders>(std::move(headers))) {
    // Without a body the content stays null and get_Content returns S_OK with null; with an empty
    // body it is an empty stream. The two cases differ.
    if (has_body) content_ = memory_stream(body);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_QUIET("get_Uri");
    return hand_out(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    STANDIN_QUIET("put_Uri");
    uri_ = uri ? uri : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    STANDIN_QUIET("get_Method");
    return hand_out(method_, method);
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    STANDIN_QUIET("put_Method");
    method_ = method ? method : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    STANDIN_QUIET("get_Content");
    return content_.copy_to(content);
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    STANDIN_QUIET("put_Content");
    content_ = Ref<IStream>(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    STANDIN_QUIET("get_Headers");
    return headers_.copy_to(headers);
  }

 private:
  std::wstring method_, uri_;
  Ref<RequestHeaders> headers_;
  Ref<IStream> content_;
};

// What one raised request shares between its arguments and its deferral.
struct Exchange {
  unsigned id = 0;
  std::string label;
  Ref<Response> response;
  bool deferred = false;
  // Once set, put_Response, GetDeferral and Complete are refused with closed_error, so each
  // request has one outcome.
  bool settled = false;  // answered, left unanswered or abandoned
  bool handlers_returned = false;

  // With a response this records Answered and stores status, reason, headers and body under how;
  // without one the request is recorded as Unanswered.
  void settle(const char* how) {
    settled = true;
    if (response) {
      response->answer(id, label, how);
    } else {
      record("Unanswered", {label});
      set_request(id, [](RequestState& request) { request.state = "unanswered"; });
    }
  }
};

class Deferral : public Object<ICoreWebView2DeferralStub> {
 public:
  explicit Deferral(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
  // A deferral released without Complete, while nothing else has settled the request, marks it
  // abandoned. This runs on whichever thread drops the last reference.
  ~Deferral() override {
    if (!exchange_->settled) {
      exchange_->settled = true;
      record("Abandoned", {exchange_->label});
      set_request(exchange_->id, [](RequestState& request) { request.state = "abandoned"; });
    }
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    STANDIN_CALL("Complete", {exchange_->label});
    // A second Complete, or one after the deferral was abandoned, is refused.
    if (exchange_->settled) return closed_error;
    exchange_->settle("deferred");
    // settle has stored "deferred" as the state; with a response it is overwritten as "completed",
    // while the Answered record still says "deferred". Without a response the state stays
    // "unanswered".
    if (exchange_->response)
      set_request(exchange_->id, [](RequestState& request) { request.state = "completed"; });
    return S_OK;
  }

 private:
  std::shared_ptr<Exchange> exchange_;
};

class RequestArguments : public Object<ICoreWebView2WebResourceRequestedEventArgsStub> {
 public:
  RequestArguments(Ref<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                   std::shared_ptr<Exchange> exchange)
      : request_(std::move(request)), context_(context), exchange_(std::move(exchange)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    STANDIN_QUIET("get_Request");
    return request_.copy_to(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    STANDIN_QUIET("get_Response");
    return exchange_->response.copy_to(response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    STANDIN_CALL("put_Response", {exchange_->label});
    if (exchange_->settled) return closed_error;
    // Only the stand-in's own responses can be sent: as the run-time takes
    // only those that its environment made.
    exchange_->response = Ref<Response>(static_cast<Response*>(response));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    STANDIN_CALL("GetDeferral", {exchange_->label});
    // Only one deferral per request, and only while handlers still run: once raise_request has
    // settled the request at once, a later call gets closed_error.
    if (exchange_->settled || exchange_->deferred) return closed_error;
    exchange_->deferred = true;
    return make<Deferral>(exchange_).copy_to(deferral);
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    STANDIN_QUIET("get_ResourceContext");
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
  }

 private:
  Ref<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::shared_ptr<Exchange> exchange_;
};

// ---------------------------------------------------------------- messages and navigations

class MessageArguments : public Object<ICoreWebView2WebMessageReceivedEventArgsStub> {
 public:
  MessageArguments(std::string source, std::string text, bool is_string)
      : source_(std::move(source)), text_(std::move(text)), is_string_(is_string) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    STANDIN_QUIET("get_Source");
    // The source is widened on each call, so every call hands out a new string for the caller to
    // free.
    return hand_out(widen(source_), source);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    STANDIN_QUIET("get_WebMessageAsJson");
    // A string message is quoted as JSON here, so the text hi comes out as "hi"; a JSON message is
    // handed out as given.
    return hand_out(widen(is_string_ ? json_string(text_) : text_), json);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    STANDIN_QUIET("TryGetWebMessageAsString");
    if (!text) return E_POINTER;
    // A JSON message is not a string: the out pointer is set to null and the call fails with
    // E_INVALIDARG.
    if (!is_string_) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    return hand_out(widen(text_), text);
  }

 private:
  std::string source_, text_;
  bool is_string_;
};

class NavigationStartingArguments : public Object<ICoreWebView2NavigationStartingEventArgsStub> {
 public:
  NavigationStartingArguments(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_QUIET("get_Uri");
    return hand_out(uri_, uri);
  }
  // Navigations raised here are never user-initiated nor redirected.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return flag(value, FALSE); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return flag(value, FALSE); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    STANDIN_QUIET("get_RequestHeaders");
    // Each call hands out a new, empty header collection, so headers set on it are not kept.
    return make<RequestHeaders>(HeaderList{}).copy_to(headers);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return flag(value, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // Only the setter is recorded, so the record shows which handler cancelled and with what
    // value.
    STANDIN_CALL("put_Cancel", {cancel ? "1" : "0"});
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_QUIET("get_NavigationId");
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  // Shares the thread check of the two BOOL getters, which report themselves as "get" when called
  // from another thread.
  HRESULT flag(BOOL* out, BOOL value) {
    STANDIN_QUIET("get");
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  std::wstring uri_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

class SourceChangedArguments : public Object<ICoreWebView2SourceChangedEventArgsStub> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
    STANDIN_QUIET("get_IsNewDocument");
    if (!value) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
};

class NavigationCompletedArguments : public Object<ICoreWebView2NavigationCompletedEventArgsStub> {
 public:
  NavigationCompletedArguments(bool success, UINT64 id) : success_(success), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    STANDIN_QUIET("get_IsSuccess");
    if (!value) return E_POINTER;
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    STANDIN_QUIET("get_WebErrorStatus");
    if (!status) return E_POINTER;
    *status = success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                       : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_QUIET("get_NavigationId");
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool success_;
  UINT64 id_;
};

// ---------------------------------------------------------------- settings

#define STANDIN_FLAG(Name, initial)                            \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    STANDIN_CALL("get_" #Name);                                \
    if (!value) return E_POINTER;                              \
    *value = flag(#Name, initial);                             \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    STANDIN_CALL("put_" #Name, {value ? "1" : "0"});           \
    flags_[#Name] = value != FALSE;                            \
    return S_OK;                                               \
  }

class Settings : public Object<ICoreWebView2Settings9Stub> {
 public:
  // The run-time's defaults.
  STANDIN_FLAG(IsScriptEnabled, true)
  STANDIN_FLAG(IsWebMessageEnabled, true)
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled, true)
  STANDIN_FLAG(IsStatusBarEnabled, true)
  STANDIN_FLAG(AreDevToolsEnabled, true)
  STANDIN_FLAG(AreDefaultContextMenusEnabled, true)
  STANDIN_FLAG(AreHostObjectsAllowed, true)
  STANDIN_FLAG(IsZoomControlEnabled, true)
  STANDIN_FLAG(IsBuiltInErrorPageEnabled, true)
  STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled, true)
  STANDIN_FLAG(IsPasswordAutosaveEnabled, false)
  STANDIN_FLAG(IsGeneralAutofillEnabled, true)
  STANDIN_FLAG(IsPinchZoomEnabled, true)
  STANDIN_FLAG(IsSwipeNavigationEnabled, true)
  STANDIN_FLAG(IsReputationCheckingRequired, true)
  STANDIN_FLAG(IsNonClientRegionSupportEnabled, false)

  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    STANDIN_CALL("get_UserAgent");
    return hand_out(user_agent_, value);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    STANDIN_CALL("put_UserAgent", {argument(value)});
    user_agent_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override {
    STANDIN_CALL("get_HiddenPdfToolbarItems");
    if (!value) return E_POINTER;
    *value = pdf_items_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override {
    STANDIN_CALL("put_HiddenPdfToolbarItems", {std::to_string(static_cast<int>(value))});
    pdf_items_ = value;
    return S_OK;
  }

 private:
  // Reads the stored value if one was put, else the macro's default; the map only grows through
  // put.
  bool flag(const char* name, bool initial) {
    auto found = flags_.find(name);
    return found == flags_.end() ? initial : found->second;
  }
  std::map<std::string, bool> flags_;
  std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) KavrinStandin";
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS pdf_items_ = COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE;
};

// ---------------------------------------------------------------- the web view

class WebView;
// Holds no reference: callers wrap it in a Ref before raising anything, since a handler may
// release the last reference while it runs.
WebView* newest_view = nullptr;  // the loop's thread only

class WebView : public Object<ICoreWebView2Stub> {
 public:
  // The newest view wins, so with several controllers the control surface drives the last one
  // made.
  WebView() { newest_view = this; }
  ~WebView() override {
    if (newest_view == this) newest_view = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    STANDIN_CALL("get_Settings");
    if (closed_) return closed_error;
    return settings_.copy_to(settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    STANDIN_CALL("get_Source");
    if (closed_) return closed_error;
    return hand_out(source_, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    STANDIN_CALL("Navigate", {argument(uri)});
    if (closed_) return closed_error;
    // A null or empty address is refused before anything is posted.
    if (!uri || !*uri) return E_INVALIDARG;
    // The run-time reports the navigation later, from the loop.
    std::wstring target = uri;
    // The task holds a reference so the view lives until it runs; the closed_ check then drops a
    // navigation that was still queued when the view was closed.
    Ref<WebView> self(this);
    post([self, target] {
      if (!self->closed_) self->navigate(target);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    STANDIN_CALL("NavigateToString", {argument(html)});
    // Only recorded: no navigation events follow.
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    STANDIN_CALL("AddScriptToExecuteOnDocumentCreated", {argument(script)});
    if (closed_) return closed_error;
    if (!script) return E_INVALIDARG;
    // Ids are "1", "2" and so on per view, counted even when the completion is later told to fail.
    std::wstring id = std::to_wstring(++last_script_);
    Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> callback(handler);
    post([callback, id] {
      HRESULT result = failure("AddScriptToExecuteOnDocumentCreated:completed");
      completed("AddScriptToExecuteOnDocumentCreated", result);
      // A failing completion passes a null id; the handler may be null, in which case only the
      // record shows the completion.
      if (callback) callback->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    STANDIN_CALL("RemoveScriptToExecuteOnDocumentCreated", {argument(id)});
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    STANDIN_CALL("ExecuteScript", {argument(script)});
    if (closed_) return closed_error;
    if (!script) return E_INVALIDARG;
    Ref<ICoreWebView2ExecuteScriptCompletedHandler> callback(handler);
    post([callback] {
      HRESULT result = failure("ExecuteScript:completed");
      completed("ExecuteScript", result);
      // The script result is always the JSON text null, since no script is run.
      if (callback) callback->Invoke(result, SUCCEEDED(result) ? L"null" : nullptr);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    STANDIN_CALL("PostWebMessageAsJson", {argument(json)});
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    STANDIN_CALL("PostWebMessageAsString", {argument(text)});
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    STANDIN_CALL("AddWebResourceRequestedFilter",
                 {argument(uri), std::to_string(static_cast<int>(context))});
    if (closed_) return closed_error;
    if (!uri) return E_INVALIDARG;
    // Duplicate filters are kept, and one request matches if any filter does.
    filters_.emplace_back(uri, context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    STANDIN_CALL("RemoveWebResourceRequestedFilter",
                 {argument(uri), std::to_string(static_cast<int>(context))});
    if (closed_) return closed_error;
    // Only an exact pair of address and context is removed, one copy at a time; a null address is
    // compared as empty, and a pair not found is E_INVALIDARG.
    auto found = std::find(filters_.begin(), filters_.end(),
                           std::make_pair(std::wstring(uri ? uri : L""), context));
    if (found == filters_.end()) return E_INVALIDARG;
    filters_.erase(found);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    STANDIN_CALL("get_DocumentTitle");
    return hand_out(L"", title);
  }

  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  STANDIN_EVENT(ContainsFullScreenElementChanged,
                ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

  // Closed with its controller: its handlers go, and so does what they hold.
  void close() {
    // Marks the view closed so later calls fail and queued navigations are dropped, and clears its
    // handlers and filters, so whatever the handlers hold is released even while the view object
    // is still referenced.
    closed_ = true;
    events_.clear();
    filters_.clear();
    if (newest_view == this) newest_view = nullptr;
  }

  void navigate(const std::wstring& uri) {
    // Navigation ids count up from 1 per view and are shared by the starting and completed
    // arguments of one navigation.
    UINT64 id = ++last_navigation_;
    record("Navigation", {narrow(uri.c_str())});
    auto starting = make<NavigationStartingArguments>(uri, id);
    for (auto& handler :
         events_.of<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting"))
      handler->Invoke(this, starting.get());
    // A cancelled navigation leaves the source unchanged and fires only a failed
    // NavigationCompleted.
    if (starting->cancelled()) {
      auto completed = make<NavigationCompletedArguments>(false, id);
      for (auto& handler :
           events_.of<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted"))
        handler->Invoke(this, completed.get());
      return;
    }
    // On success the order is source set, SourceChanged, ContentLoading with null arguments, then
    // NavigationCompleted with success.
    source_ = uri;
    auto changed = make<SourceChangedArguments>();
    for (auto& handler : events_.of<ICoreWebView2SourceChangedEventHandler>("SourceChanged"))
      handler->Invoke(this, changed.get());
    for (auto& handler : events_.of<ICoreWebView2ContentLoadingEventHandler>("ContentLoading"))
      handler->Invoke(this, nullptr);
    auto completed = make<NavigationCompletedArguments>(true, id);
    for (auto& handler :
         events_.of<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted"))
      handler->Invoke(this, completed.get());
  }

  unsigned raise_request(const std::string& label_or_empty, const std::string& method,
                         const std::string& uri, const std::string& headers,
                         const std::string& body, bool has_body) {
    std::wstring address = widen(uri);
    // Every raised request has the fetch context, so only filters for fetch or for all contexts
    // can match it.
    auto context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    bool matched = std::any_of(filters_.begin(), filters_.end(), [&](const auto& filter) {
      return (filter.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.second == context) &&
             wildcard_match(filter.first.c_str(), address.c_str());
    });
    // An unmatched request gets no id and returns 0, so 0 never names a request.
    if (!matched) {
      record("Unfiltered", {label_or_empty, uri});
      return 0;
    }
    auto exchange = std::make_shared<Exchange>();
    {
      State& s = state();
      std::lock_guard guard(s.lock);
      // Ids rise across the whole process from 1 and are not reset; the entry starts as
      // "unanswered" so the state is readable while handlers run.
      exchange->id = ++s.last_request;
      s.requests[exchange->id];
    }
    // With no label the id is the label, so the third request is labelled "3".
    exchange->label = label_or_empty.empty() ? std::to_string(exchange->id) : label_or_empty;
    record("Request", {exchange->label, method, uri});
    auto request = make<Request>(widen(method), address, parse_headers(headers), body, has_body);
    auto arguments = make<RequestArguments>(request, context, exchange);
    for (auto& handler :
         events_.of<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested"))
      handler->Invoke(this, arguments.get());
    exchange->handlers_returned = true;
    // A handler that took a deferral and completed it before returning has already settled the
    // request, so nothing more is recorded.
    if (exchange->settled) return exchange->id;
    if (exchange->deferred) {
      record("Deferred", {exchange->label});
      set_request(exchange->id, [](RequestState& r) { r.state = "deferred"; });
    } else {
      // With no deferral the request is settled as soon as the handlers return: answered "at-once"
      // if a response was put, else unanswered.
      exchange->settle("at-once");
    }
    return exchange->id;
  }

  void post_message(const std::string& source, const std::string& text, bool is_string) {
    record("Message", {source, text});
    // Each handler gets the same arguments object for this message.
    auto arguments = make<MessageArguments>(source, text, is_string);
    for (auto& handler :
         events_.of<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived"))
      handler->Invoke(this, arguments.get());
  }

 private:
  // Each view has its own settings object, made with the view.
  Ref<Settings> settings_ = make<Settings>();
  std::wstring source_ = L"about:blank";
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  Events events_;
  bool closed_ = false;
  unsigned last_script_ = 0;
  UINT64 last_navigation_ = 0;
};

// ---------------------------------------------------------------- the controller

HWND newest_parent = nullptr;

// Bounds are recorded as left,top,right,bottom, e.g. "0,0,800,600".
std::string bounds_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

class Controller : public Object<ICoreWebView2Controller4Stub> {
 public:
  // The environment is held so it outlives the controllers it made. The starting bounds are the
  // parent's client area, so they start at 0,0.
  Controller(Ref<IUnknown> environment, HWND parent)
      : environment_(std::move(environment)), parent_(parent) {
    newest_parent = parent;
    GetClientRect(parent, &bounds_);
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    STANDIN_CALL("get_IsVisible");
    if (closed_) return closed_error;
    if (!visible) return E_POINTER;
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    STANDIN_CALL("put_IsVisible", {visible ? "1" : "0"});
    if (closed_) return closed_error;
    visible_ = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    STANDIN_CALL("get_Bounds");
    if (closed_) return closed_error;
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    STANDIN_CALL("put_Bounds", {bounds_text(bounds)});
    if (closed_) return closed_error;
    bounds_ = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
    STANDIN_CALL("get_ZoomFactor");
    if (closed_) return closed_error;
    if (!zoom) return E_POINTER;
    *zoom = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    STANDIN_CALL("put_ZoomFactor", {std::to_string(zoom)});
    if (closed_) return closed_error;
    zoom_ = zoom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    STANDIN_CALL("SetBoundsAndZoomFactor", {bounds_text(bounds), std::to_string(zoom)});
    if (closed_) return closed_error;
    bounds_ = bounds;
    zoom_ = zoom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    STANDIN_CALL("MoveFocus", {std::to_string(static_cast<int>(reason))});
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    STANDIN_CALL("get_ParentWindow");
    if (closed_) return closed_error;
    if (!parent) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    STANDIN_CALL("put_ParentWindow", {hex(reinterpret_cast<uintptr_t>(parent))});
    if (closed_) return closed_error;
    // The new parent also becomes the one kavrin_standin_parent_window reports.
    parent_ = newest_parent = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    STANDIN_CALL("NotifyParentWindowPositionChanged");
    return closed_ ? closed_error : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    STANDIN_CALL("Close");
    // A second Close is refused with closed_error.
    if (closed_) return closed_error;
    closed_ = true;
    events_.clear();
    // The view is closed but not released, so a program still holding it gets closed_error from
    // its calls.
    view_->close();
    // Only cleared when this controller's parent is still the newest, so closing an older
    // controller leaves a newer one's parent reported.
    if (newest_parent == parent_) newest_parent = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    STANDIN_CALL("get_CoreWebView2");
    if (closed_) return closed_error;
    return view_.copy_to(view);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    STANDIN_CALL("get_DefaultBackgroundColor");
    if (!color) return E_POINTER;
    *color = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    STANDIN_CALL("put_DefaultBackgroundColor",
                 {std::to_string(color.A) + "," + std::to_string(color.R) + "," +
                  std::to_string(color.G) + "," + std::to_string(color.B)});
    background_ = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override {
    STANDIN_CALL("get_RasterizationScale");
    if (!scale) return E_POINTER;
    *scale = scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override {
    STANDIN_CALL("put_RasterizationScale", {std::to_string(scale)});
    scale_ = scale;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override {
    STANDIN_CALL("get_ShouldDetectMonitorScaleChanges");
    if (!value) return E_POINTER;
    *value = detect_scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override {
    STANDIN_CALL("put_ShouldDetectMonitorScaleChanges", {value ? "1" : "0"});
    detect_scale_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* mode) override {
    STANDIN_CALL("get_BoundsMode");
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override {
    STANDIN_CALL("put_BoundsMode", {std::to_string(static_cast<int>(mode))});
    mode_ = mode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
    STANDIN_CALL("get_AllowExternalDrop");
    if (!value) return E_POINTER;
    *value = external_drop_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    STANDIN_CALL("put_AllowExternalDrop", {value ? "1" : "0"});
    if (closed_) return closed_error;
    external_drop_ = value;
    return S_OK;
  }

  STANDIN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  STANDIN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  STANDIN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  STANDIN_EVENT(RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler)

 private:
  Ref<IUnknown> environment_;
  HWND parent_;
  // Each controller makes its own view, which becomes the newest view.
  Ref<WebView> view_ = make<WebView>();
  RECT bounds_{};
  BOOL visible_ = TRUE;
  double zoom_ = 1.0;
  // The fields are alpha, red, green, blue, so the default is opaque white.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  double scale_ = 1.0;
  BOOL detect_scale_ = TRUE;
  COREWEBVIEW2_BOUNDS_MODE mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  BOOL external_drop_ = TRUE;
  Events events_;
  bool closed_ = false;
};

// ---------------------------------------------------------------- the environment

void start_command_timer();

class Environment : public Object<ICoreWebView2EnvironmentStub> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STANDIN_CALL("CreateCoreWebView2Controller", {hex(reinterpret_cast<uintptr_t>(parent))});
    // A null handler fails at once, since the result could be delivered nowhere.
    if (!handler) return E_POINTER;
    Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> callback(handler);
    // The task holds the environment, and the controller keeps it after that.
    Ref<IUnknown> self(static_cast<IUnknown*>(this));
    post([callback, self, parent] {
      HRESULT result = failure("CreateCoreWebView2Controller:completed");
      // The run-time refuses a parent that is not a window.
      if (SUCCEEDED(result) && !IsWindow(parent))
        result = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
      completed("CreateCoreWebView2Controller", result);
      if (FAILED(result)) {
        callback->Invoke(result, nullptr);
        return;
      }
      // The controller is made inside the task, so it and its view are bound to the thread that
      // asked for it.
      auto controller = make<Controller>(self, parent);
      start_command_timer();
      // The local Ref drops its reference when the task ends, so the handler must AddRef the
      // controller to keep it.
      callback->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    STANDIN_CALL("CreateWebResourceResponse",
                 {std::to_string(status), argument(reason), argument(headers)});
    if (!response) return E_POINTER;
    // The content may be null; the response keeps a reference to any stream it is given.
    return make<Response>(content, status, reason, headers).copy_to(response);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    STANDIN_CALL("get_BrowserVersionString");
    State& s = state();
    std::string text;
    {
      std::lock_guard guard(s.lock);
      text = s.version;
    }
    return hand_out(widen(text), version);
  }
  HRESULT STDMETHODCALLTYPE
  add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                 EventRegistrationToken* token) override {
    STANDIN_CALL("add_NewBrowserVersionAvailable");
    return events_.add("NewBrowserVersionAvailable", handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    STANDIN_CALL("remove_NewBrowserVersionAvailable");
    return events_.remove("NewBrowserVersionAvailable", token);
  }

 private:
  Events events_;
};

// ---------------------------------------------------------------- commands from outside

void run_command(const std::string& name, const std::string& text) {
  // A command file has a head and, after the first blank line, a body. The head's first line is
  // the command word, and each further line is "key value"; "header" lines collect into CRLF-ended
  // header text.
  size_t blank = text.find("\n\n");
  size_t crlf_blank = text.find("\r\n\r\n");
  // The earlier of the two separators wins; npos is the largest size_t, so a missing one never
  // wins over a found one.
  size_t head_end = std::min(blank, crlf_blank);
  std::string head = text.substr(0, head_end);
  std::string body;
  if (head_end != std::string::npos)
    body = text.substr(head_end + (head_end == crlf_blank ? 4 : 2));
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= gives an empty head one empty line, so the word is empty and the command is recorded as
  // unknown.
  while (start <= head.size()) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  std::string word = lines.empty() ? "" : lines[0];
  std::map<std::string, std::string> keys;
  std::string headers;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t space = lines[i].find(' ');
    std::string key = lines[i].substr(0, space),
                value = space == std::string::npos ? "" : lines[i].substr(space + 1);
    if (key == "header")
      headers += value + "\r\n";
    else
      keys[key] = value;
  }
  record("Command", {name, word});
  WebView* view = newest_view;
  // fail needs no view. Its hresult key is read as hex, and an empty or missing value becomes 0,
  // which clears that call's failure.
  if (word == "fail") {
    kavrin_standin_fail(keys["call"].c_str(),
                        static_cast<HRESULT>(std::strtoul(keys["hresult"].c_str(), nullptr, 16)));
  } else if (!view) {
    record("NoWebView", {name});
  } else if (word == "request") {
    // Each branch keeps a reference while handlers run, since a handler may close or release the
    // view.
    Ref<WebView> keep(view);
    keep->raise_request(name, keys["method"], keys["uri"], headers, body,
                        head_end != std::string::npos);
  } else if (word == "message" || word == "json") {
    Ref<WebView> keep(view);
    keep->post_message(keys["source"], body, word == "message");
  } else if (word == "navigate") {
    Ref<WebView> keep(view);
    keep->navigate(widen(keys["uri"]));
  } else {
    record("UnknownCommand", {name, word});
  }
}

void poll_commands() {
  // A handler that runs a modal loop would let the timer fire again inside this call; the flag
  // makes that inner tick return at once.
  static bool running = false;  // a handler's modal loop must not run the next one inside this
  if (running) return;
  running = true;
  // Only reached through the timer, which is set only when this variable is not empty.
  std::wstring folder = environment_variable(L"KAVRIN_WEBVIEW2_STANDIN_COMMANDS");
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring file = found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // Names ending in ".tmp" are skipped, so a test can write a file under such a name and
      // rename it when complete.
      if (file.size() >= 4 && file.compare(file.size() - 4, 4, L".tmp") == 0) continue;
      names.push_back(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Files run in ordinal name order, so "01-request" runs before "02-navigate".
  std::sort(names.begin(), names.end());
  for (const std::wstring& file : names) {
    std::wstring path = folder + L"\\" + file;
    std::string text;
    if (FILE* in = _wfopen(path.c_str(), L"rb")) {
      char buffer[16384];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
      std::fclose(in);
    } else {
      // A file that cannot be opened is left in place and tried again on a later tick.
      continue;
    }
    // Deleted before it runs, so a command whose handlers pump messages, or that is slow, is never
    // picked up twice.
    DeleteFileW(path.c_str());
    run_command(narrow(file.c_str()), text);
  }
  running = false;
}

void start_command_timer() {
  // With no command folder no timer is set, and the control functions are the only way in.
  if (environment_variable(L"KAVRIN_WEBVIEW2_STANDIN_COMMANDS").empty()) return;
  // SetTimer with the same window and id replaces the running timer, so several controllers on one
  // thread still poll every 50 ms once.
  SetTimer(queue_window(), command_timer, 50, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- the loader's functions

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::string arguments = "<null>", language = "<null>", target = "<null>";
  if (options) {
    // Each option string is freed whether or not its getter worked; CoTaskMemFree accepts null. A
    // failed getter is recorded as "<failed>".
    auto read = [](HRESULT result, LPWSTR text) {
      std::string out = SUCCEEDED(result) ? argument(text) : "<failed>";
      CoTaskMemFree(text);
      return out;
    };
    LPWSTR text = nullptr;
    HRESULT result = options->get_AdditionalBrowserArguments(&text);
    arguments = read(result, text);
    text = nullptr;
    result = options->get_Language(&text);
    language = read(result, text);
    text = nullptr;
    result = options->get_TargetCompatibleBrowserVersion(&text);
    target = read(result, text);
  }
  const char* name = "CreateCoreWebView2EnvironmentWithOptions";
  // The call is recorded before any check, so even a call with a null handler, or one told to
  // fail, appears in the record.
  record(name, {argument(browser_folder), argument(data_folder), arguments, language, target});
  // The run-time's objects live in the run-time, not in the loader, which a
  // program may unload once it has its environment: so this library stays.
  HMODULE pinned = nullptr;
  // Pinning keeps this module loaded until the process ends, so code reached by posted tasks and
  // COM calls is never unmapped.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&queue_procedure), &pinned);
  if (!handler) return E_POINTER;
  // A failure under the plain name is returned at once; the ":completed" name fails the later
  // callback instead.
  if (HRESULT failed = failure(name); FAILED(failed)) return failed;
  Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> callback(handler);
  post([callback] {
    HRESULT result = failure("CreateCoreWebView2EnvironmentWithOptions:completed");
    completed("CreateCoreWebView2EnvironmentWithOptions", result);
    if (FAILED(result)) {
      callback->Invoke(result, nullptr);
      return;
    }
    // The environment is made inside the task, so its objects are bound to the thread that called
    // this function.
    auto environment = make<Environment>();
    callback->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  const char* name = "GetAvailableCoreWebView2BrowserVersionString";
  record(name, {argument(browser_folder)});
  if (!version) return E_POINTER;
  *version = nullptr;
  if (HRESULT failed = failure(name); FAILED(failed)) return failed;
  std::string text;
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    text = s.version;
  }
  // An empty version, set with an empty or null string, reads as no run-time installed.
  if (text.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return hand_out(widen(text), version);
}

// ---------------------------------------------------------------- the control surface

namespace {
// Like snprintf, it copies at most size-1 bytes, terminates them, and returns the full length.
// "abcdef" into 4 bytes gives "abc" and returns 6, so the caller can retry with 7; a null buffer
// or size 0 only measures.
size_t copy_out(const std::string& text, char* buffer, size_t size) {
  if (buffer && size > 0) {
    size_t n = std::min(size - 1, text.size());
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = '\0';
  }
  return text.size();
}
}  // namespace

extern "C" {

// Clears the record, the failures and the request states and restores the version. It leaves the
// request counter, the live object count, the log file and the views, so request ids keep rising
// across resets.
void kavrin_standin_reset(void) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.record.clear();
  s.failures.clear();
  s.requests.clear();
  s.version = "1.0.0.0";
}

size_t kavrin_standin_record(char* buffer, size_t size) {
  State& s = state();
  std::string text;
  {
    std::lock_guard guard(s.lock);
    // Each line ends in '\n', so the text splits back into lines and each line into tab-separated
    // fields.
    for (const std::string& line : s.record) text += line + "\n";
  }
  return copy_out(text, buffer, size);
}

long kavrin_standin_live_objects(void) { return live_objects.load(); }

void kavrin_standin_fail(const char* call, HRESULT result) {
  if (!call) return;
  State& s = state();
  std::lock_guard guard(s.lock);
  // Replaces any earlier result for that call; S_OK turns the failure off again.
  s.failures[call] = result;
}

void kavrin_standin_set_version(const char* version) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.version = version ? version : "";
}

unsigned kavrin_standin_raise_request(const char* method, const char* uri, const char* headers,
                                      const void* body, size_t body_size) {
  // newest_view is read without the lock, so like the view this belongs on its thread. It returns
  // 0 with no view, a missing method or address, or an unmatched request.
  if (!newest_view || !method || !uri) return 0;
  Ref<WebView> keep(newest_view);
  // A null body means no body, while a non-null body of size 0 is an empty one.
  std::string bytes = body ? std::string(static_cast<const char*>(body), body_size) : std::string();
  return keep->raise_request("", method, uri, headers ? headers : "", bytes, body != nullptr);
}

size_t kavrin_standin_request_field(unsigned id, const char* field, char* buffer, size_t size) {
  State& s = state();
  std::string value;
  {
    std::lock_guard guard(s.lock);
    auto found = s.requests.find(id);
    // An unknown id or field name gives an empty string, and the return value is then 0.
    if (found != s.requests.end() && field) {
      std::string name = field;
      const RequestState& request = found->second;
      if (name == "state")
        value = request.state;
      else if (name == "status")
        value = request.status;
      else if (name == "reason")
        value = request.reason;
      else if (name == "headers")
        value = request.headers;
      else if (name == "body")
        value = request.body;
    }
  }
  return copy_out(value, buffer, size);
}

BOOL kavrin_standin_post_message(const char* source, const char* text) {
  if (!newest_view) return FALSE;
  Ref<WebView> keep(newest_view);
  // Raised as a string message, so a null text becomes an empty string and is quoted when read as
  // JSON.
  keep->post_message(source ? source : "", text ? text : "", true);
  return TRUE;
}

BOOL kavrin_standin_post_json(const char* source, const char* json) {
  if (!newest_view) return FALSE;
  Ref<WebView> keep(newest_view);
  // A null JSON text is sent as null, so handlers always get valid JSON.
  keep->post_message(source ? source : "", json ? json : "null", false);
  return TRUE;
}

BOOL kavrin_standin_navigate(const char* uri) {
  if (!newest_view) return FALSE;
  Ref<WebView> keep(newest_view);
  // Unlike Navigate, an empty address is not refused here, and the events run at once inside this
  // call rather than from the loop.
  keep->navigate(widen(uri ? uri : ""));
  return TRUE;
}

// Null once the newest controller's parent is closed, or before any controller exists.
HWND kavrin_standin_parent_window(void) { return newest_parent; }

}  // extern "C"
