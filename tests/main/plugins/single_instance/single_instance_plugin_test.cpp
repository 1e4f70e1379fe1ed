/*
 * Runs the single-instance plug-in inside a full application. Building it creates the mutex and
 * the hand-over window from the identifier. A hand-over delivered once the loop is ready brings
 * the main window forward, and exiting releases the mutex and destroys the window.
 */
#include "main/plugins/single_instance/single_instance_plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/app/app.hpp"
#include "main/app/window_layer/window.hpp"
#include "main/app_fixture.hpp"
#include "main/plugins/single_instance/hand_over_message.hpp"
#include "platform/fake/single_instance_fake.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

using Calls = std::vector<std::string>;

TEST(SingleInstancePlugin, AHandOverReachesTheRunningApplicationUntilTheExitReleasesTheObjects) {
  auto instances = std::make_shared<platform::FakeSingleInstance>();
  auto native =
      std::make_shared<platform::FakeWindow>(platform::FakeWindowState{.minimized = true});
  std::vector<std::string> window_calls;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.add_plugin(*build_plugin(single_instance_plugin(instances)));
  PluginBuilder hand_over("hand-over");
  // This second plug-in acts only on the ready event, when the main window is already registered,
  // and then asks the loop to end with 0.
  hand_over.on_event([&](App& app, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    const std::string text = hand_over_text("/w", {"/opt/kavrin/kavrin", "--x"});
    // The delivery must be answered with 1, as any copy-data message the first instance receives
    // is.
    EXPECT_EQ(instances->deliver(kHandOverDwData,
                                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              1);
    // The window's calls are taken here, before exit, so the check below sees only what the
    // hand-over did.
    window_calls = native->calls();
    (void)app.post_exit_request(0);
  });
  builder.add_plugin(*build_plugin(std::move(hand_over)));
  testing::AppFixture f(std::move(builder));
  f.app->windows().add(std::make_shared<Window>("main", native, f.app->loop()));
  // Both objects exist before the loop runs, so they come from building the application rather
  // than from starting it.
  EXPECT_EQ(instances->calls,
            (Calls{"create_mutex " + f.app->context().settings.identifier + "-sim",
                   "create_window " + f.app->context().settings.identifier + "-sic " +
                       f.app->context().settings.identifier + "-siw"}));
  // Cleared so that the check after the loop holds only the calls made at exit.
  instances->calls.clear();

  EXPECT_EQ(run_event_loop(f.app), 0);
  // Focus acts only on a window that is not minimised.
  EXPECT_EQ(window_calls, (Calls{"unminimize", "set_focus"}));
  EXPECT_EQ(instances->calls, (Calls{"release_mutex", "destroy_window"}));
  EXPECT_FALSE(instances->has_window());
}

}  // namespace
}  // namespace kavrin
