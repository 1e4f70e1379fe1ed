// The web view of the Win32 backend: a WebView2 controller in the window's
// client area. Every WebView2 object lives on the loop's thread (a
// single-threaded apartment); an answer made on a worker reaches it through
// the loop's thread's queue (ui_tasks below), never by a call from the worker.
//
// WebView2 creates the environment and the controller through completion
// handlers that the thread's message loop runs. create_webview2 pumps the
// thread's messages until they have run (or a time limit has passed), so
// that the window layer gets the web view or the error in one result, as
// from the other backend; the loop's own tasks run inside that pump as they
// do inside any modal loop.
#include "platform/win32/native_webview.hpp"

#include <windows.h>

#include <WebView2.h>
#include <objbase.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/file_drop.hpp"
#include "platform/win32/webview2_com.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/win32/window_class.hpp"

namespace kavrin::platform::win32 {
namespace {

// How long the run-time may take to make the environment and the controller
// (a first start on a slow machine unpacks and starts the browser).
constexpr DWORD creation_limit_ms = 120000;

// Work for the loop's thread from any thread: a message to a message-only
// window of that thread. Work posted once the window has gone, or when the
// post fails, is kept rather than run elsewhere: it holds WebView2 objects
// that only that thread may touch.
class UiTasks {
 public:
  // On the loop's thread, before the first web view.
  static UiTasks& instance() {
    static UiTasks* tasks = new UiTasks();  // lives as long as the process
    return *tasks;
  }

  DWORD thread() const { return thread_; }

  void post(std::function<void()> task) {
    auto* work = new std::function<void()>(std::move(task));
    if (!window_ || !PostMessageW(window_, task_message, 0, reinterpret_cast<LPARAM>(work))) {
      std::lock_guard lock(mutex_);
      kept_.push_back(work);
    }
  }

 private:
  static constexpr UINT task_message = WM_APP + 7;

  UiTasks() : thread_(GetCurrentThreadId()) {
    static constexpr wchar_t name[] = L"KavrinWebViewTasks";
    if (register_helper_class(name, &procedure))
      window_ = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != task_message) return DefWindowProcW(window, message, wparam, lparam);
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }

  DWORD thread_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::vector<std::function<void()>*> kept_;
};

bool on_ui_thread() { return GetCurrentThreadId() == UiTasks::instance().thread(); }

// The user's UI language as a locale name ("de-DE", or a neutral "de").
std::wstring user_ui_language() {
  wchar_t name[33] = {};  // 32 characters at most
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, 33, LOCALE_ALLOW_NEUTRAL_NAMES) <= 0) return {};
  return name;
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 204:
      return L"No Content";
    case 400:
      return L"Bad Request";
    case 403:
      return L"Forbidden";
    case 404:
      return L"Not Found";
    case 405:
      return L"Method Not Allowed";
    case 500:
      return L"Internal Server Error";
    default:
      return status < 400 ? L"OK" : L"Error";
  }
}

std::vector<std::uint8_t> read_stream(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  std::uint8_t buffer[16384];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (FAILED(hr) || hr == S_FALSE || got == 0) break;
  }
  return bytes;
}

Com<IStream> memory_stream(const std::vector<std::uint8_t>& bytes) {
  Com<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) return stream;
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  const LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return stream;
}

// One environment per data folder, shared by the web views that use it and
// let go with the last of them.
struct SharedEnvironment {
  Com<ICoreWebView2Environment> environment;
};
std::map<std::wstring, std::weak_ptr<SharedEnvironment>>& environments() {
  static std::map<std::wstring, std::weak_ptr<SharedEnvironment>> table;
  return table;
}

// Pumps the thread's messages until `done` or the limit; the error says
// what was awaited. WM_QUIT is posted again for the loop that runs this.
Result<void> pump_until(const bool& done, const char* awaited) {
  const ULONGLONG deadline = GetTickCount64() + creation_limit_ms;
  while (!done) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline)
      return fail(std::string(awaited) + " did not come within " +
                  std::to_string(creation_limit_ms / 1000) + " seconds");
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    MSG message;
    while (!done && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return fail("the program is ending");
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return {};
}

class WebView2WebView;

// One scheme request, from the event until its answer. The WebView2 objects
// are touched on the loop's thread only.
struct PendingRequest {
  Com<ICoreWebView2WebResourceRequestedEventArgs> args;
  Com<ICoreWebView2Deferral> deferral;
  Com<ICoreWebView2Environment> environment;
  std::weak_ptr<WebView2WebView*> owner;  // gone with the web view
  bool in_handler = true;
  std::optional<WebResponse> early;  // answered before the handler returned
  bool answered = false;
};

// What the responder that the portable code holds carries: used once, from
// any thread. Let go of unanswered, the request is dropped.
class RequestSlot {
 public:
  explicit RequestSlot(std::shared_ptr<PendingRequest> request) : request_(std::move(request)) {}
  ~RequestSlot();
  void answer(WebResponse response);

 private:
  std::shared_ptr<PendingRequest> request_;
  std::mutex mutex_;
  bool used_ = false;
};

void keep_unanswered(PendingRequest& request);

// The answer, made on the loop's thread. A response that cannot be made or
// set leaves the request unanswered rather than let it go on to the network.
void apply_response(PendingRequest& request, const WebResponse& response) {
  if (request.answered) return;
  request.answered = true;
  std::wstring headers;
  for (const auto& [name, value] : response.headers)
    headers += widen(name) + L": " + widen(value) + L"\r\n";
  Com<IStream> body = memory_stream(response.body);
  Com<ICoreWebView2WebResourceResponse> answer;
  if (!body || !request.environment ||
      FAILED(request.environment->CreateWebResourceResponse(body.get(), response.status,
                                                            reason_phrase(response.status),
                                                            headers.c_str(), answer.out())) ||
      FAILED(request.args->put_Response(answer.get()))) {
    keep_unanswered(request);
    return;
  }
  if (request.deferral) request.deferral->Complete();
  request.deferral.reset();
  request.args.reset();
}

class WebView2WebView final : public NativeWebView, public WindowContent {
 public:
  WebView2WebView(NativeWindow& window, NativeWebViewOptions options)
      : window_(&window),
        handle_(window_handle(window)),
        options_(std::move(options)),
        self_(std::make_shared<WebView2WebView*>(this)) {}

  ~WebView2WebView() override {
    close();
    if (window_) set_window_content(*window_, nullptr);
  }

  Result<void> create() {
    if (!handle_) return fail("the window has gone");
    const WebView2Loader* loader = webview2_loader();
    if (!loader) return fail("WebView2Loader.dll could not be loaded from the program's folder");
    UiTasks::instance();  // made on this thread: answers from workers come back to it
    if (auto made = environment(*loader); !made) return made;
    if (auto made = controller(); !made) return made;
    settings();
    if (auto made = scripts(); !made) return made;
    if (auto made = schemes_and_messages(); !made) return made;
    set_window_content(*window_, this);
    raise_resize_border(*window_);
    window_resized();
    show_window(*window_);
    // The page loads last, once every script is registered.
    if (HRESULT hr = webview_->Navigate(widen(options_.url).c_str()); FAILED(hr))
      return hresult_error("the web view could not load " + options_.url, hr);
    return {};
  }

  void evaluate_script(const std::string& script) override {
    if (!webview_) return;
    webview_->ExecuteScript(
        widen(script).c_str(),
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; })
            .get());
  }
  std::string url() override {
    LPWSTR source = nullptr;
    if (!webview_ || FAILED(webview_->get_Source(&source))) return {};
    return narrow(co_task_take(source));
  }
  PhysicalPoint position() override {
    RECT bounds{};
    if (controller_) controller_->get_Bounds(&bounds);
    return {bounds.left, bounds.top};
  }
  PhysicalExtent size() override {
    RECT bounds{};
    if (controller_) controller_->get_Bounds(&bounds);
    return {static_cast<std::uint32_t>(std::max<LONG>(0, bounds.right - bounds.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, bounds.bottom - bounds.top))};
  }

  // WindowContent.
  void window_resized() override {
    if (!controller_ || !handle_) return;
    // Minimised, the page neither paints nor runs its timers at full rate.
    const bool minimized = IsIconic(handle_);
    controller_->put_IsVisible(minimized ? FALSE : TRUE);
    if (minimized) return;
    RECT area{};
    GetClientRect(handle_, &area);
    controller_->put_Bounds(area);
  }
  void window_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  void window_focused() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void window_closing() override {
    close();
    window_ = nullptr;
    handle_ = nullptr;
  }

  void keep_dropped(Com<ICoreWebView2Deferral> deferral) {
    if (webview_) dropped_.push_back(std::move(deferral));
  }

 private:
  Result<void> environment(const WebView2Loader& loader) {
    const std::wstring folder =
        options_.data_folder ? options_.data_folder->wstring() : std::wstring();
    if (auto found = environments().find(folder); found != environments().end())
      if ((environment_ = found->second.lock())) return {};

    EnvironmentOptionsValues values;
    values.additional_browser_arguments = widen(options_.browser_arguments);
    values.language = options_.language.empty() ? user_ui_language() : widen(options_.language);
    values.target_compatible_browser_version = KAVRIN_WEBVIEW2_TARGET_VERSION;
    auto environment_options = make_environment_options(std::move(values));

    bool done = false;
    HRESULT result = E_FAIL;
    auto shared = std::make_shared<SharedEnvironment>();
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&done, &result, shared](HRESULT code, ICoreWebView2Environment* made) {
          result = code;
          if (SUCCEEDED(code)) shared->environment = Com<ICoreWebView2Environment>::share(made);
          done = true;
          return S_OK;
        });
    HRESULT hr = loader.create_environment(nullptr, folder.empty() ? nullptr : folder.c_str(),
                                           environment_options.get(), completed.get());
    if (FAILED(hr)) return hresult_error("the WebView2 environment could not be created", hr);
    if (auto waited = pump_until(done, "the WebView2 environment"); !waited) return waited;
    if (FAILED(result) || !shared->environment)
      return hresult_error("the WebView2 environment could not be created",
                           FAILED(result) ? result : E_POINTER);
    environments()[folder] = shared;
    environment_ = std::move(shared);
    return {};
  }

  Result<void> controller() {
    bool done = false;
    HRESULT result = E_FAIL;
    Com<ICoreWebView2Controller> made_controller;
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&](HRESULT code, ICoreWebView2Controller* made) {
          result = code;
          if (SUCCEEDED(code)) made_controller = Com<ICoreWebView2Controller>::share(made);
          done = true;
          return S_OK;
        });
    HRESULT hr = environment_->environment->CreateCoreWebView2Controller(handle_, completed.get());
    if (FAILED(hr)) return hresult_error("the WebView2 controller could not be created", hr);
    if (auto waited = pump_until(done, "the WebView2 controller"); !waited) return waited;
    if (FAILED(result) || !made_controller)
      return hresult_error("the WebView2 controller could not be created",
                           FAILED(result) ? result : E_POINTER);
    controller_ = std::move(made_controller);
    // The window may have gone while the pump ran.
    if (!IsWindow(handle_)) {
      close();
      return fail("the window has gone");
    }
    hr = controller_->get_CoreWebView2(webview_.out());
    if (FAILED(hr) || !webview_) {
      close();
      return hresult_error("the WebView2 controller has no web view", FAILED(hr) ? hr : E_POINTER);
    }
    if (options_.on_file_drag) {
      // Outside drops come to our own drop target instead (file_drop.cpp).
      if (auto newer =
              Com<ICoreWebView2Controller4>::query(controller_.get(), IID_ICoreWebView2Controller4))
        newer->put_AllowExternalDrop(FALSE);
      drop_target_ = register_file_drop_target(handle_, options_.on_file_drag);
    }
    if (options_.transparent)
      if (auto newer =
              Com<ICoreWebView2Controller2>::query(controller_.get(), IID_ICoreWebView2Controller2))
        newer->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    return {};
  }

  void settings() {
    Com<ICoreWebView2Settings> settings;
    if (FAILED(webview_->get_Settings(settings.out())) || !settings) return;
    settings->put_IsStatusBarEnabled(FALSE);
    // Off whatever the window's "devtools" says.
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsZoomControlEnabled(options_.zoom_hotkeys ? TRUE : FALSE);
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    if (options_.user_agent)
      if (auto newer =
              Com<ICoreWebView2Settings2>::query(settings.get(), IID_ICoreWebView2Settings2))
        newer->put_UserAgent(widen(*options_.user_agent).c_str());
  }

  // The scripts in order, each registered before the next is asked for, so
  // that they run in the page in this order.
  Result<void> scripts() {
    for (const UserScript& script : options_.scripts) {
      bool done = false;
      HRESULT result = E_FAIL;
      auto completed =
          make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
              IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
              [&done, &result](HRESULT code, LPCWSTR) {
                result = code;
                done = true;
                return S_OK;
              });
      HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(widen(script.text).c_str(),
                                                                 completed.get());
      if (SUCCEEDED(hr))
        if (auto waited = pump_until(done, "a page script's registration"); !waited) return waited;
      if (SUCCEEDED(hr)) hr = result;
      if (FAILED(hr)) return hresult_error("a page script could not be registered", hr);
    }
    return {};
  }

  Result<void> schemes_and_messages() {
    const std::string word = options_.https_schemes ? "https://" : "http://";
    for (const std::string& scheme : options_.schemes) {
      prefixes_.push_back(word + scheme + ".");
      HRESULT hr = webview_->AddWebResourceRequestedFilter(widen(prefixes_.back() + "*").c_str(),
                                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(hr)) return hresult_error("the scheme " + scheme + " could not be registered", hr);
    }
    HRESULT hr = webview_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              scheme_request(args);
              return S_OK;
            })
            .get(),
        &tokens_.request);
    if (FAILED(hr)) return hresult_error("the web view's requests could not be taken", hr);
    hr = webview_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              message(args);
              return S_OK;
            })
            .get(),
        &tokens_.message);
    if (FAILED(hr)) return hresult_error("the web view's messages could not be taken", hr);
    // The page that dropped requests came from is going: they go with it.
    hr = webview_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
              dropped_.clear();
              return S_OK;
            })
            .get(),
        &tokens_.navigation);
    if (FAILED(hr)) return hresult_error("the web view's navigations could not be followed", hr);
    return {};
  }

  void scheme_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Com<ICoreWebView2WebResourceRequest> request;
    if (!args || FAILED(args->get_Request(request.out())) || !request) return;
    WebRequest web;
    LPWSTR text = nullptr;
    if (SUCCEEDED(request->get_Uri(&text))) web.url = narrow(co_task_take(text));
    text = nullptr;
    if (SUCCEEDED(request->get_Method(&text))) web.method = narrow(co_task_take(text));
    if (web.method.empty()) web.method = "GET";
    // The filter's wildcard is wider than a prefix: anything else is the engine's.
    if (std::none_of(prefixes_.begin(), prefixes_.end(),
                     [&](const std::string& prefix) { return web.url.starts_with(prefix); }))
      return;
    Com<ICoreWebView2HttpRequestHeaders> headers;
    Com<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (SUCCEEDED(request->get_Headers(headers.out())) && headers &&
        SUCCEEDED(headers->GetIterator(iterator.out())) && iterator) {
      BOOL more = FALSE;
      while (SUCCEEDED(iterator->get_HasCurrentHeader(&more)) && more) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)))
          web.headers.emplace_back(narrow(co_task_take(name)), narrow(co_task_take(value)));
        if (FAILED(iterator->MoveNext(&more)) || !more) break;
      }
    }
    Com<IStream> content;
    if (SUCCEEDED(request->get_Content(content.out()))) web.body = read_stream(content.get());

    auto pending = std::make_shared<PendingRequest>();
    pending->args = Com<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
    pending->environment = Com<ICoreWebView2Environment>::share(environment_->environment.get());
    pending->owner = self_;
    if (!options_.on_scheme_request) {
      apply_response(*pending, {404, {}, {}});
      return;
    }
    {
      auto slot = std::make_shared<RequestSlot>(pending);
      options_.on_scheme_request(
          std::move(web), [slot](WebResponse response) { slot->answer(std::move(response)); });
    }
    pending->in_handler = false;
    if (pending->early) {
      // Answered at once: no deferral needed.
      WebResponse response = std::move(*pending->early);
      pending->early.reset();
      apply_response(*pending, response);
      return;
    }
    if (!pending->answered) pending->args->GetDeferral(pending->deferral.out());
  }

  void message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!options_.on_message || !args) return;
    LPWSTR text = nullptr;
    // Only texts: anything else a page posts is not a bridge message.
    if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return;
    std::string posted = narrow(co_task_take(text));
    LPWSTR source = nullptr;
    std::string document = SUCCEEDED(args->get_Source(&source)) ? narrow(co_task_take(source)) : "";
    options_.on_message(std::move(posted), std::move(document));
  }

  void close() {
    dropped_.clear();
    drop_target_.reset();
    if (webview_) {
      webview_->remove_WebResourceRequested(tokens_.request);
      webview_->remove_WebMessageReceived(tokens_.message);
      webview_->remove_NavigationStarting(tokens_.navigation);
      webview_.reset();
    }
    if (controller_) {
      controller_->Close();
      controller_.reset();
    }
    environment_.reset();
    // Answers still on their way find no web view.
    self_.reset();
  }

  struct Tokens {
    EventRegistrationToken request{}, message{}, navigation{};
  };

  NativeWindow* window_;
  HWND handle_;
  NativeWebViewOptions options_;
  std::shared_ptr<WebView2WebView*> self_;
  std::shared_ptr<SharedEnvironment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> webview_;
  std::vector<std::string> prefixes_;
  Tokens tokens_;
  // Requests that the bridge dropped: never answered, so that nothing reaches
  // the page and nothing goes on to the network; let go with their page.
  std::vector<Com<ICoreWebView2Deferral>> dropped_;
  std::unique_ptr<FileDropTarget> drop_target_;
};

// Kept by its web view, never answered, until its page goes; a request that
// was to be answered at once (still inside the event) takes a deferral for
// that.
void keep_unanswered(PendingRequest& request) {
  request.answered = true;
  if (!request.deferral && request.args) request.args->GetDeferral(request.deferral.out());
  auto owner = request.owner.lock();
  if (owner && request.deferral) (*owner)->keep_dropped(std::move(request.deferral));
  request.deferral.reset();
  request.args.reset();
}

RequestSlot::~RequestSlot() {
  bool used;
  {
    std::lock_guard lock(mutex_);
    used = used_;
  }
  if (used) return;
  // Dropped: the deferral is kept, unanswered, by its web view.
  auto drop = [request = std::move(request_)] {
    if (!request->answered) keep_unanswered(*request);
  };
  UiTasks::instance().post(std::move(drop));
}

void RequestSlot::answer(WebResponse response) {
  {
    std::lock_guard lock(mutex_);
    if (used_) return;
    used_ = true;
  }
  if (on_ui_thread() && request_->in_handler) {
    request_->early = std::move(response);
    return;
  }
  UiTasks::instance().post(
      [request = request_, response = std::move(response)] { apply_response(*request, response); });
}

}  // namespace

Result<std::shared_ptr<NativeWebView>> create_webview2(NativeWindow& window,
                                                       NativeWebViewOptions options) {
  auto webview = std::make_shared<WebView2WebView>(window, std::move(options));
  if (auto created = webview->create(); !created) return std::move(created).take_error();
  return std::shared_ptr<NativeWebView>(std::move(webview));
}

}  // namespace kavrin::platform::win32
