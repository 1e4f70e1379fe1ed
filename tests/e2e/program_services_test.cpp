// Notifications and autostart of the real program, asked for by its page: the
// notification daemon receives the page's notification, and autostart writes
// and removes the Run value in the registry hive of the run's own folder and,
// with it, the session's autostart entry in the run's configuration folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/linux/autostart_entries.hpp"
#include "platform/linux/registry_hive.hpp"
#include "platform/registry.hpp"
#include "support/page_server.hpp"
#include "support/test_program.hpp"
#include "support/virtual_display.hpp"

namespace kavrin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view run_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

const std::string services_page = R"js(
  new Notification('Счёт оплачен', { body: 'Покупатель оплатил счёт 42' })
  await report('notified', true)
  const A = window.__KAVRIN__.autostart
  await report('enable', await outcome(A.enable()))
  await report('enabled', await outcome(A.isEnabled()))
  await report('disable', await outcome(A.disable()))
  await report('disabled', await outcome(A.isEnabled()))
  await report('disable-again', await outcome(A.disable()))
)js";

// Output of a fixed command line (no outside input reaches the shell).
std::string output_of(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The daemon's record of the notification with that summary, once closed.
std::optional<json> received(const std::string& summary) {
  (void)output_of("dunstctl close-all");
  json history = json::parse(output_of("dunstctl history"), nullptr, false);
  if (history.is_discarded() || !history.contains("data")) return std::nullopt;
  for (const json& group : history["data"])
    for (const json& entry : group)
      if (entry.value("/summary/data"_json_pointer, "") == summary) return entry;
  return std::nullopt;
}

TEST(ProgramServices, ThePagesNotificationAndAutostartReachTheDesktop) {
  VirtualDisplay desktop(VirtualDisplay::Options{.notification_daemon = true});
  desktop.export_to_process();  // for dunstctl
  std::optional<platform::RegistryValue> run_value;
  std::optional<std::string> entry_text;
  std::unique_ptr<ProgramRun> run;
  const auto entry_file = [&] {
    return run->folder() / "config" / "autostart" / (run->identifier() + ".desktop");
  };
  PageServer server([](int) { return test_page(services_page); },
                    [&](const std::string& name, const json&) {
                      // The page waits for this answer, so the hive is read between
                      // enable and disable.
                      if (name != "enabled") return;
                      platform::RegistryHive hive(run->folder() / "config" / "kavrin-registry");
                      auto key = hive.open_key(run_key, platform::KeyAccess::read);
                      if (!key) return;
                      if (auto value = (*key)->query_value("Kavrin")) run_value = *value;
                      if (std::ifstream file(entry_file()); file) {
                        std::ostringstream text;
                        text << file.rdbuf();
                        entry_text = text.str();
                      }
                    });
  run = std::make_unique<ProgramRun>(desktop, unique_identifier("services"), server.url());
  const pid_t program = run->start();
  ASSERT_TRUE(server.reports().wait("disable-again", 60s)) << server.reports().get("page-error");

  std::optional<json> toast;
  EXPECT_TRUE(
      ProgramRun::eventually([&] { return (toast = received("Счёт оплачен")).has_value(); }, 10s));
  if (toast) {
    EXPECT_EQ(toast->value("/body/data"_json_pointer, ""), "Покупатель оплатил счёт 42");
    EXPECT_EQ(toast->value("/appname/data"_json_pointer, ""), run->identifier());
  }

  EXPECT_EQ(server.reports().get("enable"), json({{"ok", nullptr}}));
  EXPECT_EQ(server.reports().get("enabled"), json({{"ok", true}}));
  ASSERT_TRUE(run_value);
  EXPECT_EQ(run_value->type, platform::RegistryType::sz);
  EXPECT_EQ(run_value->data, platform::reg_sz_data(run->program() + " "));
  EXPECT_EQ(entry_text, "[Desktop Entry]\nType=Application\nName=Kavrin\nExec=" +
                            platform::desktop_exec_value(run->program(), {}) + "\n");
  EXPECT_EQ(server.reports().get("disable"), json({{"ok", nullptr}}));
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
  EXPECT_EQ(server.reports().get("disabled"), json({{"ok", false}}));
  EXPECT_EQ(server.reports().get("disable-again"),
            json({{"err", "The system cannot find the file specified. (os error 2)"}}));
  ProgramRun::end(program);
}

}  // namespace
}  // namespace kavrin::testing
