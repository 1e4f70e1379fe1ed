// The control surface of the stand-in WebView2 run-time, a test build of
// WebView2Loader.dll (target kavrin_webview2_standin, in a folder of its own:
// it never lands beside the real program unless a test copies it there). It
// exports the loader's two functions over COM objects of its own, written
// against WebView2.h's interfaces, so that the Windows backend can be driven
// under Wine, where no run-time exists.
//
// What it covers: environment (options read through their getters,
// CreateCoreWebView2Controller, CreateWebResourceResponse), controller
// (bounds, visibility, focus, parent moves, Close, ICoreWebView2Controller4's
// AllowExternalDrop), web view (settings, document-created scripts, Navigate,
// ExecuteScript, Source, resource filters and requests with deferrals, web
// messages, navigation events), settings (the base puts and
// ICoreWebView2Settings2..9's), request, response, deferral and message
// arguments. Creation completes through the calling thread's message queue,
// as the run-time does (a hidden message window of that thread; never inside
// the creating call). Every other method is E_NOTIMPL.
//
// What it cannot show: painting, the engine's own request handling (a request
// left unanswered is only recorded, never sent anywhere), focus inside the
// browser, real drags, or any behaviour of a real browser process; nor the
// real loader's reading of the WEBVIEW2_* variables and the WebView2
// policies (it takes the folders and options as given).
//
// The record: one entry per call, in order. An entry is a name and its
// arguments, each UTF-8 text; as text it is one line, fields separated by a
// tab, with "\\", "\t", "\n", "\r" and other bytes below 0x20 as "\xHH"
// escaped, and a null string written as "<null>". Names are the interface
// methods' own ("put_Bounds", "AddScriptToExecuteOnDocumentCreated", ...);
// a call from a thread other than the object's creator fails with
// RPC_E_WRONG_THREAD and is recorded as "WrongThread" + the method's name.
// Entries the stand-in adds itself: "Request" id (a raised scheme request),
// "Answered" id how status reason headers body (how: "at-once" when the
// handler set a response before it returned, "deferred" when the response
// came with a deferral's Complete), "Unanswered" id (handlers returned, no
// response and no deferral; or a deferral completed without a response:
// the run-time would send such a request on to the network), "Deferred" id, "Abandoned" id (a
// deferral released without Complete), "Message" source text, "Navigation" uri, "Completed" method
// hresult (a completion handler about to be called, the result as "0x0" or "0x80004005"),
// "Unfiltered" id uri (a raised request that no filter takes), "Command"
// file word (one command file run), "NoWebView" file, "NotImplemented"
// method (a call the stand-in answers with E_NOTIMPL). Not recorded: AddRef,
// Release, QueryInterface, and the getters and header calls of requests,
// responses, headers, iterators and event arguments (still bound to their
// thread); recorded of them: put_Response, GetDeferral, Complete, put_Cancel.
// Arguments as recorded: bounds "left,top,right,bottom"; booleans "0"/"1";
// enum values as decimal numbers; the environment's entry
// "CreateCoreWebView2EnvironmentWithOptions" browserFolder dataFolder
// AdditionalBrowserArguments Language TargetCompatibleBrowserVersion.
//
// In-process (a test that loads the DLL): the functions below. Out of
// process (the real kavrin.exe under Wine with the stand-in beside it):
//   KAVRIN_WEBVIEW2_STANDIN_LOG       a file; every entry is appended to it
//                                     as one line, flushed at once.
//   KAVRIN_WEBVIEW2_STANDIN_FAIL      "call=hresult;call=hresult" (hresult in
//                                     hexadecimal): failures in force from
//                                     the start, as kavrin_standin_fail gives.
//   KAVRIN_WEBVIEW2_STANDIN_COMMANDS  a folder, polled on the thread of the
//                                     newest web view by a timer; each file
//                                     not ending in ".tmp" is one command,
//                                     run in name order, then deleted
//                                     (write "x.tmp", then rename it). Its
//                                     first line is the command word, then
//                                     "key value" lines up to an empty line,
//                                     then the body to the end of the file:
//     request   method M / uri U / header "Name: value" (repeated); body.
//               The request's id in the record is the command file's name.
//     message   source S; body = the posted text.
//     json      source S; body = a posted non-string (JSON) message.
//     navigate  uri U.
//     fail      call C / hresult 0x80004005 (hexadecimal).
// Lines end in "\n" ("\r\n" is taken too).
#ifndef KAVRIN_TESTS_WIN32_WEBVIEW2_STANDIN_STANDIN_CONTROL_H
#define KAVRIN_TESTS_WIN32_WEBVIEW2_STANDIN_STANDIN_CONTROL_H

#include <windows.h>

#include <stddef.h>

#ifdef KAVRIN_STANDIN_BUILDING
#define KAVRIN_STANDIN_API __declspec(dllexport)
#else
#define KAVRIN_STANDIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Clears the record, the failures, the raised requests and the version; the
// live objects stay as they are.
KAVRIN_STANDIN_API void kavrin_standin_reset(void);

// The record so far as text (the format above), copied into buffer (size
// bytes, always terminated when size > 0); returns the length it needs
// without the terminator.
KAVRIN_STANDIN_API size_t kavrin_standin_record(char* buffer, size_t size);

// COM objects of the stand-in alive now (environments, controllers, web
// views, settings, requests, responses, headers, deferrals, event
// arguments); the caller's objects (options, handlers, streams) are not
// counted.
KAVRIN_STANDIN_API long kavrin_standin_live_objects(void);

// From now on (until reset) the named call fails with result. The names are
// the recorded ones; a completion handler's result is "<method>:completed"
// ("CreateCoreWebView2EnvironmentWithOptions:completed",
// "CreateCoreWebView2Controller:completed",
// "AddScriptToExecuteOnDocumentCreated:completed", "ExecuteScript:completed").
// A failing call is recorded, then fails.
KAVRIN_STANDIN_API void kavrin_standin_fail(const char* call, HRESULT result);

// The version that GetAvailableCoreWebView2BrowserVersionString answers; null
// or empty: no run-time (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)). Default
// "1.0.0.0".
KAVRIN_STANDIN_API void kavrin_standin_set_version(const char* version);

// Raises a scheme request on the newest web view, on the calling thread
// (which must be the web view's): headers are "Name: value" lines separated
// by "\r\n" or "\n". Returns the request's id (1, 2, ...; "Request" in the
// record), or 0 when there is no web view or no filter matches uri.
KAVRIN_STANDIN_API unsigned kavrin_standin_raise_request(const char* method, const char* uri,
                                                         const char* headers, const void* body,
                                                         size_t body_size);

// A raised request's state, copied as kavrin_standin_record does. Fields:
// "state" ("unanswered", "at-once", "deferred" (a deferral not yet
// completed), "completed", "abandoned"), "status", "reason", "headers" (as
// the response was given them), "body" (bytes as given). Unknown id or field:
// returns 0 and writes "".
KAVRIN_STANDIN_API size_t kavrin_standin_request_field(unsigned id, const char* field, char* buffer,
                                                       size_t size);

// Posts a message to the newest web view's WebMessageReceived handlers, on
// the calling thread. text is the posted string; for kavrin_standin_post_json
// it is a JSON value that is not a string (TryGetWebMessageAsString fails with
// E_INVALIDARG, as the run-time's does). Returns false without a web view.
KAVRIN_STANDIN_API BOOL kavrin_standin_post_message(const char* source, const char* text);
KAVRIN_STANDIN_API BOOL kavrin_standin_post_json(const char* source, const char* json);

// The newest web view navigates to uri, as the page itself would: its
// NavigationStarting handlers run (one may cancel it: then only
// NavigationCompleted, failed), then its Source changes and its
// SourceChanged, ContentLoading and NavigationCompleted (success) handlers
// run. Navigate does the same later, from the loop. Returns false without a
// web view.
KAVRIN_STANDIN_API BOOL kavrin_standin_navigate(const char* uri);

// The window of the newest controller's parent (put_ParentWindow or the
// creation's), or null.
KAVRIN_STANDIN_API HWND kavrin_standin_parent_window(void);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <vector>

namespace kavrin::standin {

// One entry of the record, unescaped.
struct Entry {
  std::string name;
  std::vector<std::string> arguments;
};

// Reads the record's text (from kavrin_standin_record or the log file).
inline std::vector<Entry> parse_record(const std::string& text) {
  std::vector<Entry> entries;
  std::vector<std::string> fields(1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  auto end_line = [&] {
    if (fields.size() > 1 || !fields[0].empty())
      entries.push_back({fields[0], std::vector<std::string>(fields.begin() + 1, fields.end())});
    fields.assign(1, std::string());
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      end_line();
    } else if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < text.size()) {
      char e = text[++i];
      if (e == 'n')
        fields.back() += '\n';
      else if (e == 't')
        fields.back() += '\t';
      else if (e == 'r')
        fields.back() += '\r';
      else if (e == 'x' && i + 2 < text.size()) {
        fields.back() += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        i += 2;
      } else
        fields.back() += e;
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  end_line();
  return entries;
}

}  // namespace kavrin::standin
#endif  // __cplusplus

#endif  // KAVRIN_TESTS_WIN32_WEBVIEW2_STANDIN_STANDIN_CONTROL_H
