// The stand-in run-time keeps the run-time's rules that the backend's tests
// lean on without seeing them: creation completes from the message loop,
// never inside the call; other threads are refused; a raised request reports
// how it was answered; failures come where they were asked for; nothing it
// made outlives its last reference.
#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "webview2_standin/standin_control.h"

namespace {

using kavrin::standin::Entry;

// A completion or event handler over a function.
template <class Interface, class A, class B>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(A, B)> invoke) : invoke_(std::move(invoke)) {}
  // Answers only IID_IUnknown; any other IID, the handler's own interface included, sets out to
  // null and returns E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Deletes the handler when the count reaches zero and returns the count left, 0 after the
  // delete.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Forwards both arguments to the function; its HRESULT goes back to the caller.
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return invoke_(a, b); }

 private:
  std::function<HRESULT(A, B)> invoke_;
  ULONG references_ = 1;
};

using EnvironmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                               ICoreWebView2Controller*>;
using RequestHandler = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebResourceRequestedEventArgs*>;

void pump_waiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Runs the thread's messages until `done`, for a minute at most.
bool pump_until(const std::function<bool()>& done) {
  // GetTickCount64 does not wrap, so the difference below is the elapsed milliseconds.
  ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > 60000) return false;
    pump_waiting();
    // Sleeps up to 50 ms or until a message arrives, so the loop neither spins nor misses a posted
    // completion; skipped once the last dispatch has met the condition.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Returns an HGLOBAL stream that frees its memory on its last Release, holding bytes and rewound
// to the start so a reader sees them from the first byte; null when the stream cannot be made. The
// caller owns its one reference.
IStream* stream_of(const std::string& bytes) {
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Asks once with no buffer for the length without the terminator, then passes length + 1 so the
// terminator lands in the string's own terminating slot.
std::vector<Entry> record() {
  std::string text(kavrin_standin_record(nullptr, 0), '\0');
  kavrin_standin_record(text.data(), text.size() + 1);
  return kavrin::standin::parse_record(text);
}

// True when any entry has this name and this first argument, e.g. "WrongThread" with
// "put_IsVisible".
bool recorded(const std::string& name, const std::string& first) {
  for (const Entry& entry : record())
    if (entry.name == name && !entry.arguments.empty() && entry.arguments[0] == first) return true;
  return false;
}

// Same two-call pattern as record(); an unknown id or field gives length 0 and so "".
std::string field(unsigned id, const char* name) {
  std::string text(kavrin_standin_request_field(id, name, nullptr, 0), '\0');
  kavrin_standin_request_field(id, name, text.data(), text.size() + 1);
  return text;
}

// Takes ownership of text and frees it whatever the result; a failure or null text gives
// "<failed>" so a failed getter shows up in the comparison.
std::wstring text_of(HRESULT result, LPWSTR text) {
  std::wstring out = SUCCEEDED(result) && text ? text : L"<failed>";
  CoTaskMemFree(text);
  return out;
}

class StandIn : public testing::Test {
 protected:
  // Resetting first drops failures and record left by earlier tests; the baseline is taken after
  // it because reset leaves live objects alive.
  void SetUp() override {
    kavrin_standin_reset();
    live_before_ = kavrin_standin_live_objects();
    window_ = CreateWindowExW(0, L"STATIC", L"stand-in test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    // Close comes before the releases, then the view, controller and environment each drop the one
    // reference create() took.
    if (controller_) controller_->Close();
    if (view_) view_->Release();
    if (controller_) controller_->Release();
    if (environment_) environment_->Release();
    DestroyWindow(window_);
    // What a posted completion held goes once the loop has run it.
    pump_waiting();
    EXPECT_EQ(kavrin_standin_live_objects(), live_before_)
        << "objects of the stand-in outlived their references";
  }

  // Environment, then controller and web view, as the backend makes them.
  void create() {
    bool environment_done = false;
    auto* on_environment =
        new EnvironmentDone([&](HRESULT result, ICoreWebView2Environment* environment) {
          environment_done = true;
          EXPECT_EQ(result, S_OK);
          environment_ = environment;
          if (environment_) environment_->AddRef();
          return S_OK;
        });
    // Browser folder null, data folder "C:\\data" and no options object: the first test expects
    // these recorded as "<null>", "C:\\data" and three "<null>" options.
    ASSERT_EQ(
        CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr, on_environment),
        S_OK);
    on_environment->Release();
    // The completion must wait for the loop, never run inside the creating call.
    EXPECT_FALSE(environment_done) << "completed inside the creating call";
    ASSERT_TRUE(pump_until([&] { return environment_done; }));
    ASSERT_TRUE(environment_);

    bool controller_done = false;
    auto* on_controller =
        new ControllerDone([&](HRESULT result, ICoreWebView2Controller* controller) {
          controller_done = true;
          EXPECT_EQ(result, S_OK);
          controller_ = controller;
          if (controller_) controller_->AddRef();
          return S_OK;
        });
    ASSERT_EQ(environment_->CreateCoreWebView2Controller(window_, on_controller), S_OK);
    on_controller->Release();
    EXPECT_FALSE(controller_done) << "completed inside the creating call";
    ASSERT_TRUE(pump_until([&] { return controller_done; }));
    ASSERT_TRUE(controller_);
    // get_CoreWebView2 hands out an added reference, released in TearDown.
    ASSERT_EQ(controller_->get_CoreWebView2(&view_), S_OK);
  }

  HWND window_ = nullptr;
  long live_before_ = 0;
  ICoreWebView2Environment* environment_ = nullptr;
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* view_ = nullptr;
};

TEST_F(StandIn, CreationCompletesFromTheLoopAndOtherThreadsAreRefused) {
  ASSERT_NO_FATAL_FAILURE(create());
  std::vector<Entry> entries = record();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "CreateCoreWebView2EnvironmentWithOptions");
  // With no options object, all three option fields are recorded as null.
  EXPECT_EQ(entries[0].arguments,
            (std::vector<std::string>{"<null>", "C:\\data", "<null>", "<null>", "<null>"}));
  EXPECT_EQ(kavrin_standin_parent_window(), window_);
  // AllowExternalDrop exists only on ICoreWebView2Controller4.
  ICoreWebView2Controller4* newer = nullptr;
  ASSERT_EQ(
      controller_->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(&newer)),
      S_OK);
  EXPECT_EQ(newer->put_AllowExternalDrop(FALSE), S_OK);
  newer->Release();

  HRESULT elsewhere = S_OK;
  // join() makes the other thread's result visible before it is checked.
  std::thread([&] { elsewhere = controller_->put_IsVisible(FALSE); }).join();
  EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);
  EXPECT_TRUE(recorded("WrongThread", "put_IsVisible"));
  BOOL visible = FALSE;
  // The controller starts visible, so TRUE here means the refused put_IsVisible(FALSE) changed
  // nothing.
  EXPECT_EQ(controller_->get_IsVisible(&visible), S_OK);
  EXPECT_TRUE(visible) << "a refused call changed the state";
}

TEST_F(StandIn, RaisedRequestsReportHowTheyWereAnswered) {
  ASSERT_NO_FATAL_FAILURE(create());
  ASSERT_EQ(
      view_->AddWebResourceRequestedFilter(L"http://ipc.*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
      S_OK);
  // Swapped per case; the single registered handler calls whatever it holds at the time.
  std::function<void(ICoreWebView2WebResourceRequestedEventArgs*)> behaviour;
  auto* handler =
      new RequestHandler([&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        behaviour(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(view_->add_WebResourceRequested(handler, &token), S_OK);
  handler->Release();

  // Answers with status 201, reason "Made", two headers and body "answer"; our references to
  // response and body go once the args hold the response.
  auto respond = [&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    IStream* body = stream_of("answer");
    ICoreWebView2WebResourceResponse* response = nullptr;
    EXPECT_EQ(
        environment_->CreateWebResourceResponse(body, 201, L"Made", L"A: 1\r\nB: 2", &response),
        S_OK);
    EXPECT_EQ(args->put_Response(response), S_OK);
    response->Release();
    body->Release();
  };
  ICoreWebView2Deferral* deferral = nullptr;
  unsigned id = 0;
  // Sets the response first, then takes a deferral kept for the case's after step, so the request
  // stays "deferred" until Complete or Release.
  auto defer = [&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    respond(args);
    EXPECT_EQ(args->GetDeferral(&deferral), S_OK);
  };

  struct Case {
    const char* what;
    std::function<void(ICoreWebView2WebResourceRequestedEventArgs*)> during;
    std::function<void()> after;  // once the handlers have returned
    const char* state;
  } cases[] = {
      {"answered at once", respond, [] {}, "at-once"},
      {"left alone", [](auto*) {}, [] {}, "unanswered"},
      {"deferred, completed later on the loop", defer,
       [&] {
         EXPECT_EQ(field(id, "state"), "deferred");
         EXPECT_EQ(deferral->Complete(), S_OK);
         deferral->Release();
       },
       "completed"},
      {"deferred, completed from another thread", defer,
       [&] {
         HRESULT elsewhere = S_OK;
         std::thread([&] { elsewhere = deferral->Complete(); }).join();
         EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);
         deferral->Release();
       },
       "abandoned"},
  };
  std::vector<unsigned> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    behaviour = c.during;
    // Raising runs the handlers on this thread before it returns, so each case's during step has
    // already run when after starts.
    id = kavrin_standin_raise_request("POST", "http://ipc.localhost/x", "Origin: o", "{}", 2);
    ASSERT_NE(id, 0u);
    ids.push_back(id);
    c.after();
    EXPECT_EQ(field(id, "state"), c.state);
  }
  // Only the at-once answer is checked field by field; the deferred ones share the same respond.
  EXPECT_EQ(field(ids[0], "status"), "201");
  EXPECT_EQ(field(ids[0], "reason"), "Made");
  EXPECT_EQ(field(ids[0], "headers"), "A: 1\r\nB: 2");
  EXPECT_EQ(field(ids[0], "body"), "answer");
  EXPECT_EQ(field(ids[2], "body"), "answer");
  // The abandoned case did put a response before the deferral, yet nothing is reported as sent.
  EXPECT_EQ(field(ids[3], "body"), "") << "an abandoned request sent something";

  // The request as the handler reads it, and one that no filter takes.
  std::wstring method, uri, origin;
  std::string body;
  behaviour = [&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ICoreWebView2WebResourceRequest* request = nullptr;
    ASSERT_EQ(args->get_Request(&request), S_OK);
    LPWSTR text = nullptr;
    HRESULT result = request->get_Method(&text);
    method = text_of(result, text);
    text = nullptr;
    result = request->get_Uri(&text);
    uri = text_of(result, text);
    ICoreWebView2HttpRequestHeaders* headers = nullptr;
    ASSERT_EQ(request->get_Headers(&headers), S_OK);
    text = nullptr;
    // The header was raised as "Origin"; looking it up as "origin" expects a case-blind match.
    result = headers->GetHeader(L"origin", &text);
    origin = text_of(result, text);
    headers->Release();
    IStream* content = nullptr;
    ASSERT_EQ(request->get_Content(&content), S_OK);
    char buffer[16];
    ULONG got = 0;
    // One read of up to 16 bytes takes all of the 3-byte body "abc".
    content->Read(buffer, sizeof buffer, &got);
    body.assign(buffer, got);
    content->Release();
    request->Release();
  };
  ASSERT_NE(kavrin_standin_raise_request("PUT", "http://ipc.localhost/y",
                                         "Origin: https://a.example\r\nX: y", "abc", 3),
            0u);
  EXPECT_EQ(method, L"PUT");
  EXPECT_EQ(uri, L"http://ipc.localhost/y");
  EXPECT_EQ(origin, L"https://a.example");
  EXPECT_EQ(body, "abc");
  // No filter matches this uri, so no request is raised and the id is 0.
  EXPECT_EQ(kavrin_standin_raise_request("GET", "https://elsewhere.example/", "", nullptr, 0), 0u);
}

TEST_F(StandIn, FailuresComeWhereTheyWereAskedFor) {
  // Set before creation, it leaves the environment's completion alone and hits only the
  // controller's.
  kavrin_standin_fail("CreateCoreWebView2Controller:completed", E_ABORT);
  bool done = false;
  auto* on_environment =
      new EnvironmentDone([&](HRESULT result, ICoreWebView2Environment* environment) {
        done = true;
        EXPECT_EQ(result, S_OK);
        environment_ = environment;
        environment_->AddRef();
        return S_OK;
      });
  ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, on_environment),
            S_OK);
  on_environment->Release();
  ASSERT_TRUE(pump_until([&] { return done; }));

  done = false;
  HRESULT completed = S_OK;
  // Starts non-null so the check below shows the handler was really given null.
  ICoreWebView2Controller* given = reinterpret_cast<ICoreWebView2Controller*>(1);
  auto* on_controller =
      new ControllerDone([&](HRESULT result, ICoreWebView2Controller* controller) {
        done = true;
        completed = result;
        given = controller;
        return S_OK;
      });
  ASSERT_EQ(environment_->CreateCoreWebView2Controller(window_, on_controller), S_OK);
  on_controller->Release();
  ASSERT_TRUE(pump_until([&] { return done; }));
  EXPECT_EQ(completed, E_ABORT);
  EXPECT_EQ(given, nullptr);

  // A named call fails; the others go on.
  kavrin_standin_reset();
  environment_->Release();
  environment_ = nullptr;
  ASSERT_NO_FATAL_FAILURE(create());
  // Only the named put fails; put_AreDevToolsEnabled on the same settings still succeeds.
  kavrin_standin_fail("put_IsStatusBarEnabled", E_ACCESSDENIED);
  ICoreWebView2Settings* settings = nullptr;
  ASSERT_EQ(view_->get_Settings(&settings), S_OK);
  EXPECT_EQ(settings->put_IsStatusBarEnabled(FALSE), E_ACCESSDENIED);
  EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
  settings->Release();

  // No run-time: the loader's answer.
  kavrin_standin_set_version("");
  // Starts non-null so the check below shows the failing call writes null.
  LPWSTR version = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(version, nullptr);
}

}  // namespace
