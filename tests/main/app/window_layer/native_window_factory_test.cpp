#include "main/app/window_layer/native_window_factory.hpp"
#include "main/commands/core_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "main/app/app.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

// The application with the context's window "main" made by the real factory
// on a fake platform, its loop running on the test's thread.
struct NativeWindowFactoryTest : ::testing::Test {
  fs::path data_home = fs::temp_directory_path() / ("kavrin-window-factory-" + std::to_string(getpid()));
  platform::FakeWindowPlatform* platform = nullptr;  // owned by the factory

  // Where the Linux build puts the web view's data folder.
  NativeWindowFactoryTest() { setenv("XDG_DATA_HOME", data_home.string().c_str(), 1); }
  ~NativeWindowFactoryTest() override { fs::remove_all(data_home); }

  // Builds the application, runs `on_ready` on the loop's thread once the
  // window exists, and runs the loop until it ends.
  std::shared_ptr<App> run(std::function<void(App&)> on_ready) {
    auto fake = std::make_unique<platform::FakeWindowPlatform>();
    platform = fake.get();
    AppBuilder builder("0123456789abcdefghij", "");
    builder.core_plugins(make_core_plugins);
    builder.window_factory(make_native_window_factory(std::move(fake)));
    Plugin hook;
    hook.name = "test-hook";
    hook.on_event = [on_ready](App& app, const RunEvent& event) {
      if (event.kind == RunEventKind::ready) on_ready(app);
    };
    builder.add_plugin(std::move(hook));
    auto built = build_app(std::move(builder), build_app_context(AssetTable{}));
    EXPECT_TRUE(built) << built.error();
    if (!built) return nullptr;
    run_event_loop(*built);
    return *built;
  }
};

TEST_F(NativeWindowFactoryTest, ADestroyedWindowTakesItsWebViewsChannelDataAndListenersAlong) {
  auto app = run([this](App& app) {
    ASSERT_NE(app.webviews().find("main"), nullptr);
    auto& store = *app.bridge().channels();
    store.store("main", JsonText{"\"parked\""});
    store.store("elsewhere", JsonText{"\"kept\""});
    EventTarget window{EventTarget::Kind::window, "main"};
    app.events().listen("kavrin://close-requested", window, "main", "main");
    app.events().listen("kavrin://close-requested", {EventTarget::Kind::window, "elsewhere"},
                        "elsewhere", "elsewhere");
    ASSERT_TRUE(app.events().listens_on_window("kavrin://close-requested", "main"));
    // The last window gone also ends the loop.
    platform->windows.at(0)->destroy();
  });
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->webviews().find("main"), nullptr);
  const auto& store = *app->bridge().channels();
  EXPECT_EQ(store.pending("main"), 0u);
  EXPECT_EQ(store.entries(), 1u) << "only the entry of the web view that has gone is dropped";
  EXPECT_EQ(store.pending("elsewhere"), 1u);
  EXPECT_FALSE(app->events().listens_on_window("kavrin://close-requested", "main"));
  EXPECT_TRUE(app->events().listens_on_window("kavrin://close-requested", "elsewhere"));
}

}  // namespace
}  // namespace kavrin
