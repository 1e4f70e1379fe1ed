// Native menus in the real window: the page builds a menu, pops it up, a
// pointer click on an item reaches the page's action; then the page sets a
// menu bar, which takes the top of the window while the web view fills the rest.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The page waits up to 20 s for an item's action to set `picked`. That wait is what lets the
// pointer click from the driver thread arrive. Afterwards, the web view's `y` must grow within 5 s
// once the bar is set.
constexpr const char* menu_script = R"js(
  const { Menu, Submenu, MenuItem, PredefinedMenuItem } = window.__KAVRIN__.menu
  const { LogicalPosition } = window.__KAVRIN__.dpi
  let picked = null
  const popup = await Menu.new({ items: [
    { id: 'first', text: 'First item', action: (id) => { picked = id } },
    { item: 'Separator' },
    { id: 'second', text: 'Second item', action: (id) => { picked = id } }
  ] })
  await report('items', (await popup.items()).map((i) => i.kind + ':' + i.id))
  await popup.popup(new LogicalPosition(100, 100))
  await report('popup-shown', { inner: await K.invoke('plugin:window|inner_position'),
                                scale: await K.invoke('plugin:window|scale_factor') })
  await until(() => picked, 20000)
  await report('picked', picked)

  const bar = await Menu.new({ items: [
    await Submenu.new({ text: 'File', items: [{ text: 'Open', accelerator: 'Ctrl+O' }, { item: 'Quit' }] }),
    await Submenu.new({ text: 'Help', items: [{ text: 'About Kavrin' }] })
  ] })
  const before = await window.__KAVRIN__.webview.getCurrentWebview().position()
  await bar.setAsWindowMenu()
  const after = await until(async () => {
    const p = await window.__KAVRIN__.webview.getCurrentWebview().position()
    return p.y > before.y && p
  }, 5000)
  await report('bar', { before: { x: before.x, y: before.y }, after: after && { x: after.x, y: after.y } })
  await report('app-menu', await outcome(bar.setAsAppMenu()))
  await sleep(300)
  await report('done', true)
)js";

// The tool is polled up to 100 times, 50 ms apart (about 5 s), and then ended whether or not it
// has exited, so a hung tool cannot block the driver.
void run_tool(const std::vector<std::string>& argv, const VirtualDisplay& desktop) {
  pid_t pid = spawn_process(argv, desktop.environment());
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(50ms);
  end_process(pid);
}

// The popup's top-left corner is where the page asked; the first item lies
// just below the menu's own padding.
void click_first_item(const VirtualDisplay& desktop, const json& shown) {
  // The page's logical point (100, 100) is scaled to physical pixels, then offset into the first
  // item. For example, inner (10, 20) at scale 1 gives x = 10 + 100 + 40 = 150 and y = 20 + 100 +
  // 14 = 134.
  double scale = shown["scale"].get<double>();
  int x = shown["inner"]["x"].get<int>() + static_cast<int>(100 * scale) + 40;
  int y = shown["inner"]["y"].get<int>() + static_cast<int>(100 * scale) + 14;
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, desktop);
  // The pause gives the pointer move time to land before the click.
  std::this_thread::sleep_for(300ms);
  run_tool({"xdotool", "click", "1"}, desktop);
}

TEST(MenuEndToEnd, APoppedUpItemReachesThePageAndTheMenuBarTakesTheTop) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-menu-data");

  PageServer server([](int) { return test_page(menu_script); });
  ASSERT_GT(server.port(), 0);
  Reports& reports = server.reports();
  auto app = build_window_app({.service = server.url(), .identifier = "app.kavrin.e2e-menu"});
  ASSERT_TRUE(app) << app.error();

  auto screenshot = std::filesystem::path(KAVRIN_BINARY_DIR) / "screenshots" / "menu-bar.png";
  auto popup_shot = screenshot.parent_path() / "menu-popup.png";
  std::filesystem::create_directories(screenshot.parent_path());
  // If "popup-shown" never arrives, the screenshot and click are skipped. "picked" then stays
  // unreported and fails below, but the driver still waits for "done" and posts the exit request.
  std::thread driver([&] {
    if (auto shown = reports.wait("popup-shown", 60s)) {
      std::this_thread::sleep_for(300ms);
      desktop.screenshot(popup_shot.string());
      click_first_item(desktop, *shown);
    }
    reports.wait("done", 60s);
    desktop.screenshot(screenshot.string());
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  json items = reports.get("items");
  // Items are reported as "kind:id". The separator's id is not fixed, so only its "Predefined:"
  // prefix is checked.
  ASSERT_EQ(items.size(), 3u) << items;
  EXPECT_EQ(items[0], "MenuItem:first");
  EXPECT_TRUE(items[1].get<std::string>().starts_with("Predefined:")) << items;
  EXPECT_EQ(items[2], "MenuItem:second");
  EXPECT_EQ(reports.get("picked"), "first");
  json bar = reports.get("bar");
  // `after` is null when the web view did not move down within 5 s of the bar being set.
  EXPECT_FALSE(bar["after"].is_null()) << bar;
  // Setting an application menu is refused on this platform with this message.
  EXPECT_EQ(reports.get("app-menu"), json({{"err", "this platform has no application menu"}}));
  EXPECT_TRUE(std::filesystem::exists(screenshot));
  EXPECT_TRUE(std::filesystem::exists(popup_shot));
}

}  // namespace
}  // namespace kavrin::testing
