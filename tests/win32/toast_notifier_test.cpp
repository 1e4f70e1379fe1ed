// The Windows notifier: the toast document read back with the system's XML
// parser, the balloon shown through the notification area, and the system's
// version.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifier.hpp"
#include "platform/win32/command_line_quoting.hpp"
#include "platform/win32/toast_reader.hpp"
#include "platform/win32/wide_text.hpp"
#include "win32/peer_process.hpp"

namespace kavrin::platform {
namespace {

// As the portable toast builder writes it.
std::string toast(const std::string& texts,
                  const std::string& audio = "<audio silent=\"true\" />") {
  return "<toast duration=\"short\" >\n  <visual>\n    <binding template=\"ToastGeneric\">\n     "
         " " +
         texts + "\n    </binding>\n  </visual>\n  " + audio + "\n</toast>";
}

TEST(Win32ToastReader, ReadsTitleBodyAndSilence) {
  const struct {
    std::string document;
    std::string title, body;
    bool silent;
  } cases[] = {
      {toast("<text id=\"1\">Paid</text><text id=\"2\"></text><text id=\"3\">Invoice 12\nis "
             "settled</text>"),
       "Paid", "Invoice 12\nis settled", true},
      // Entities come back as the characters; ends keep their white space.
      {toast("<text id=\"1\">&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt; </text><text id=\"2\"> "
             "x</text>"
             "<text id=\"3\">1 &gt; 0</text>",
             ""),
       "<a & 'b' \"c\"> ", " x\n1 > 0", false},
      {toast("<text id=\"1\">Grüße ✓</text>",
             "<audio src=\"ms-winsoundevent:Notification.Mail\" />"),
       "Grüße ✓", "", false},
      {toast(""), "", "", true},
  };
  for (const auto& c : cases) {
    auto texts = win32::read_toast_texts(c.document);
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_EQ(texts->title, c.title) << c.document;
    EXPECT_EQ(texts->body, c.body) << c.document;
    EXPECT_EQ(texts->silent, c.silent) << c.document;
  }
}

TEST(Win32ToastReader, RefusesWhatIsNoToastDocument) {
  const char* cases[] = {
      "",
      "<toast><visual>",
      "<notification><text>x</text></notification>",
      "<toast>&undefined;</toast>",
      // No document type: an entity could otherwise pull in a file.
      "<!DOCTYPE toast [<!ENTITY secret SYSTEM "
      "\"file:///C:/windows/win.ini\">]><toast><visual><binding>"
      "<text>&secret;</text></binding></visual></toast>",
  };
  for (const char* document : cases) {
    auto texts = win32::read_toast_texts(document);
    ASSERT_FALSE(texts) << document;
    EXPECT_TRUE(texts.error().starts_with("the toast document does not load: ")) << texts.error();
  }
}

TEST(Win32ToastNotifier, ShowsFromAnyThreadOrSaysWhyNot) {
  auto notifier = make_toast_notifier();
  EXPECT_EQ(notifier, make_toast_notifier()) << "one icon for the process";
  auto bad = notifier->show("app.kavrin.desktop", "<toast>");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("the toast document does not load: ")) << bad.error();

  // Wine's notification area takes the icon without a desktop to show it;
  // either way every caller gets the same answer.
  const std::string document = toast("<text id=\"1\">Paid</text><text id=\"2\">Invoice 12</text>");
  auto first = notifier->show("app.kavrin.desktop", document);
  std::vector<std::thread> callers;
  std::vector<std::string> answers(4);
  for (auto& answer : answers)
    callers.emplace_back([&] {
      auto shown = notifier->show("app.kavrin.desktop", document);
      answer = shown ? "shown" : shown.error();
    });
  for (auto& caller : callers) caller.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, first ? "shown" : first.error());
  if (!first) {
    EXPECT_EQ(first.error(), "the notification area did not take the icon");
  }
}

// A notification area of the test's own: Wine's null display has none. The
// shell's icon calls reach it as WM_COPYDATA with the call (NIM_ADD,
// NIM_DELETE, ...) as dwData and the icon's window as wParam; it keeps the
// windows whose icon it shows.
struct StandInTray {
  static inline std::set<HWND> icons;

  StandInTray() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Shell_TrayWnd";
    RegisterClassExW(&type);
    window = CreateWindowExW(0, L"Shell_TrayWnd", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  ~StandInTray() {
    if (window) DestroyWindow(window);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data->dwData == NIM_ADD) icons.insert(reinterpret_cast<HWND>(wparam));
    if (data->dwData == NIM_DELETE) icons.erase(reinterpret_cast<HWND>(wparam));
    return TRUE;
  }

  HWND window = nullptr;
};

// Runs the peer, which shows a toast and ends the process as the program
// does, delivering this thread's messages (the icon calls) meanwhile; its
// exit code, or none when it does not end in time.
std::optional<DWORD> run_notifier_peer() {
  return testing::run_peer_process(win32::quote_argument(win32::widen(KAVRIN_NOTIFIER_PEER_PROGRAM)));
}

TEST(Win32ToastNotifier, TheIconLeavesTheNotificationAreaWhenTheProcessEnds) {
  if (FindWindowW(L"Shell_TrayWnd", nullptr)) GTEST_SKIP() << "the system has a notification area";
  StandInTray tray;
  ASSERT_NE(tray.window, nullptr);
  auto code = run_notifier_peer();
  ASSERT_TRUE(code) << "the peer did not end";
  ASSERT_EQ(*code, 0u) << "the peer's icon was not taken";
  // Windows would keep an icon left behind until the pointer passes over it.
  EXPECT_TRUE(StandInTray::icons.empty()) << "the icon outlived its process";
}

TEST(Win32ToastNotifier, OsMajorVersionIsTheTrueOne) {
  // The kernel's own number in the shared user data page; GetVersionExW
  // would say 6 to a program without a compatibility manifest, like this test.
  const auto* shared_user_data = reinterpret_cast<const volatile ULONG*>(0x7ffe0000 + 0x26c);
  EXPECT_EQ(os_major_version(), *shared_user_data);
}

}  // namespace
}  // namespace kavrin::platform
