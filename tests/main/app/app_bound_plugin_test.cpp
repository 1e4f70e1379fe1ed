/*
 * Tests a plug-in bound to an application. It must answer commands only while that application is
 * alive, and a worker command's task must keep the plug-in's state without keeping the
 * application. probe_plugin builds the plug-in; its set-up copies the identifier from the
 * application's settings into a Probe. builder_with registers the plug-in under "probe", and
 * answer sends one word straight to the plug-in's handle and returns the resulting text. The first
 * test checks refusal before set-up and after the fixture is gone. The second blocks a worker
 * command on a promise and reads the application's use count while it waits.
 */
#include "main/app/app_bound_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "main/app_fixture.hpp"
#include "main/plugin_call.hpp"

namespace kavrin {
namespace {

using nlohmann::json;

// What the commands answer with: the identifier the set-up read, after the
// worker command has waited for `release`.
struct Probe {
  std::string identifier;
  std::shared_future<void> release;
};

// "here" answers on the calling thread. "there" runs on a worker and blocks on the release future
// before answering, which gives the second test a window to inspect ownership mid-command.
constexpr Command<Probe> probe_commands[] = {
    {"here",
     [](const Probe& probe, const Invocation& invocation) {
       invocation.resolve(json(probe.identifier));
     },
     CommandThread::caller},
    {"there",
     [](const Probe& probe, const Invocation& invocation) {
       probe.release.wait();
       invocation.resolve(json(probe.identifier));
     },
     CommandThread::worker},
};

// The set-up lambda captures release by value. The default is an empty shared_future, so only
// callers that never send "there" leave it out, as the first test does.
std::shared_ptr<AppBoundPlugin<Probe>> probe_plugin(std::shared_future<void> release = {}) {
  return std::make_shared<AppBoundPlugin<Probe>>(
      probe_commands, [release](App& app) -> Result<Probe> {
        return Probe{app.context().settings.identifier, release};
      });
}

// Registering the plug-in here means its set-up runs when an AppFixture builds the application
// from this builder.
AppBuilder builder_with(const std::shared_ptr<AppBoundPlugin<Probe>>& plugin) {
  AppBuilder builder("0123456789abcdefghij", "");
  builder.add_plugin(*build_plugin(app_bound_plugin("probe", plugin)));
  return builder;
}

// Calls handle directly rather than going through the bridge, so no access check applies. The text
// is "ok <json>", "error <json>" or "not handled", as the tests compare it.
std::string answer(const std::shared_ptr<AppBoundPlugin<Probe>>& plugin, const std::string& word) {
  return testing::handler_answer(
      [&](std::string_view w, Invocation invocation) {
        return plugin->handle(w, std::move(invocation));
      },
      word);
}

TEST(AppBoundPlugin, WithoutItsApplicationACommandIsRefused) {
  const std::string refused = "error \"runtime error: the application has ended\"";
  auto plugin = probe_plugin();
  EXPECT_EQ(answer(plugin, "here"), refused) << "before set-up";
  EXPECT_EQ(plugin->app(), nullptr);
  {
    testing::AppFixture f(builder_with(plugin));
    // While the fixture holds the application, the set-up has run, so the command answers with the
    // settings' identifier dumped as JSON.
    EXPECT_EQ(answer(plugin, "here"), "ok " + json(f.app->context().settings.identifier).dump());
    EXPECT_EQ(plugin->app(), f.app);
  }
  // Leaving the block destroyed the application. app() returning null afterwards shows the plug-in
  // did not keep it alive.
  EXPECT_EQ(answer(plugin, "here"), refused) << "once the application has gone";
  EXPECT_EQ(plugin->app(), nullptr);
  // A word the plug-in has no command for is "not handled" rather than refused, even with no
  // application.
  EXPECT_EQ(answer(plugin, "elsewhere"), "not handled");
}

TEST(AppBoundPlugin, AWorkerCommandsTaskHoldsTheStateButNotTheApplication) {
  std::promise<void> release;
  auto plugin = probe_plugin(release.get_future().share());
  testing::AppFixture f(builder_with(plugin));
  auto webview = std::make_shared<testing::FakeWebView>();
  std::promise<BridgeAnswer> answered;
  auto later = answered.get_future();
  // handle returns true once it accepts the word; the Responder hands the answer to the promise
  // from whichever thread resolves it.
  ASSERT_TRUE(plugin->handle(
      "there", Invocation("there", BridgeCall(), webview, Responder::make([&](BridgeAnswer a) {
                            answered.set_value(std::move(a));
                          }),
                          nullptr)));
  // The task waits on a worker: were it holding the application, the worker
  // would be the one to end it.
  EXPECT_EQ(f.app.use_count(), 1);
  // Unblocks the worker. The five-second bound turns a lost answer into a failure instead of a
  // hang.
  release.set_value();
  ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The answer's JSON text is the identifier the set-up read, so the Probe outlived the handle
  // call that started the task.
  EXPECT_EQ(std::get<JsonText>(later.get()).text,
            json(f.app->context().settings.identifier).dump());
}

}  // namespace
}  // namespace kavrin
