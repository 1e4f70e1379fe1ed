// The Windows notifier through WinRT. Wine has none of the toast classes, so
// the toast is first dropped as "class not registered"; then the tests'
// stand-in component (programs/toast_stand_in.cpp) is registered in the
// prefix under the three class names, and the real notifier, alone or behind
// the page's "notify", is driven through it. What depends on the state of a
// fresh process (nothing activated yet, no apartment) runs in a peer process.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifier.hpp"
#include "platform/win32/command_line_quoting.hpp"
#include "platform/win32/wide_text.hpp"
#include "win32/peer_process.hpp"
#include "win32/toast_stand_in_registration.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

// The build's paths are Unix paths; Wine shows the root as drive Z.
std::wstring windows_path(const char* unix_path) {
  std::wstring path = L"Z:" + win32::widen(unix_path);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

void unregister_stand_in() { testing::unregister_toast_stand_in(); }

// The stand-in listed as an in-process component of each class, for the
// length of one test.
struct StandInRegistration {
  StandInRegistration() { EXPECT_TRUE(registration.written()); }
  testing::ToastStandInRegistration registration{windows_path(KAVRIN_TOAST_STAND_IN)};
};

// The stand-in's record of one test: one line per event, fields split at tabs.
struct StandInLog {
  StandInLog() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    path = fs::path(folder) / ("kavrin-toast-" + std::to_string(GetCurrentProcessId()) + ".log");
    fs::remove(path);
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_LOG", path.wstring().c_str());
  }
  ~StandInLog() {
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_LOG", nullptr);
    std::error_code ignored;
    fs::remove(path, ignored);
  }

  std::vector<std::vector<std::string>> events() const {
    std::vector<std::vector<std::string>> found;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      std::vector<std::string> fields(1);
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
          fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
          const char next = line[++i];
          fields.back() += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
          fields.back() += line[i];
        }
      }
      found.push_back(std::move(fields));
    }
    return found;
  }
  std::vector<std::vector<std::string>> events(const std::string& kind) const {
    std::vector<std::vector<std::string>> found;
    for (auto& event : events())
      if (event.front() == kind) found.push_back(event);
    return found;
  }

  fs::path path;
};

long stand_in_live_objects() {
  HMODULE module = GetModuleHandleW(L"toast_stand_in.dll");
  auto* count = module ? reinterpret_cast<long (*)()>(reinterpret_cast<void*>(
                             GetProcAddress(module, "stand_in_live_objects")))
                       : nullptr;
  return count ? count() : -1;
}

// A document as the portable builder writes one; the stand-in keeps it as given.
std::string document(const std::string& title) {
  return "<toast duration=\"short\" >\n<visual><binding template=\"ToastGeneric\"><text id=\"1\">" +
         title + "</text></binding></visual>\n</toast>";
}

std::optional<DWORD> run_peer(const fs::path& program, const std::wstring& arguments = L"") {
  return testing::run_peer_process(win32::quote_argument(program.wstring()) +
                                   (arguments.empty() ? L"" : L" " + arguments));
}

TEST(Win32ToastNotifier, WithoutTheToastClassesTheToastIsDroppedQuietly) {
  unregister_stand_in();
  StandInLog log;
  // The peer asks the notifier itself and writes down its answer, then
  // calls the plug-in.
  const fs::path output = log.path.parent_path() / "kavrin-toast-peer.out";
  auto code = run_peer(windows_path(KAVRIN_TOAST_PEER),
                       L"direct " + win32::quote_argument(output.wstring()));
  ASSERT_TRUE(code) << "the peer did not end";
  std::ifstream read(output);
  std::string answer;
  std::getline(read, answer);
  read.close();
  fs::remove(output);
  EXPECT_EQ(*code, 0u) << "the page was not answered null";
  // REGDB_E_CLASSNOTREG: Wine has no such class.
  EXPECT_EQ(answer, "the XML document class is not available (HRESULT 0x80040154)");
  EXPECT_TRUE(log.events().empty());
}

// The page's toast, from a copy of the peer in each folder: the identity the
// executable's folder chooses, the exact document, shown once; the first
// activation, on a worker thread without an apartment, refused as Windows
// does and made again in the process's multi-threaded apartment.
TEST(Win32ToastNotifier, ThePagesToastIsShownOnceUnderTheIdentityOfItsFolder) {
  StandInRegistration registration;
  const std::string development =
      "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";
  const struct {
    const char* folder;
    std::string identity;
  } cases[] = {
      {"target\\release", development},
      {"target\\debug", development},
      {"target\\release\\bin", "app.kavrin.desktop"},
      {"Target\\release", "app.kavrin.desktop"},
      {"kavrin", "app.kavrin.desktop"},
  };
  const std::string template_name = os_major_version() > 6 ? "ToastGeneric" : "ToastText04";
  const std::string expected_document =
      "<toast duration=\"short\" >\n"
      "                <visual>\n"
      "                    <binding template=\"" +
      template_name +
      "\">\n"
      "                        \n"
      "                        <text id=\"1\">&lt;Paid&gt; &amp; &apos;done&apos; "
      "&quot;now&quot;\nok</text><text id=\"2\"></text><text id=\"3\">Invoice 12\tsettled</text>\n"
      "                        \n"
      "                    </binding>\n"
      "                </visual>\n"
      "                <audio src=\"ms-winsoundevent:Notification.Looping.Alarm3\" />\n"
      "                \n"
      "            </toast>";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path root = fs::path(temp) / ("kavrin-toast-" + std::to_string(GetCurrentProcessId()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    StandInLog log;
    // A root of its own: the file system ignores case, so "Target" would
    // otherwise be an earlier case's "target".
    const fs::path folder = root / std::to_string(i) / c.folder;
    fs::create_directories(folder);
    fs::copy_file(windows_path(KAVRIN_TOAST_PEER), folder / "kavrin.exe",
                  fs::copy_options::overwrite_existing);
    auto code = run_peer(folder / "kavrin.exe");
    ASSERT_TRUE(code) << c.folder << ": the peer did not end";
    EXPECT_EQ(*code, 0u) << c.folder << ": the page was not answered null";

    auto shows = log.events("show");
    ASSERT_EQ(shows.size(), 1u) << c.folder;
    EXPECT_EQ(shows[0][1], c.identity) << c.folder;
    EXPECT_EQ(shows[0][2], "implicit MTA") << c.folder;
    EXPECT_EQ(shows[0][3], expected_document) << c.folder;

    auto activations = log.events("activate");
    ASSERT_EQ(activations.size(), 4u) << c.folder;
    EXPECT_EQ(activations[0],
              (std::vector<std::string>{"activate", "Windows.Data.Xml.Dom.XmlDocument", "none"}));
    EXPECT_EQ(activations[1][1], "Windows.Data.Xml.Dom.XmlDocument");
    EXPECT_EQ(activations[2][1], "Windows.UI.Notifications.ToastNotification");
    EXPECT_EQ(activations[3][1], "Windows.UI.Notifications.ToastNotificationManager");
    for (std::size_t i = 1; i < activations.size(); ++i)
      EXPECT_EQ(activations[i][2], "implicit MTA") << c.folder;

    // The toast is held for the pause after Show; timer ticks may round it down a little.
    auto released = log.events("released");
    ASSERT_EQ(released.size(), 1u) << c.folder;
    EXPECT_GE(std::stoi(released[0][1]), 9) << c.folder;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

TEST(Win32ToastNotifier, ToastsFromSeveralThreadsAtOnceAreEachShownOnceAndAllReleased) {
  StandInRegistration registration;
  StandInLog log;
  auto notifier = make_toast_notifier();
  std::vector<std::thread> threads;
  std::vector<std::string> answers(24);
  for (std::size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t * 3; i < t * 3 + 3; ++i) {
        auto shown = notifier->show("app.kavrin.desktop", document("toast " + std::to_string(i)));
        answers[i] = shown ? "shown" : shown.error();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::map<std::string, int> shown;
  for (const auto& event : log.events("show")) {
    EXPECT_EQ(event[1], "app.kavrin.desktop");
    ++shown[event[3]];
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], "shown") << i;
    EXPECT_EQ(shown[document("toast " + std::to_string(i))], 1) << i;
  }
  EXPECT_EQ(shown.size(), answers.size());
  // Left alive: the three cached factories, one per class, however many
  // threads raced to store one.
  EXPECT_EQ(stand_in_live_objects(), 3);
}

TEST(Win32ToastNotifier, ARefusalAtAnyStepFailsTheToastAndLeavesNothingBehind) {
  StandInRegistration registration;
  StandInLog log;
  auto notifier = make_toast_notifier();
  ASSERT_TRUE(notifier->show("app.kavrin.desktop", document("first")));
  const struct {
    const wchar_t* step;
    const char* error;
  } cases[] = {
      {L"LoadXml", "the toast document does not load (HRESULT 0x80004005)"},
      {L"CreateToastNotification", "the toast was refused (HRESULT 0x80004005)"},
      {L"CreateToastNotifierWithId",
       "no notifier for the application identity (HRESULT 0x80004005)"},
      {L"Show", "the toast was not shown (HRESULT 0x80004005)"},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_REFUSE", c.step);
    auto shown = notifier->show("app.kavrin.desktop", document("refused"));
    SetEnvironmentVariableW(L"KAVRIN_TOAST_STAND_IN_REFUSE", nullptr);
    ASSERT_FALSE(shown) << win32::narrow(c.step);
    EXPECT_EQ(shown.error(), c.error);
    EXPECT_EQ(stand_in_live_objects(), 3) << win32::narrow(c.step) << ": a reference was kept";
  }
  EXPECT_EQ(log.events("refuse").size(), std::size(cases));
  EXPECT_EQ(log.events("show").size(), 1u);
}

TEST(Win32ToastNotifier, OsMajorVersionIsTheTrueOne) {
  // The kernel's own number in the shared user data page; GetVersionExW
  // would say 6 to a program without a compatibility manifest, like this test.
  const auto* shared_user_data = reinterpret_cast<const volatile ULONG*>(0x7ffe0000 + 0x26c);
  EXPECT_EQ(os_major_version(), *shared_user_data);
}

}  // namespace
}  // namespace kavrin::platform
