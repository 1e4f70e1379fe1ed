// The Linux toast notifier against a real notification daemon on a private
// desktop: what the daemon received is read back from its history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "main/plugins/notification/toast.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "platform/notifier.hpp"
#include "support/virtual_display.hpp"
#include "test_paths.hpp"

namespace kavrin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Output of a fixed command line (no outside input reaches the shell).
std::optional<std::string> output_of(const std::string& command) {
  // stderr is discarded. The result is nullopt when the pipe cannot open or the command exits
  // nonzero, so a failed command is never read as output.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// Polls every 100 ms until the limit, then tries once more after the deadline, so a success that
// lands right at the limit still counts.
template <class Test>
bool eventually(Test test, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (test()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return test();
}

struct Received {
  std::string app_name, summary, body;
};

// The daemon's record of the notification titled `summary`. Shown ones are
// closed first: the history holds only closed notifications.
std::optional<Received> received(const std::string& summary) {
  (void)output_of("dunstctl close-all");
  auto text = output_of("dunstctl history");
  if (!text) return std::nullopt;
  // Parsing without exceptions turns bad JSON into a discarded value, which is then returned as
  // nullopt instead of throwing.
  json history = json::parse(*text, nullptr, false);
  if (history.is_discarded() || !history.contains("data")) return std::nullopt;
  // History is an array of groups, each an array of entries. The first entry whose summary matches
  // is returned. Each field is read through its "/…/data" pointer and defaults to an empty string.
  for (const json& group : history["data"])
    for (const json& entry : group) {
      if (entry.value("/summary/data"_json_pointer, "") != summary) continue;
      return Received{entry.value("/appname/data"_json_pointer, ""),
                      entry.value("/summary/data"_json_pointer, ""),
                      entry.value("/body/data"_json_pointer, "")};
    }
  return std::nullopt;
}

class NotificationDaemon : public ::testing::Test {
 protected:
  // One virtual display with a notification daemon serves every test in the suite. Exporting its
  // environment lets dbus-send and dunstctl reach that session bus. The setup waits up to 10 s for
  // the Notifications name to gain an owner.
  static void SetUpTestSuite() {
    desktop =
        new testing::VirtualDisplay(testing::VirtualDisplay::Options{.notification_daemon = true});
    desktop->export_to_process();
    const bool up = eventually([] {
      auto out = output_of(
          "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
          "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications");
      return out && out->find("boolean true") != std::string::npos;
    });
    // An assertion failure here fails the whole suite before any test runs.
    ASSERT_TRUE(up) << "the notification daemon did not come up";
  }
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }

  // The toast goes through the same XML builder as the product, for the running OS's major
  // version. A nullopt sound means no sound name is given.
  static Result<void> show(const std::string& title, const std::string& body,
                           std::optional<std::string> sound = std::nullopt) {
    ToastParameters toast{title, body, std::move(sound), "app.kavrin.desktop"};
    return platform::make_toast_notifier()->show(toast.app_id,
                                                 toast_xml(toast, platform::os_major_version()));
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; shared by every test.
  static inline testing::VirtualDisplay* desktop = nullptr;
};

TEST_F(NotificationDaemon, ShowsTheToastsTitleAndBodyUnderTheIdentifier) {
  ASSERT_TRUE(
      show("Счёт оплачен", "Покупатель оплатил счёт №42 на 1 500 ₽"));
  // A picture of the toast on screen, for a person to look at.
  if (eventually([] { return output_of("dunstctl count displayed").value_or("0\n") != "0\n"; },
                 3s)) {
    std::this_thread::sleep_for(200ms);
    const auto png = std::filesystem::path(KAVRIN_BINARY_DIR) / "screenshots" / "toast.png";
    std::filesystem::create_directories(png.parent_path());
    desktop->screenshot(png.string());
  }
  std::optional<Received> got;
  // Retries for up to 10 s, because the daemon may not have recorded the toast yet.
  ASSERT_TRUE(eventually([&] { return (got = received("Счёт оплачен")).has_value(); }));
  EXPECT_EQ(got->app_name, "app.kavrin.desktop");
  EXPECT_EQ(got->body, "Покупатель оплатил счёт №42 на 1 500 ₽");
}

TEST_F(NotificationDaemon, TheFiveSpecialCharactersArriveIntact) {
  // Contains &, ", <, > and ', the five XML special characters, plus a non-ASCII sign. The summary
  // must come back exactly as written.
  const std::string title = "Tom & \"Jerry\" <it's> №1";
  ASSERT_TRUE(show(title, "a < b & c", "Default"));
  std::optional<Received> got;
  ASSERT_TRUE(eventually([&] { return (got = received(title)).has_value(); }));
  EXPECT_EQ(got->summary, title);
  // The daemon reads markup in bodies, so the body goes escaped to be shown
  // as written.
  EXPECT_EQ(got->body, "a &lt; b &amp; c");
}

TEST_F(NotificationDaemon, ASilentToastAsksTheDaemonToSuppressItsSound) {
  const auto log = std::filesystem::path(KAVRIN_BINARY_DIR) / "notification_bus.log";
  // The log is truncated on each run. The monitor writes to this descriptor, and the parent's copy
  // is closed once it has been handed over.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const pid_t monitor = testing::spawn_process(
      {"dbus-monitor", "--session", "interface='org.freedesktop.Notifications',member='Notify'"},
      {}, fd);
  ::close(fd);
  const auto logged = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The monitor is listening once its own match has been logged.
  EXPECT_TRUE(eventually([&] { return logged().find("NameAcquired") != std::string::npos; }, 5s));
  ASSERT_TRUE(show("Тихо", "без звука"));  // no sound name: silent
  const bool seen = eventually(
      [&] {
        const std::string text = logged();
        // "suppress-sound" must appear after this toast's title, so a hint from another toast
        // logged earlier does not count.
        const auto at = text.find("string \"Тихо\"");
        return at != std::string::npos && text.find("suppress-sound", at) != std::string::npos;
      },
      5s);
  // The monitor is ended before the result is checked, so it does not outlive a failed
  // expectation.
  testing::end_process(monitor);
  EXPECT_TRUE(seen) << logged();
}

TEST_F(NotificationDaemon, AMalformedDocumentIsRefusedAndShowsNothing) {
  // The XML is cut off with its elements still open, so `show` must return a failure. After 300
  // ms, the daemon's history must hold no toast with this text.
  auto shown = platform::make_toast_notifier()->show("app.kavrin.desktop",
                                                     "<toast><visual><text id=\"1\">Сломано");
  EXPECT_FALSE(shown);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(received("Сломано"));
}

}  // namespace
}  // namespace kavrin
