// The whole Windows program over the stand-in WebView2 run-time: kavrin.exe
// and the stand-in's WebView2Loader.dll are copied into a folder of the
// test's and the program is started once for the suite. It is checked from
// outside only: through the stand-in's record (a log file) and the commands
// that the test drops into the stand-in's command folder, which raise scheme
// requests, posted messages and navigations on the program's web view.
#include <windows.h>

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/wide_text.hpp"
#include "win32/program/program_copy.hpp"
#include "win32/toast_stand_in_registration.hpp"
#include "win32/webview2_standin/standin_control.h"

namespace {

using kavrin::platform::win32::narrow;
using kavrin::platform::win32::widen;
using kavrin::standin::Entry;
using Entries = std::vector<Entry>;
using kavrin::testing::make_folders;
using kavrin::testing::start_program;
using kavrin::testing::windows_path;

const std::string service_url = KAVRIN_SERVICE_URL;
// The service's origin, as the page's requests carry it.
const std::string service_origin =
    service_url.substr(0, service_url.find('/', service_url.find("://") + 3));
// Expected word for word as the third argument of CreateCoreWebView2EnvironmentWithOptions; any
// change to the program's browser arguments must be made here too.
const std::string default_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

// A condition on a loaded machine: a minute and more is not a failure yet.
constexpr ULONGLONG patience_ms = 180000;

std::string read_file(const std::wstring& path) {
  // Every share mode is granted so the record, the toast log and the output file can be read while
  // the program or the loaded DLLs still hold them open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // A file that does not exist yet reads as empty, so polling before the first record line is
  // written simply finds nothing and tries again.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

bool write_file(const std::wstring& path, const std::string& text) {
  // No sharing and CREATE_ALWAYS: the command file is truncated if it exists and nobody can open
  // it until it is closed.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  // A short write counts as failure as well as a failed call.
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
            wrote == text.size();
  CloseHandle(file);
  return ok;
}

// Depth first: a folder's files and subfolders are removed before RemoveDirectoryW, which only
// removes an empty folder; every failure is ignored, so a missing folder is a no-op.
void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

std::wstring local_app_data() {
  PWSTR path = nullptr;
  std::wstring out;
  // The path is freed whether or not the call succeeded; on failure the result stays empty and the
  // data folder would become just "\" plus the identifier.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) out = path;
  CoTaskMemFree(path);
  return out;
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Each argument is cut to 160 characters so that failure messages showing whole scripts or bodies
// stay readable.
std::string describe(const Entries& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    text += entry.name;
    for (const std::string& argument : entry.arguments)
      text.append(" | ").append(argument.substr(0, 160));
    text += "\n";
  }
  return text;
}

// The index of the first entry named `name` (whose first argument is
// `first`, when given), or -1.
long find(const Entries& entries, const std::string& name,
          std::optional<std::string> first = std::nullopt) {
  // A first argument is required to exist before it is compared, so entries without arguments
  // never match a search by id.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name &&
        (!first || (!entries[i].arguments.empty() && entries[i].arguments[0] == *first)))
      return static_cast<long>(i);
  return -1;
}

long find_last(const Entries& entries, const std::string& name) {
  // Counts down with the post-decrement test, so an empty list never enters the loop and index 0
  // is still visited.
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i].name == name) return static_cast<long>(i);
  return -1;
}

std::string argument(const Entries& entries, long index, size_t which) {
  // Out-of-range lookups give marker texts instead of throwing, so an EXPECT_EQ on a missing entry
  // fails with a readable value.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return "<no entry>";
  const auto& arguments = entries[static_cast<size_t>(index)].arguments;
  return which < arguments.size() ? arguments[which] : "<no argument>";
}

// The program, started once for the suite.
class ProgramOverStandin : public testing::Test {
 protected:
  // Any failure here is stored in setup_error_ and returned from, rather than asserted, so that
  // every test's SetUp can report it along with the output and the record.
  static void SetUpTestSuite() {
    folder_ = windows_path(KAVRIN_TEST_FOLDER);
    remove_tree(folder_);
    make_folders(folder_);
    commands_ = folder_ + L"\\commands";
    CreateDirectoryW(commands_.c_str(), nullptr);
    log_ = folder_ + L"\\standin-log.txt";
    output_ = folder_ + L"\\output.txt";
    std::wstring program = folder_ + L"\\kavrin.exe";
    // Copies: the real loader beside the build's kavrin.exe stays untouched.
    if (!CopyFileW(windows_path(KAVRIN_PROGRAM).c_str(), program.c_str(), FALSE) ||
        !CopyFileW(windows_path(KAVRIN_STANDIN_DLL).c_str(),
                   (folder_ + L"\\WebView2Loader.dll").c_str(), FALSE)) {
      setup_error_ =
          "could not copy the program and the stand-in: " + std::to_string(GetLastError());
      return;
    }
    // The first start makes the data folder, parents and all.
    data_folder_ = local_app_data() + L"\\" + widen(KAVRIN_IDENTIFIER);
    // Removed before the start so the environment test can see that the program itself made the
    // folder.
    remove_tree(data_folder_);

    // The page's toasts go to the tests' own WinRT component: Wine has none.
    toast_log_ = folder_ + L"\\toast-log.txt";
    // Registered before the program starts and kept until TearDownTestSuite resets it, so the
    // registration lasts as long as the program can show toasts.
    toasts_ = std::make_unique<kavrin::testing::ToastStandInRegistration>(
        L"Z:" + windows_path(KAVRIN_TOAST_STAND_IN));
    // These variables reach the program because start_program passes a null environment, so the
    // child inherits the test's own; they are cleared right after the start so later processes
    // started by this test binary do not inherit them.
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_LOG", toast_log_.c_str());
    SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_LOG", log_.c_str());
    SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_COMMANDS", commands_.c_str());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The handle is made inheritable so the child can write to it; FILE_SHARE_READ lets read_file
    // open the same file while it is still being written.
    HANDLE output = CreateFileW(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, 0, nullptr);
    bool started = start_program(program, folder_, output, process_);
    // Saved at once: CloseHandle and SetEnvironmentVariableW below may overwrite the thread's last
    // error.
    DWORD error = GetLastError();
    // Only the test's copy is closed; the program keeps its inherited handle.
    CloseHandle(output);
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_LOG", nullptr);
    SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_COMMANDS", nullptr);
    if (!started) {
      setup_error_ = "could not start the program: " + std::to_string(error);
      return;
    }
    // Started: the page is loaded once its first navigation is reported.
    start_ = wait_until([](const Entries& e) { return find(e, "Navigation") >= 0; },
                        "the page to be loaded");
    if (find(start_, "Navigation") < 0) setup_error_ = "the program did not load its page";
  }

  // Ends the program only if it is still running (the closing test normally ends it first), then
  // waits without limit so the handles are closed on a process that has exited.
  static void TearDownTestSuite() {
    toasts_.reset();
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = {};
  }

  // Each test fails up front when the suite could not start the program, instead of timing out in
  // its own waits.
  void SetUp() override {
    if (!setup_error_.empty())
      FAIL() << setup_error_ << "\noutput:\n"
             << read_file(output_) << "\nrecord:\n"
             << describe(record());
  }

  static Entries record() { return kavrin::standin::parse_record(read_file(log_)); }

  // A zero timeout only asks whether the process has already ended.
  static bool ended() { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }

  // Polls the record until `done`; a failure (with the record) after a
  // generous wait or when the program has ended.
  static Entries wait_until(const std::function<bool(const Entries&)>& done,
                            const std::string& what) {
    // GetTickCount64 is used so the elapsed time cannot wrap during the wait.
    ULONGLONG start = GetTickCount64();
    for (;;) {
      Entries entries = record();
      if (done(entries)) return entries;
      // An ended program fails the wait at once rather than after the full patience_ms.
      if (ended() || GetTickCount64() - start > patience_ms) {
        ADD_FAILURE() << (ended() ? "the program ended" : "timed out") << " while waiting for "
                      << what << "\noutput:\n"
                      << read_file(output_) << "\nrecord:\n"
                      << describe(entries);
        // The last record is returned even after a failure, so the caller's own checks run against
        // it and report what was actually there.
        return entries;
      }
      Sleep(50);
    }
  }

  // Hands the stand-in one command; returns its name, the id it is recorded under.
  static std::string command(const std::string& word, const std::string& text) {
    // Numbered from 1 with three zero-padded digits: the first request command is "001-request",
    // and names sort by sending order up to 999; snprintf cuts a long word to fit the 32
    // characters.
    char name[32];
    std::snprintf(name, sizeof name, "%03d-%s", ++commands_sent_, word.c_str());
    std::wstring path = commands_ + L"\\" + widen(name);
    // Written aside, then renamed: the stand-in never reads half a command.
    EXPECT_TRUE(write_file(path + L".tmp", text));
    EXPECT_TRUE(MoveFileExW((path + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    return name;
  }

  // The invoke key that the program put into its bridge script.
  static std::string invoke_key() {
    // The key is read from the first AddScriptToExecuteOnDocumentCreated script in the startup
    // snapshot that contains this marker, up to the next double quote; with no closing quote,
    // substr takes the rest of the script.
    const std::string marker = "const invokeKey = JSON.parse('\"";
    for (const Entry& entry : start_) {
      if (entry.name != "AddScriptToExecuteOnDocumentCreated" || entry.arguments.empty()) continue;
      size_t at = entry.arguments[0].find(marker);
      if (at == std::string::npos) continue;
      at += marker.size();
      return entry.arguments[0].substr(at, entry.arguments[0].find('"', at) - at);
    }
    return "<no key found>";
  }

  // A call of the page's bridge script over the scheme.
  static std::string scheme_call(const std::string& encoded_command, const std::string& key,
                                 const std::string& body, const std::string& extra_headers = "") {
    // The command text is the word "request", one "name value" line per field, one "header" line
    // per header (extra_headers must end each line with "\n"), a blank line, then the body;
    // callback 11 and error 12 are fixed, so only the command, key, body and extra headers vary.
    return command("request",
                   "request\nmethod POST\nuri http://ipc.localhost/" + encoded_command +
                       "\nheader Content-Type: application/json\nheader Kavrin-Callback: 11\n"
                       "header Kavrin-Error: 12\nheader Kavrin-Invoke-Key: " +
                       key + "\nheader Origin: " + service_origin + "\n" + extra_headers + "\n" +
                       body);
  }

  // The "Answered" entry of a request, once there is one.
  static Entries answered(const std::string& id) {
    // The id is the command file's name, which the record carries as the first argument of the
    // request's entries.
    return wait_until([&](const Entries& e) { return find(e, "Answered", id) >= 0; },
                      "the answer to " + id);
  }

  // Static members are shared by every test in the suite: the tests rely on the one running
  // program and on their order, since the last test ends it and reads wrong_key_sent_, which only
  // AWrongKeyGetsNothingAndIsLetGoWithItsPage sets.
  static inline std::wstring folder_, commands_, log_, output_, data_folder_, toast_log_;
  static inline std::unique_ptr<kavrin::testing::ToastStandInRegistration> toasts_;
  static inline PROCESS_INFORMATION process_{};
  static inline std::string setup_error_;
  static inline Entries start_;
  // Only command() increments this, so command names stay unique for the whole suite.
  static inline int commands_sent_ = 0;
  static inline bool wrong_key_sent_ = false;
};

TEST_F(ProgramOverStandin, CreatesTheEnvironmentWithItsDataFolderArgumentsAndLanguage) {
  // The arguments are read by position: 0 the browser folder, 1 the data folder, 2 the browser
  // arguments, 3 the language and 4 the target version, as the checks below take them.
  long environment = find(start_, "CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_GE(environment, 0) << describe(start_);
  EXPECT_EQ(argument(start_, environment, 0), "<null>")
      << "no browser folder: the installed run-time";
  EXPECT_EQ(argument(start_, environment, 1), narrow(data_folder_.c_str()));
  EXPECT_TRUE(is_folder(data_folder_)) << "the data folder was not created";
  EXPECT_EQ(argument(start_, environment, 2), default_arguments);
  // LCIDToLocaleName returns the number of characters written, 0 on failure, so the ASSERT_GT
  // guards the comparison after it.
  wchar_t language[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(LCIDToLocaleName(GetUserDefaultUILanguage(), language, LOCALE_NAME_MAX_LENGTH,
                             LOCALE_ALLOW_NEUTRAL_NAMES),
            0);
  EXPECT_EQ(argument(start_, environment, 3), narrow(language));
  // The SDK's own product version: the oldest run-time that has what it uses.
  const std::string target = argument(start_, environment, 4);
  EXPECT_TRUE(target != "<null>" && target.find('.') != std::string::npos) << target;
  // The assertion above makes the first index at least 0, so the first and last matches being
  // equal means exactly one environment was created.
  EXPECT_EQ(find(start_, "CreateCoreWebView2EnvironmentWithOptions", std::nullopt),
            find_last(start_, "CreateCoreWebView2EnvironmentWithOptions"))
      << "one environment for the one data folder";
  EXPECT_GE(find(start_, "CreateCoreWebView2Controller"), 0);
}

TEST_F(ProgramOverStandin, SettingsAreTheProgramsWhateverTheRunTimeDefaults) {
  // The last put of each setting is what the page gets.
  auto last_put = [&](const std::string& name) {
    // A setting never put gives -1 here, and argument then yields "<no entry>", so each
    // expectation fails with that text.
    long at = find_last(start_, name);
    return argument(start_, at, 0);
  };
  EXPECT_EQ(last_put("put_IsStatusBarEnabled"), "0");
  EXPECT_EQ(last_put("put_AreDevToolsEnabled"), "0");
  EXPECT_EQ(last_put("put_IsZoomControlEnabled"), "0");
  EXPECT_EQ(last_put("put_IsScriptEnabled"), "1");
  EXPECT_EQ(last_put("put_IsWebMessageEnabled"), "1");
}

TEST_F(ProgramOverStandin, RegistersTheScriptsInOrderThenLoadsTheServiceLast) {
  std::vector<std::string> scripts;
  std::vector<long> at;
  // Scripts are collected in record order, with their record indexes in `at`, so the landmark list
  // below checks registration order as well as content.
  for (size_t i = 0; i < start_.size(); ++i)
    if (start_[i].name == "AddScriptToExecuteOnDocumentCreated") {
      scripts.push_back(start_[i].arguments.at(0));
      at.push_back(static_cast<long>(i));
    }
  // The post-message channel first, then the rows of the table, each known
  // by a text that only it has.
  const char* landmarks[] = {
      "window.chrome.webview.postMessage",       // ipc_post_script
      "'isKavrin'",                              // marker_script
      "const invokeKey = JSON.parse('\"",        // bridge_init_script
      "currentWebview",                          // metadata_script
      "convertFileSrc",                          // bundle_init_script
      "permissionValue",                         // the notification plug-in's
      "sep: \"\\\\\", delimiter: \";\"",         // the path plug-in's
      "__KAVRIN_EVENT_PLUGIN_INTERNALS__",       // the event plug-in's
      "const osName = \"windows\"",              // the drag region's
      "const TO_IPC = '__KAVRIN_TO_IPC_KEY__'",  // global_api_script
      "plugin:autostart|is_enabled",             // the autostart API
      "plugin:notification|${name}",             // the notification API
      "plugin:process|restart",                  // the process API
      "function headerList",                     // the updater API
  };
  // The count is asserted first so the indexed checks below never run past either list.
  ASSERT_EQ(scripts.size(), std::size(landmarks)) << describe(start_);
  for (size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_NE(scripts[i].find(landmarks[i]), std::string::npos)
        << "script #" << i << " lacks " << landmarks[i];
    // Each plug-in's script runs in a function of its own.
    if (i >= 5 && i <= 8) {
      // rfind with position 0 only matches at the start, so this checks that the script begins
      // with the wrapper.
      EXPECT_EQ(scripts[i].rfind("(function () { ", 0), 0u) << "script #" << i;
    }
  }
  EXPECT_NE(scripts[2].find("\"windows\""), std::string::npos)
      << "the bridge script names the platform";

  // The page is loaded once, after every registration has completed and
  // both schemes are filtered.
  long navigate = find(start_, "Navigate");
  ASSERT_GE(navigate, 0) << describe(start_);
  EXPECT_EQ(navigate, find_last(start_, "Navigate"));
  EXPECT_EQ(argument(start_, navigate, 0), service_url);
  // Each registration must report its completion: the count of completions must equal the script
  // count, and the navigation must come after the last of them and after the last registration.
  long completions = 0, last_completion = -1;
  for (size_t i = 0; i < start_.size(); ++i)
    if (start_[i].name == "Completed" &&
        start_[i].arguments.at(0) == "AddScriptToExecuteOnDocumentCreated") {
      ++completions;
      last_completion = static_cast<long>(i);
    }
  EXPECT_EQ(completions, static_cast<long>(scripts.size()));
  EXPECT_GT(navigate, last_completion);
  EXPECT_GT(navigate, at.back());
  bool ipc = false, local = false;
  // Only filters added before the navigation count, so both the ipc and kavrin prefixes must be
  // filtered before the page can load.
  for (long i = 0; i < navigate; ++i) {
    if (start_[static_cast<size_t>(i)].name != "AddWebResourceRequestedFilter") continue;
    const std::string& filter = start_[static_cast<size_t>(i)].arguments.at(0);
    ipc = ipc || filter.rfind("http://ipc.", 0) == 0;
    local = local || filter.rfind("http://kavrin.", 0) == 0;
  }
  EXPECT_TRUE(ipc && local) << describe(start_);
}

TEST_F(ProgramOverStandin, SchemeCallsAreAnsweredWithTheKeyOfItsScript) {
  const std::string key = invoke_key();
  struct Case {
    const char* what;
    std::string command;  // as the bridge script encodes it
    const char* status;   // the Kavrin-Response header's
    std::string body;
  } cases[] = {
      {"a granted call", "plugin%3Aapp%7Cversion", "ok", "\"" KAVRIN_VERSION "\""},
      {"a call without a grant", "plugin%3Awindow%7Cdestroy", "error",
       "\"Command plugin:window|destroy not allowed by ACL\""},
      {"an unknown plug-in", "plugin%3Anobody%7Crun", "error",
       "\"Command plugin:nobody|run not allowed by ACL\""},
  };
  std::vector<std::string> ids;
  // All three requests are sent before any answer is awaited, so they are handled with others
  // still pending.
  for (const Case& c : cases) ids.push_back(scheme_call(c.command, key, "{}"));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    Entries entries = answered(ids[i]);
    long at = find(entries, "Answered", ids[i]);
    // In an Answered entry, argument 2 is the status, 4 the headers and 5 the body; every call is
    // answered 200, and the outcome is carried by the Kavrin-Response header.
    EXPECT_EQ(argument(entries, at, 2), "200");
    std::string headers = argument(entries, at, 4);
    EXPECT_NE(headers.find(std::string("Kavrin-Response: ") + cases[i].status), std::string::npos)
        << headers;
    EXPECT_NE(headers.find("Content-Type: application/json"), std::string::npos) << headers;
    EXPECT_EQ(argument(entries, at, 5), cases[i].body);
  }
}

// The page's "notify" is answered null at once; the toast follows from a
// worker through WinRT, under the identifier as the program's identity.
TEST_F(ProgramOverStandin, APagesToastIsShownThroughWinRt) {
  // Answered with a null body at once; the toast is checked separately by polling the toast log
  // written by the registered component.
  std::string id = scheme_call("plugin%3Anotification%7Cnotify", invoke_key(),
                               R"({"options":{"title":"From the page","body":"Paid"}})");
  Entries entries = answered(id);
  long at = find(entries, "Answered", id);
  EXPECT_EQ(argument(entries, at, 2), "200");
  EXPECT_EQ(argument(entries, at, 5), "null");
  // A shown toast is a log line starting with "show", a tab, the identifier and a tab; the rest of
  // that line up to its newline holds the toast's document.
  const std::string shown = std::string("show\t") + KAVRIN_IDENTIFIER + "\t";
  std::string toasts;
  for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < patience_ms; Sleep(50)) {
    toasts = read_file(toast_log_);
    if (toasts.find(shown) != std::string::npos) break;
  }
  const auto show = toasts.find(shown);
  ASSERT_NE(show, std::string::npos) << toasts;
  // A last line with no newline is taken to the end, since npos minus the start is larger than
  // what remains.
  const std::string document = toasts.substr(show, toasts.find('\n', show) - show);
  EXPECT_NE(document.find("<text id=\"1\">From the page</text>"), std::string::npos) << document;
  EXPECT_NE(document.find("<text id=\"3\">Paid</text>"), std::string::npos) << document;
}

TEST_F(ProgramOverStandin, AWrongKeyGetsNothingAndIsLetGoWithItsPage) {
  // The wrong key is sent first and a right one after, both to plugin:app|version, so the only
  // difference between the two requests is the key.
  std::string id = scheme_call("plugin%3Aapp%7Cversion", "wrong-key-0123456789", "{}");
  // A right call after it: once that is answered, the wrong one has been seen.
  std::string after = scheme_call("plugin%3Aapp%7Cversion", invoke_key(), "{}");
  Entries entries = answered(after);
  ASSERT_GE(find(entries, "Request", id), 0) << describe(entries);
  EXPECT_LT(find(entries, "Answered", id), 0) << "a wrong key was answered";
  EXPECT_LT(find(entries, "Unanswered", id), 0) << "a dropped request would go on to the network";
  // Held (Deferred) with neither an answer nor a release: as the message above says, a released
  // request would go on to the network.
  EXPECT_GE(find(entries, "Deferred", id), 0) << "the request is held, unanswered";
  // Its line on stderr is checked once the program has ended: written to a
  // file, the error stream under Wine's C run-time is flushed only at exit.
  wrong_key_sent_ = true;

  // The page goes: what it left unanswered is ended, still without an answer.
  command("navigate", "navigate\nuri " + service_url + "\n");
  entries = wait_until([&](const Entries& e) { return find(e, "Abandoned", id) >= 0; },
                       "the dropped request to be let go");
  EXPECT_LT(find(entries, "Answered", id), 0);
}

TEST_F(ProgramOverStandin, PostedCallsAreAnsweredThroughTheScript) {
  const std::string key = invoke_key();
  // A posted message is the word "message", a source line, a blank line and the JSON; callback 21
  // and error 22 are the ids that the answer script must name.
  command("message",
          "message\nsource " + service_url +
              "\n\n{\"cmd\":\"plugin:app|version\",\"callback\":21,"
              "\"error\":22,\"payload\":{},\"options\":{\"customProtocolIpcBlocked\":false},"
              "\"__KAVRIN_INVOKE_KEY__\":\"" +
              key + "\"}");
  // The exact script text is expected: runCallback with the callback id and the version as a JSON
  // string.
  const std::string expected =
      "window.__KAVRIN_INTERNALS__.runCallback(21, \"" KAVRIN_VERSION "\")";
  Entries entries = wait_until(
      [&](const Entries& e) {
        return std::any_of(e.begin(), e.end(), [&](const Entry& x) {
          return x.name == "ExecuteScript" && x.arguments.at(0) == expected;
        });
      },
      "the posted call's answer");
  // A message that is not a text is not the bridge's: nothing comes of it.
  std::string ignored = command(
      "json", "json\nsource " + service_url +
                  "\n\n{\"cmd\":\"plugin:app|version\","
                  "\"callback\":23,\"error\":24,\"payload\":{},\"__KAVRIN_INVOKE_KEY__\":\"" +
                  key + "\"}");
  // A third call with callback 25 is sent after the ignored one; once its answer appears, the
  // ignored message has also been handled, so the absence of "(23," below is meaningful.
  command("message", "message\nsource " + service_url +
                         "\n\n{\"cmd\":\"plugin:app|version\",\"callback\":25,"
                         "\"error\":26,\"payload\":{},\"__KAVRIN_INVOKE_KEY__\":\"" +
                         key + "\"}");
  entries = wait_until(
      [&](const Entries& e) {
        return std::any_of(e.begin(), e.end(), [](const Entry& x) {
          return x.name == "ExecuteScript" &&
                 x.arguments.at(0).find("runCallback(25,") != std::string::npos;
        });
      },
      "the answer after the non-text message");
  // The record shows the ignored command was delivered, so the missing answer is not a delivery
  // failure.
  EXPECT_GE(find(entries, "Command", ignored), 0);
  for (const Entry& entry : entries) {
    if (entry.name == "ExecuteScript") {
      EXPECT_EQ(entry.arguments.at(0).find("(23,"), std::string::npos);
    }
  }
}

TEST_F(ProgramOverStandin, AChannelsLargeBodyIsFetchedOverTheScheme) {
  const std::string key = invoke_key();
  // A 32 x 32 picture: its 4,096 bytes are more than a script carries.
  std::string pixels, array = "[";
  // 32 x 32 x 4 gives 4,096 bytes; each byte is i * 7 mod 256, so i = 1 gives 7 and i = 37 gives
  // 259 - 256 = 3, and the same numbers go into the JSON array that the image is made from.
  for (int i = 0; i < 32 * 32 * 4; ++i) {
    pixels += static_cast<char>(i * 7 % 256);
    if (i) array += ',';
    array += std::to_string(i * 7 % 256);
  }
  array += "]";
  std::string made = scheme_call("plugin%3Aimage%7Cnew", key,
                                 "{\"rgba\":" + array + ",\"width\":32,\"height\":32}");
  Entries entries = answered(made);
  // The body of image|new is expected to be a bare number, the resource id passed on to
  // image|rgba.
  std::string rid = argument(entries, find(entries, "Answered", made), 5);
  ASSERT_FALSE(rid.empty());
  ASSERT_TRUE(std::all_of(rid.begin(), rid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      << rid;

  command("message", "message\nsource " + service_url +
                         "\n\n{\"cmd\":\"plugin:image|rgba\",\"callback\":31,"
                         "\"error\":32,\"payload\":{\"rid\":" +
                         rid +
                         "},\"options\":{},"
                         "\"__KAVRIN_INVOKE_KEY__\":\"" +
                         key + "\"}");
  std::string fetch;
  // The result of wait_until is not needed: the lambda stores the script in `fetch`, keeping the
  // last matching one.
  wait_until(
      [&](const Entries& e) {
        for (const Entry& x : e)
          if (x.name == "ExecuteScript" &&
              x.arguments.at(0).find("runCallback(31,") != std::string::npos)
            fetch = x.arguments.at(0);
        return !fetch.empty();
      },
      "the channel's script");
  ASSERT_NE(fetch.find("plugin:__KAVRIN_CHANNEL__|fetch"), std::string::npos) << fetch;
  // The channel's data id is the first run of digits after the Kavrin-Channel-Id header name in
  // the callback script.
  size_t at = fetch.find("Kavrin-Channel-Id");
  ASSERT_NE(at, std::string::npos) << fetch;
  at = fetch.find_first_of("0123456789", at);
  std::string data_id = fetch.substr(at, fetch.find_first_not_of("0123456789", at) - at);

  // The id is passed as an extra header, each line ending in "\n" as scheme_call requires.
  std::string fetched = scheme_call("plugin%3A__KAVRIN_CHANNEL__%7Cfetch", key, "{}",
                                    "header Kavrin-Channel-Id: " + data_id + "\n");
  entries = answered(fetched);
  long answer = find(entries, "Answered", fetched);
  EXPECT_NE(argument(entries, answer, 4).find("Content-Type: application/octet-stream"),
            std::string::npos);
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print both 4,096-byte bodies.
  EXPECT_TRUE(argument(entries, answer, 5) == pixels)
      << "the fetched body is not the picture's bytes";
  // Fetched once: the data is gone after that.
  std::string again = scheme_call("plugin%3A__KAVRIN_CHANNEL__%7Cfetch", key, "{}",
                                  "header Kavrin-Channel-Id: " + data_id + "\n");
  entries = answered(again);
  // The same id asked a second time is answered with the quoted text "data not found".
  EXPECT_EQ(argument(entries, find(entries, "Answered", again), 5), "\"data not found\"");
}

// Last: it ends the program.
TEST_F(ProgramOverStandin, ClosingTheWindowClosesTheWebViewThenEnds) {
  // The process id goes in and the matching windows come out through EnumWindows' LPARAM; the
  // unary plus turns the capture-free lambda into the plain function pointer that EnumWindows
  // needs.
  struct Windows {
    DWORD process;
    std::vector<HWND> found;
  } windows{process_.dwProcessId, {}};
  EnumWindows(
      +[](HWND window, LPARAM data) -> BOOL {
        auto* w = reinterpret_cast<Windows*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t title[64] = {};
        // GetWindowTextW returns 0 for an empty or failed title, so only windows of this process
        // titled exactly "Kavrin" are collected.
        if (owner == w->process && GetWindowTextW(window, title, 64) &&
            std::wstring(title) == L"Kavrin")
          w->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  ASSERT_EQ(windows.found.size(), 1u) << "the program's window titled \"Kavrin\"";
  // The controller is handed the window it was created in.
  long controller = find(start_, "CreateCoreWebView2Controller");
  char handle[24];
  // Formatted as the record writes the handle, "0x" and lower-case hex; 24 characters hold the 18
  // of a 64-bit value plus the terminator.
  std::snprintf(handle, sizeof handle, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(windows.found[0])));
  EXPECT_EQ(argument(start_, controller, 0), handle);

  // Posted, not sent: the test does not block on the program's window procedure, and only watches
  // the process end.
  PostMessageW(windows.found[0], WM_CLOSE, 0, 0);
  ULONGLONG start = GetTickCount64();
  while (!ended() && GetTickCount64() - start < patience_ms) Sleep(50);
  ASSERT_TRUE(ended()) << "the program did not end after WM_CLOSE";
  // Starts at 1, so a failed GetExitCodeProcess is not taken for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u) << read_file(output_);
  // Checked here because, as AWrongKeyGetsNothingAndIsLetGoWithItsPage notes, the error stream
  // reaches the file only at exit; skipped when that test did not run.
  if (wrong_key_sent_) {
    EXPECT_NE(read_file(output_).find("invoke key mismatch, received \"wrong-key-0123456789\""),
              std::string::npos)
        << "one line names the received key\n"
        << read_file(output_);
  }
  Entries entries = record();
  EXPECT_GE(find(entries, "Close"), 0) << describe(entries);
  EXPECT_LT(find(entries, "WrongThread"), 0) << describe(entries);
}

// A web view that cannot be made ends the set-up: the program says why,
// with the system's text and code, and ends.
TEST(ProgramOverFailingStandin, ControllerFailureEndsTheSetUpWithItsReason) {
  // A folder of its own with its own record and output, so this program's files never mix with the
  // suite's.
  const std::wstring folder = windows_path(KAVRIN_TEST_FOLDER) + L"-failing";
  remove_tree(folder);
  make_folders(folder);
  const std::wstring program = folder + L"\\kavrin.exe", log = folder + L"\\standin-log.txt",
                     output_path = folder + L"\\output.txt";
  ASSERT_TRUE(CopyFileW(windows_path(KAVRIN_PROGRAM).c_str(), program.c_str(), FALSE))
      << GetLastError();
  ASSERT_TRUE(CopyFileW(windows_path(KAVRIN_STANDIN_DLL).c_str(),
                        (folder + L"\\WebView2Loader.dll").c_str(), FALSE))
      << GetLastError();

  SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_LOG", log.c_str());
  // This value names CreateCoreWebView2Controller and the code that the test later expects both in
  // the program's output and as a Completed entry for that call.
  SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_FAIL",
                          L"CreateCoreWebView2Controller:completed=0x80070005");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output =
      CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  CREATE_ALWAYS, 0, nullptr);
  PROCESS_INFORMATION process{};
  bool started = start_program(program, folder, output, process);
  DWORD error = GetLastError();
  CloseHandle(output);
  SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_LOG", nullptr);
  SetEnvironmentVariableW(L"KAVRIN_WEBVIEW2_STANDIN_FAIL", nullptr);
  ASSERT_TRUE(started) << error;
  // 180,000 ms fits in a DWORD; unlike the suite's polling, this is a single wait for the process
  // to end.
  bool ended =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(patience_ms)) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(ended) << "the program did not end\n" << read_file(output_path);

  const std::string text = read_file(output_path);
  EXPECT_EQ(code, 101u) << text;
  EXPECT_NE(text.find("Failed to setup app: the WebView2 controller could not be created"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0x80070005"), std::string::npos) << text;
  // The expected reason is the system's own text for ERROR_ACCESS_DENIED, the Windows error that
  // the 0x80070005 HRESULT carries.
  wchar_t reason[256] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_ACCESS_DENIED, 0, reason, 256, nullptr);
  std::string system_text = narrow(reason);
  // Named inside a sentence: without its line end and full stop.
  while (!system_text.empty() &&
         std::string("\r\n .").find(system_text.back()) != std::string::npos)
    system_text.pop_back();
  EXPECT_NE(text.find(system_text), std::string::npos)
      << "the system's text \"" << system_text << "\"\n"
      << text;
  Entries entries = kavrin::standin::parse_record(read_file(log));
  EXPECT_GE(find(entries, "Completed", "CreateCoreWebView2Controller"), 0) << describe(entries);
  // No Navigate entry may exist, because the set-up stopped once the controller failed.
  EXPECT_LT(find(entries, "Navigate"), 0) << "a page was loaded without a web view";
}

}  // namespace
