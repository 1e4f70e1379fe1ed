// The menu family over a fake window on a real loop thread: the tree the page
// builds, the errors of bad calls, popups and the menu bar, and item activation.
#include "main/commands/menu/menu_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "main/app/window_layer/window.hpp"
#include "main/app_fixture.hpp"
#include "main/fake_webview.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

using json = nlohmann::json;
using platform::FakeWindow;
using platform::NativeMenuItem;

// Builds one window "main" over a fake native window with a real loop thread, and a menu family
// whose host callbacks record what they are asked to do.
struct MenuCommandsTest : ::testing::Test {
  platform::ThreadEventLoop loop;
  WindowRegistry windows;
  std::shared_ptr<FakeWindow> native = std::make_shared<FakeWindow>();
  std::shared_ptr<testing::FakeWebView> webview =
      std::make_shared<testing::FakeWebView>("main", "main");
  // Guards `activated`, which the activation callback writes from the loop thread while the test
  // thread reads it.
  std::mutex mutex;
  std::vector<std::string> activated;  // ids the page heard of
  // Counts calls of the host's quit callback. The window-menu test expects exactly one, from the
  // default menu's Quit item.
  int quits = 0;
  CommandHandler menu;

  // The window must be in the registry before any call, because popup and set_as_window_menu look
  // up the caller's window there. Each activation is stored as "label:id", with the web view's
  // label first.
  MenuCommandsTest() {
    windows.add(std::make_shared<Window>("main", native, loop));
    menu =
        make_menu_command_handler(MenuHost{loop, windows,
                                           [this](const WebView& w, std::string_view id) {
                                             std::lock_guard lock(mutex);
                                             activated.push_back(w.label() + ":" + std::string(id));
                                           },
                                           [this] { ++quits; }});
  }

  // The answer, or {"error": text}.
  json call(const std::string& command, json args = json::object()) {
    // A shared promise is used because the responder may run on another thread after `call` has
    // started waiting on the future.
    auto answer = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = answer->get_future();
    BridgeCall bridge_call;
    bridge_call.body = json::parse(args.dump());  // numbers as the bridge reads them
    Invocation invocation(command, bridge_call, webview, Responder::make([answer](BridgeAnswer a) {
                            answer->set_value(std::move(a));
                          }),
                          std::make_shared<ChannelDataStore>());
    // The family answers false for a command it does not know. No response then ever arrives, so
    // the helper returns at once instead of waiting.
    if (!menu(command, std::move(invocation))) return {{"unhandled", true}};
    // The five second bound makes a command that never answers fail the test instead of hanging
    // it.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return {{"timeout", true}};
    auto result = future.get();
    // A JsonText answer is parsed back into JSON. A failure's value is wrapped under "error", so
    // tests compare errors as {"error": text}.
    if (auto* text = std::get_if<JsonText>(&result)) return json::parse(text->text);
    return {{"error", json::parse(std::get<BridgeFailure>(result).value.dump())}};
  }

  ResourceId make(const std::string& kind, json options = json::object()) {
    json answer = call("new", {{"kind", kind}, {"options", std::move(options)}});
    EXPECT_TRUE(answer.contains("rid")) << answer.dump();
    // If "rid" is missing, the expectation above has already failed, and rid 0 lets the test go
    // on.
    return answer.value("rid", ResourceId{0});
  }

  // Picks the item of `token` in what the window shows, on the loop thread.
  void pick(const platform::FakeMenuShown& shown, std::uint32_t token) {
    // The lambda captures `shown` and `token` by reference. That holds only because drain runs it
    // before pick returns, and its effects on the window and the page are then complete.
    loop.post([&] { shown.activated(token); });
    loop.drain();
  }
};

// Items are placed with append, insert and prepend, then read back, looked up, removed and edited
// through their text, enabled, checked, icon and accelerator commands.
TEST_F(MenuCommandsTest, BuildsAndEditsTheTree) {
  ResourceId open = make("MenuItem", {{"id", "open"}, {"text", "Open"}});
  ResourceId save =
      make("MenuItem", {{"id", "save"}, {"text", "Save"}, {"accelerator", "CmdOrCtrl+S"}});
  json created =
      call("new", {{"kind", "Submenu"}, {"options", {{"text", "File"}, {"items", {open}}}}});
  ResourceId file = created["rid"];
  // The submenu was given no `id`, so its id is its rid written as decimal text.
  EXPECT_EQ(created["id"], std::to_string(file));  // no id given: the rid's text
  ResourceId bar = make("Menu", {{"items", {file}}});

  EXPECT_EQ(call("append", {{"rid", file}, {"items", {save}}}), nullptr);
  ResourceId quit = make("Predefined", {{"item", "Quit"}});
  // The file submenu holds {open, save} here, so position 1 puts quit between them.
  EXPECT_EQ(call("insert", {{"rid", file}, {"items", {quit}}, {"position", 1}}), nullptr);
  ResourceId line = make("Predefined", {{"item", "Separator"}});
  // The order becomes {line, open, quit, save}. The predefined items carry no id, so their rid
  // text stands in for it below.
  EXPECT_EQ(call("prepend", {{"rid", file}, {"items", {line}}}), nullptr);

  auto ids = [&](ResourceId rid) {
    std::vector<std::string> out;
    for (const auto& item : call("items", {{"rid", rid}})) out.push_back(item["id"]);
    return out;
  };
  EXPECT_EQ(ids(file),
            (std::vector<std::string>{std::to_string(line), "open", std::to_string(quit), "save"}));
  // Listing a menu gives a descriptor of rid, kind and id for each item, not the nested tree.
  EXPECT_EQ(call("items", {{"rid", bar}}),
            json::array({{{"rid", file}, {"kind", "Submenu"}, {"id", std::to_string(file)}}}));
  EXPECT_EQ(call("get", {{"rid", file}, {"id", "save"}}),
            json({{"rid", save}, {"kind", "MenuItem"}, {"id", "save"}}));
  // An id found nowhere in the submenu answers null, not an error.
  EXPECT_EQ(call("get", {{"rid", file}, {"id", "nothing"}}), nullptr);
  EXPECT_EQ(call("text", {{"rid", quit}}), "Quit");

  // remove_at answers with the descriptor of the item it took out, here the separator at position
  // 0.
  EXPECT_EQ(call("remove_at", {{"rid", file}, {"position", 0}})["rid"], line);
  EXPECT_EQ(call("remove", {{"rid", file}, {"item", quit}}), nullptr);
  EXPECT_EQ(ids(file), (std::vector<std::string>{"open", "save"}));

  EXPECT_EQ(call("set_text", {{"rid", save}, {"text", "Save As"}}), nullptr);
  EXPECT_EQ(call("text", {{"rid", save}}), "Save As");
  EXPECT_EQ(call("set_enabled", {{"rid", save}, {"enabled", false}}), nullptr);
  EXPECT_EQ(call("is_enabled", {{"rid", save}}), false);
  ResourceId wrap = make("Check", {{"text", "Wrap"}, {"checked", true}});
  EXPECT_EQ(call("is_checked", {{"rid", wrap}}), true);
  EXPECT_EQ(call("set_checked", {{"rid", wrap}, {"checked", false}}), nullptr);
  EXPECT_EQ(call("is_checked", {{"rid", wrap}}), false);
  ResourceId pic = make("Icon", {{"text", "Pic"}});
  // A 1x1 icon needs exactly 4 RGBA bytes, which {1, 2, 3, 4} supplies. The null icon that follows
  // is accepted and clears it.
  EXPECT_EQ(call("set_icon",
                 {{"rid", pic}, {"icon", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}}}}),
            nullptr);
  EXPECT_EQ(call("set_icon", {{"rid", pic}, {"icon", nullptr}}), nullptr);
  // A null accelerator is accepted as removing the shortcut.
  EXPECT_EQ(call("set_accelerator", {{"rid", save}, {"accelerator", nullptr}}), nullptr);
}

// Each case runs one command and checks only that the error text contains the listed fragment.
TEST_F(MenuCommandsTest, BadCallsAnswerWithWhatIsWrong) {
  ResourceId menu_rid = make("Menu");
  ResourceId sub = make("Submenu", {{"text", "Sub"}});
  ResourceId inner = make("Submenu", {{"text", "Inner"}});
  ResourceId item = make("MenuItem", {{"text", "Item"}});
  // Placing inner inside sub means that appending sub to inner later is a cycle one level deep,
  // which gets the same error as appending sub to itself.
  ASSERT_EQ(call("append", {{"rid", sub}, {"items", {inner}}}), nullptr);
  // This entry exists in the web view's resource table but is no menu item, so lookups find it and
  // reject its kind.
  ResourceId foreign = webview->resources().add(std::make_shared<Resource>());
  auto rid = [&](const char* name) -> json {
    std::string n = name;
    return n == "menu"    ? menu_rid
           : n == "sub"   ? sub
           : n == "inner" ? inner
           : n == "item"  ? item
                          : foreign;
  };
  // Positions for insert may go up to the item count, and for remove_at up to one less. With sub
  // holding only inner, insert at 2 and remove_at at 1 both fail. Icon data must hold
  // width*height*4 bytes, so 2x2 needs 16.
  struct Case {
    std::string command;
    json args;
    std::string error;
  } cases[] = {
      {"new",
       {{"kind", "Button"}},
       "unknown menu kind `Button`, expected one of `Menu`, `Submenu`, `MenuItem`, `Check`, "
       "`Icon`, `Predefined`"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"text", "x"}}}},
       "invalid args `options` for command `new`: `text`: not available on a Menu"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"checked", true}}}},
       "invalid args `options` for command `new`: `checked`: not available on a MenuItem"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"colour", "red"}}}},
       "invalid args `options` for command `new`: `colour`: unknown option"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Hyper+S"}}}},
       "invalid args `options` for command `new`: `accelerator`: invalid accelerator "
       "`Ctrl+Hyper+S`: unknown modifier `Hyper`"},
      {"new",
       {{"kind", "Predefined"}, {"options", {{"item", "Services"}}}},
       "invalid args `options` for command `new`: `item`: unknown predefined item `Services`"},
      {"new",
       {{"kind", "Predefined"}},
       "invalid args `options` for command `new`: a Predefined item needs `item`"},
      {"new",
       {{"kind", "Icon"},
        {"options", {{"icon", {{"width", 2}, {"height", 2}, {"rgba", {1, 2, 3}}}}}}},
       "invalid args `options` for command `new`: `icon`: the icon's RGBA data has 3 bytes, "
       "expected 16 for 2x2"},
      {"new",
       {{"kind", "Menu"}, {"options", {"text"}}},
       "invalid args `options` for command `new`: invalid type: sequence, expected an options "
       "object"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {1.5}}}}},
       "invalid args `options` for command `new`: `items`: invalid type: floating point `1.5`, "
       "expected u32"},
      {"new",
       {{"kind", "Icon"}, {"options", {{"icon", true}}}},
       "invalid args `options` for command `new`: `icon`: invalid type: boolean `true`, expected "
       "an icon {width, height, rgba}"},
      {"new",
       {{"kind", "Icon"}, {"options", {{"icon", {{"width", 1}, {"height", 1}}}}}},
       "invalid args `options` for command `new`: `icon`: missing field `rgba`"},
      {"new",
       {{"kind", "Icon"},
        {"options", {{"icon", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 256}}}}}}},
       "invalid args `options` for command `new`: `icon`: invalid value: integer `256`, expected "
       "u8"},
      {"set_icon",
       {{"rid", "item"}, {"icon", {{"height", 1}, {"rgba", json::array()}}}},
       "invalid args `icon` for command `set_icon`: missing field `width`"},
      {"append", {{"rid", 7}, {"items", json::array()}}, "resource id 7 is not in the table"},
      {"append", {{"rid", "foreign"}, {"items", json::array()}}, "holds another kind of resource"},
      {"append", {{"rid", "item"}, {"items", json::array()}}, "a MenuItem holds no items"},
      {"append",
       {{"rid", "sub"}, {"items", {"menu"}}},
       "a Menu cannot be an item of another menu; use a Submenu"},
      {"append", {{"rid", "sub"}, {"items", {"sub"}}}, "a submenu cannot contain itself"},
      {"append", {{"rid", "inner"}, {"items", {"sub"}}}, "a submenu cannot contain itself"},
      {"insert",
       {{"rid", "sub"}, {"items", {"item"}}, {"position", 2}},
       "index 2 is out of range for a menu of 1 items"},
      {"remove_at",
       {{"rid", "sub"}, {"position", 1}},
       "index 1 is out of range for a menu of 1 items"},
      {"remove", {{"rid", "sub"}, {"item", "item"}}, "the item is not in this menu"},
      {"text", {{"rid", "menu"}}, "text is not available on a Menu"},
      {"set_checked",
       {{"rid", "item"}, {"checked", true}},
       "set_checked is not available on a MenuItem"},
      {"set_icon", {{"rid", "item"}, {"icon", nullptr}}, "set_icon is not available on a MenuItem"},
      {"set_text", {{"rid", "item"}}, "command set_text missing required key text"},
      {"popup", {{"rid", "item"}}, "popup is not available on a MenuItem"},
      {"popup", {{"rid", "menu"}, {"window", "nowhere"}}, "window not found"},
      {"popup",
       {{"rid", "menu"}, {"at", {{"x", 1}}}},
       "invalid args `at` for command `popup`: missing field `y`"},
      {"popup",
       {{"rid", "menu"}, {"at", {1, 2}}},
       "invalid args `at` for command `popup`: invalid type: sequence, expected a position {x, y, "
       "type}"},
      {"popup",
       {{"rid", "menu"}, {"at", {{"x", "1"}, {"y", 2}}}},
       "invalid args `at` for command `popup`: `x` is not a finite number"},
      {"popup",
       {{"rid", "menu"}, {"at", {{"x", 1}, {"y", 2}, {"type", 3}}}},
       "invalid args `at` for command `popup`: unknown position type, expected `Logical` or "
       "`Physical`"},
      {"set_as_window_menu", {{"rid", "sub"}}, "set_as_window_menu is not available on a Submenu"},
      {"set_as_app_menu", {{"rid", "menu"}}, "this platform has no application menu"},
      {"set_as_help_menu_for_nsapp",
       {{"rid", "sub"}},
       "this platform has no application help menu"},
      {"set_as_windows_menu_for_nsapp",
       {{"rid", "sub"}},
       "this platform has no application Windows menu"},
  };
  for (auto& c : cases) {
    // Names stand for the rids made above.
    for (auto& [key, value] : c.args.items()) {
      // Only string values are replaced. Numeric rids such as 7 are sent unchanged, to reach the
      // not-in-table error.
      if (key == "rid" || key == "item") {
        if (value.is_string()) value = rid(value.get<std::string>().c_str());
      } else if (key == "items") {
        for (auto& entry : value)
          if (entry.is_string()) entry = rid(entry.get<std::string>().c_str());
      }
    }
    json answer = call(c.command, c.args);
    ASSERT_TRUE(answer.contains("error")) << c.command << " " << c.args.dump();
    // The check is a substring search, so a case can name only the fixed part of a longer message.
    EXPECT_NE(answer["error"].get<std::string>().find(c.error), std::string::npos)
        << c.command << " " << c.args.dump() << " → " << answer.dump();
  }
  // A missing required key is reported with this exact text, before any lookup of the rid.
  EXPECT_EQ(call("append", {{"rid", sub}}),
            json({{"error", "command append missing required key items"}}));
  // "show" is no command of this family, so the handler leaves it unanswered.
  EXPECT_EQ(call("show"), json({{"unhandled", true}}));
}

TEST_F(MenuCommandsTest, PopupShowsTheTreeAndPickedItemsReachThePage) {
  // Scale 2 makes logical popup positions come out doubled in physical pixels.
  native->update([](auto& s) { s.scale = 2; });
  ResourceId open = make("MenuItem", {{"id", "open"}, {"text", "Open"}, {"accelerator", "Ctrl+O"}});
  ResourceId wrap = make("Check", {{"id", "wrap"}, {"text", "Wrap"}});
  ResourceId minimize = make("Predefined", {{"item", "Minimize"}});
  ResourceId copy = make("Predefined", {{"item", "Copy"}, {"text", "Copy it"}});
  ResourceId line = make("Predefined", {{"item", "Separator"}});
  ResourceId sub = make("Submenu", {{"text", "More"}, {"items", {wrap, minimize, copy}}});
  ResourceId menu_rid = make("Menu", {{"items", {open, line, sub}}});

  ASSERT_EQ(call("popup", {{"rid", menu_rid}, {"at", {{"x", 10.4}, {"y", 20}}}}), nullptr);
  auto shown = native->last_popup();
  ASSERT_TRUE(shown);
  // The trace is (10.4, 20) times 2, which gives (20.8, 40), and x is rounded to the nearest
  // pixel, 21.
  EXPECT_EQ(shown->position, (platform::PhysicalPoint{21, 40}));  // logical, times the scale
  ASSERT_EQ(shown->menu.size(), 3u);
  const NativeMenuItem& first = shown->menu[0];
  EXPECT_EQ(first.text, "Open");
  // Each native item's token is the rid of the resource it shows, and pick uses that token to find
  // the item.
  EXPECT_EQ(first.token, open);
  EXPECT_EQ(first.accelerator, (platform::MenuAccelerator{true, false, false, false, "O"}));
  EXPECT_EQ(shown->menu[1].kind, NativeMenuItem::Kind::separator);
  ASSERT_EQ(shown->menu[2].kind, NativeMenuItem::Kind::submenu);
  ASSERT_EQ(shown->menu[2].items.size(), 3u);
  EXPECT_EQ(shown->menu[2].items[0].kind, NativeMenuItem::Kind::check);
  EXPECT_EQ(shown->menu[2].items[2].text, "Copy it");

  pick(*shown, open);
  pick(*shown, wrap);
  EXPECT_EQ(activated, (std::vector<std::string>{"main:open", "main:wrap"}));
  // wrap was made without `checked`, so after one pick it reads true.
  EXPECT_EQ(call("is_checked", {{"rid", wrap}}), true);  // picking toggles
  // The Minimize predefined item acts on the native window itself.
  pick(*shown, minimize);
  EXPECT_TRUE(native->snapshot().minimized);
  pick(*shown, copy);
  // The Copy predefined item runs a script in the calling web view instead of reporting to the
  // page.
  EXPECT_EQ(webview->last_script(), "document.execCommand(\"copy\")");
  EXPECT_EQ(activated.size(), 2u);  // predefined items do their own thing
  pick(*shown, 12345);              // a token that is no item
  EXPECT_EQ(activated.size(), 2u);

  // A Physical position is passed through as is, with no scaling.
  ASSERT_EQ(call("popup", {{"rid", sub}, {"at", {{"x", 3}, {"y", 4}, {"type", "Physical"}}}}),
            nullptr);
  EXPECT_EQ(native->last_popup()->position, (platform::PhysicalPoint{3, 4}));
  ASSERT_EQ(call("popup", {{"rid", menu_rid}}), nullptr);
  EXPECT_FALSE(native->last_popup()->position);  // at the pointer

  // The fake window now turns down popups, and the command reports that as its error.
  native->refuse_menus(true);
  EXPECT_EQ(call("popup", {{"rid", menu_rid}}), json({{"error", "the window refused the menu"}}));
}

// A default menu becomes the window's menu bar. Later edits reach the bar, its items call the
// host, and closing the menu removes the bar.
TEST_F(MenuCommandsTest, WindowMenuFollowsChangesAndGoesWithItsMenu) {
  json created = call("create_default");
  ResourceId menu_rid = created["rid"];
  json submenus = call("items", {{"rid", menu_rid}});
  ASSERT_EQ(submenus.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& s : submenus) texts.push_back(call("text", {{"rid", s["rid"]}}));
  EXPECT_EQ(texts, (std::vector<std::string>{"File", "Edit", "Window"}));

  // The menu is set on the window that holds the calling web view, here "main".
  ASSERT_EQ(call("set_as_window_menu", {{"rid", menu_rid}}), nullptr);
  ASSERT_TRUE(native->menu_bar());
  EXPECT_EQ(native->menu_bar()->menu.at(1).text, "Edit");

  ResourceId edit = submenus[1]["rid"];
  EXPECT_EQ(call("set_text", {{"rid", edit}, {"text", "Editing"}}), nullptr);
  // The bar is rebuilt on the loop thread after set_text answers, so the new text shows only after
  // draining.
  loop.drain();
  EXPECT_EQ(native->menu_bar()->menu.at(1).text, "Editing");

  // Quit, through the bar's own callback.
  json file_items = call("items", {{"rid", submenus[0]["rid"]}});
  // In the default File submenu the second entry is Quit. Picking it through the bar's own
  // callback reaches the host's quit function.
  pick(*native->menu_bar(), file_items[1]["rid"].get<std::uint32_t>());
  EXPECT_EQ(quits, 1);

  // Closing the menu resource from the web view's table also takes the bar off the window once the
  // loop has run.
  ASSERT_TRUE(webview->resources().close(menu_rid));
  loop.drain();
  EXPECT_FALSE(native->menu_bar());
}

// Runs the family inside a full app fixture, so calls pass through the bridge, its plugin names
// and its grants.
TEST(MenuFamily, IsReachableOverTheBridgeWithItsGrants) {
  testing::AppFixture f;
  testing::CallAnswer made =
      f.call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "Hi"}}}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_EQ(f.call("plugin:menu|text", {{"rid", made.value["rid"]}}).value, "Hi");
  // A rid closed through the resources plugin is gone for the menu family too, so the following
  // text call fails.
  EXPECT_TRUE(f.call("plugin:resources|close", {{"rid", made.value["rid"]}}).ok);
  EXPECT_FALSE(f.call("plugin:menu|text", {{"rid", made.value["rid"]}}).ok);
  EXPECT_EQ(f.call("plugin:menu|set_as_app_menu", {{"rid", 1}}).value,
            "this platform has no application menu");
  // No tray family is registered here, so its commands fail with the bridge's not-found message.
  EXPECT_EQ(f.call("plugin:tray|new").value, "plugin tray not found");
}

}  // namespace
}  // namespace kavrin
