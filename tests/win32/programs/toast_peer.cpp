// Calls "plugin:notification|notify" the way the page does, through the
// notification plug-in with the system's notifier and the real path of this
// executable, and ends once the toast's task is done. With "direct" and a
// file, it first shows a toast through the notifier itself and writes its
// answer into the file. Exit code 0 when the page was answered null, 2 when
// it was not.
#include <cstring>
#include <fstream>

#include "main/app_fixture.hpp"
#include "main/plugin_call.hpp"
#include "main/plugins/notification/notification_plugin.hpp"

int main(int argc, char** argv) {
  using namespace kavrin;
  if (argc > 2 && std::strcmp(argv[1], "direct") == 0) {
    auto shown = platform::make_toast_notifier()->show("app.kavrin.desktop", "<toast />");
    std::ofstream(argv[2]) << (shown ? "shown" : shown.error()) << '\n';
  }
  AppBuilder builder("0123456789abcdefghij", "");
  auto plugin = build_plugin(notification_plugin(std::make_shared<NotificationPlugin>()));
  if (!plugin) return 3;
  builder.add_plugin(std::move(plugin).value());
  kavrin::testing::AppFixture fixture(std::move(builder));
  const nlohmann::json options = {{"title", "<Paid> & 'done' \"now\"\nok"},
                                  {"body", "Invoice 12\tsettled"},
                                  {"sound", "Alarm3"}};
  auto answer = kavrin::testing::call_plugin(*fixture.app, "plugin:notification|notify",
                                             {{"options", options}});
  fixture.app->workers().join();
  return answer == kavrin::testing::answer_ok(nullptr) ? 0 : 2;
}
