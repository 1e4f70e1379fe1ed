/*
 * Serves the page's menu commands. It builds trees of MenuNode resources in each web view's
 * resource table, reads and changes their properties, and shows them as a window's menu bar or as
 * a popup. It also turns native activations back into page events or built-in window and edit
 * actions. Each command enters through run_menu_command, which resolves the calling web view and
 * dispatches to a MenuFamily member. The family's mutex guards every node field and the list of
 * shown bars, and native menus are built under it and then handed to the platform on the loop
 * thread.
 */
#include "main/commands/menu/menu_commands.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <tuple>

#include "main/app/app.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/app/run_on_loop.hpp"
#include "main/app/window_layer/window.hpp"
#include "main/commands/menu/accelerator.hpp"
#include "main/commands/menu/menu_item.hpp"
#include "main/commands/menu/menu_options.hpp"

namespace kavrin {
namespace {

using json = nlohmann::json;
using Document = kavrin::json::Document;
using NodePtr = std::shared_ptr<MenuNode>;
using Tokens = std::map<std::uint32_t, std::weak_ptr<MenuNode>>;
using platform::MenuActivated;

// The short form the page gets for a node: its resource id, its kind name and its id text.
json describe(const MenuNode& node) {
  return {{"rid", node.rid}, {"kind", menu_kind_name(node.kind)}, {"id", node.id}};
}

// Maps the rid of every descendant, depth first, to a weak pointer; on_activated looks activation
// tokens up in this map. The root itself is not entered, and holding the pointers weakly lets
// removed nodes be freed.
void collect_tokens(const NodePtr& menu, Tokens& tokens) {
  for (const auto& item : menu->items) {
    tokens.emplace(item->rid, item);
    collect_tokens(item, tokens);
  }
}

// An error text naming the refused command and the kind name of the node.
std::string unavailable(std::string_view command, const MenuNode& node) {
  return std::string(command) + " is not available on a " + std::string(menu_kind_name(node.kind));
}

// State shared by every menu command of one handler: the host services, the lock over node fields
// and the bars that are shown. It is owned by a shared_ptr, so callbacks hold it weakly and do
// nothing once it is gone.
class MenuFamily : public std::enable_shared_from_this<MenuFamily> {
 public:
  explicit MenuFamily(MenuHost host) : host_(std::move(host)) {}

  using Operation = Result<json> (MenuFamily::*)(const Invocation&,
                                                 const std::shared_ptr<WebView>&);
  // The name-to-member dispatch table, which also supplies menu_command_words.
  static CommandTable<std::shared_ptr<MenuFamily>> commands();

 private:
  // A menu shown as a window's bar, kept so refresh_bars can rebuild it. The web view is held
  // weakly, so a bar does not keep a closed page alive.
  struct Bar {
    std::string window_label;
    std::weak_ptr<WebView> webview;
    NodePtr menu;
  };

  // ---- arguments

  Result<NodePtr> node_arg(const Invocation& invocation, const std::shared_ptr<WebView>& webview,
                           std::string_view name = "rid") {
    // The rid is looked up only in the calling web view's own resource table, so a page reaches
    // only its own menus; a failed lookup's error is passed on as it is.
    auto rid = invocation.arg<ResourceId>(name);
    if (!rid) return std::move(rid).take_error();
    return webview->resources().get<MenuNode>(*rid);
  }

  // Resolves every rid before anything changes; the first one that fails fails the whole list, so
  // nothing is half inserted.
  Result<std::vector<NodePtr>> nodes(const std::shared_ptr<WebView>& webview,
                                     const std::vector<ResourceId>& rids) {
    std::vector<NodePtr> found;
    for (ResourceId rid : rids) {
      auto node = webview->resources().get<MenuNode>(rid);
      if (!node) return std::move(node).take_error();
      found.push_back(std::move(node).value());
    }
    return found;
  }

  static Result<std::shared_ptr<Window>> window_arg(const MenuHost& host,
                                                    const Invocation& invocation,
                                                    const WebView& webview) {
    auto label = invocation.optional_arg<std::string>("window");
    if (!label) return std::move(label).take_error();
    // With no window argument, the calling web view's own window is used.
    auto window = host.windows.find(label->value_or(webview.window_label()));
    if (!window) return fail("window not found");
    return window;
  }

  NodePtr add(const std::shared_ptr<WebView>& webview, NodePtr node) {
    // The new rid is stored in the node, and an empty id becomes that rid in decimal, so rid 7
    // gets id "7".
    node->rid = webview->resources().add(node);
    if (node->id.empty()) node->id = std::to_string(node->rid);
    return node;
  }

  // ---- native side

  MenuActivated on_activated(const NodePtr& menu, const std::shared_ptr<WebView>& webview,
                             std::string window_label) {
    // A snapshot of the tree's tokens as it is now; items added later are reached through the
    // fresh callback that refresh_bars builds.
    Tokens tokens;
    collect_tokens(menu, tokens);
    return
        [family = weak_from_this(), page = std::weak_ptr<WebView>(webview),
         window_label = std::move(window_label), tokens = std::move(tokens)](std::uint32_t token) {
          // Everything is held weakly: once the family, the page or the node is gone, the
          // activation is ignored.
          auto self = family.lock();
          auto webview = page.lock();
          auto found = tokens.find(token);
          if (!self || !webview || found == tokens.end()) return;
          if (auto node = found->second.lock()) self->activate(*node, *webview, window_label);
        };
  }

  // On the loop's thread.
  void activate(MenuNode& node, WebView& webview, const std::string& window_label) {
    // Fields are copied under the lock and the actions run after it is released, because
    // refresh_bars takes the same non-recursive mutex.
    std::string id;
    std::optional<PredefinedItem> predefined;
    bool toggled = false;
    {
      std::lock_guard lock(mutex_);
      // A check item flips its state before the page hears of it, so the page reads the new value.
      if (node.kind == MenuKind::check) {
        node.checked = !node.checked;
        toggled = true;
      }
      if (node.kind == MenuKind::predefined) predefined = node.predefined;
      id = node.id;
    }
    if (toggled) refresh_bars();
    // Items other than predefined ones go to the page as an event carrying the node's id.
    if (!predefined) return host_.activated(webview, id);
    // Predefined edit items, those with a non-empty command name, run that command in the page;
    // json(...).dump() quotes the name as a JS string literal.
    if (auto command = predefined_edit_command(*predefined); !command.empty()) {
      (void)webview.evaluate_script("document.execCommand(" + json(command).dump() + ")");
      return;
    }
    if (*predefined == PredefinedItem::quit) return host_.quit();
    // Window actions act on the window the menu was shown for; if that window has closed, or the
    // item has no action (a separator), nothing happens.
    auto window = host_.windows.find(window_label);
    if (!window) return;
    platform::NativeWindow& native = window->native();
    if (*predefined == PredefinedItem::minimize)
      native.minimize();
    else if (*predefined == PredefinedItem::maximize)
      native.is_maximized() ? native.unmaximize() : native.maximize();
    else if (*predefined == PredefinedItem::close_window)
      native.request_close();
  }

  // Shows every menu bar again after a change of the tree; the change may be
  // made from inside a bar's own activation, so the bar is replaced later.
  void refresh_bars() {
    // Native menus and callbacks are built while the lock is held, but set_menu_bar is posted only
    // after the lock is released, so no platform call runs under it.
    std::vector<std::tuple<std::string, platform::NativeMenu, MenuActivated>> shown;
    {
      std::lock_guard lock(mutex_);
      // A bar whose page has gone is forgotten.
      std::erase_if(bars_, [](const Bar& bar) { return bar.webview.expired(); });
      for (const Bar& bar : bars_)
        if (auto webview = bar.webview.lock())
          shown.emplace_back(bar.window_label, native_menu(*bar.menu),
                             on_activated(bar.menu, webview, bar.window_label));
    }
    for (auto& [label, menu, activated] : shown) {
      auto window = host_.windows.find(label);
      // A bar whose window label no longer resolves is skipped, not removed.
      if (!window) continue;
      host_.loop.post([window, menu = std::move(menu), activated = std::move(activated)]() mutable {
        (void)window->native().set_menu_bar(std::move(menu), std::move(activated));
      });
    }
  }

  // ---- commands

  Result<json> cmd_new(const Invocation& invocation, const std::shared_ptr<WebView>& webview) {
    // The kind is checked first, then the options, then the child rids, so a bad kind is reported
    // before anything else.
    auto kind_name = invocation.arg<std::string>("kind");
    if (!kind_name) return std::move(kind_name).take_error();
    auto kind = find_menu_kind(*kind_name);
    if (!kind)
      return fail(
          "unknown menu kind `" + *kind_name +
          "`, expected one of `Menu`, `Submenu`, `MenuItem`, `Check`, `Icon`, `Predefined`");
    auto given = invocation.optional_arg<Document>("options");
    if (!given) return std::move(given).take_error();
    // No options read as an empty object.
    Document options = *given ? std::move(**given) : Document::from_json(json::object()).value();
    if (!options.root().is_object())
      return fail(invalid_args_text(
          "new", "options",
          kavrin::json::invalid_type(options.root(), "an options object").message));
    auto node = std::make_shared<MenuNode>(*kind);
    // read_menu_options fills the node from the options and returns the child rids they name.
    auto rids = read_menu_options(*node, options.root());
    if (!rids) return std::move(rids).take_error();
    auto children = nodes(webview, *rids);
    if (!children) return std::move(children).take_error();
    // The lock covers both attaching the children and registering the node. An insert failure
    // returns before add, so a refused node never gets a rid.
    std::lock_guard lock(mutex_);
    if (!children->empty())
      if (auto inserted = insert_items(*node, 0, *children); !inserted)
        return std::move(inserted).take_error();
    add(webview, node);
    return json{{"rid", node->rid}, {"id", node->id}};
  }

  Result<json> insert_at(const Invocation& invocation, const std::shared_ptr<WebView>& webview,
                         std::optional<std::size_t> position) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    auto rids = invocation.arg<std::vector<ResourceId>>("items");
    if (!rids) return std::move(rids).take_error();
    auto children = nodes(webview, *rids);
    if (!children) return std::move(children).take_error();
    {
      std::lock_guard lock(mutex_);
      // With no position, the items go at the end of the list as it stands while the lock is held;
      // insert_items judges the position and the items.
      auto inserted = insert_items(**menu, position.value_or((*menu)->items.size()), *children);
      if (!inserted) return std::move(inserted).take_error();
    }
    // The refresh comes after the lock is released, because refresh_bars locks mutex_ itself; a
    // failed insert returns earlier and rebuilds nothing.
    refresh_bars();
    return json(nullptr);
  }

  Result<json> cmd_append(const Invocation& i, const std::shared_ptr<WebView>& w) {
    return insert_at(i, w, std::nullopt);
  }
  Result<json> cmd_prepend(const Invocation& i, const std::shared_ptr<WebView>& w) {
    return insert_at(i, w, 0);
  }
  Result<json> cmd_insert(const Invocation& i, const std::shared_ptr<WebView>& w) {
    auto position = i.arg<std::size_t>("position");
    if (!position) return std::move(position).take_error();
    return insert_at(i, w, *position);
  }

  Result<json> cmd_remove(const Invocation& invocation, const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    auto item = node_arg(invocation, webview, "item");
    if (!item) return std::move(item).take_error();
    {
      std::lock_guard lock(mutex_);
      // remove_item gets both nodes and decides whether item can be taken from menu.
      auto removed = remove_item(**menu, **item);
      if (!removed) return std::move(removed).take_error();
    }
    refresh_bars();
    return json(nullptr);
  }

  Result<json> cmd_remove_at(const Invocation& invocation,
                             const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    auto position = invocation.arg<std::size_t>("position");
    if (!position) return std::move(position).take_error();
    json answer;
    {
      std::lock_guard lock(mutex_);
      auto removed = remove_item_at(**menu, *position);
      if (!removed) return std::move(removed).take_error();
      // The removed child is described while still under the lock, because its fields are guarded
      // by it.
      answer = describe(**removed);
    }
    refresh_bars();
    return answer;
  }

  Result<json> cmd_items(const Invocation& invocation, const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    std::lock_guard lock(mutex_);
    // Only kinds that hold items answer. The list holds each direct child in order, not
    // grandchildren.
    if (!(*menu)->holds_items()) return fail(unavailable("items", **menu));
    json list = json::array();
    for (const auto& item : (*menu)->items) list.push_back(describe(*item));
    return list;
  }

  Result<json> cmd_get(const Invocation& invocation, const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    auto id = invocation.arg<std::string>("id");
    if (!id) return std::move(id).take_error();
    std::lock_guard lock(mutex_);
    if (!(*menu)->holds_items()) return fail(unavailable("get", **menu));
    // Only direct children are searched, and the first whose id matches wins; no match answers
    // null rather than failing.
    for (const auto& item : (*menu)->items)
      if (item->id == *id) return describe(*item);
    return json(nullptr);
  }

  // Reads or changes one property of a node of the kinds that have it.
  template <class Change>
  Result<json> property(const Invocation& invocation, const std::shared_ptr<WebView>& webview,
                        std::string_view command, bool (*has)(MenuKind), Change change,
                        bool changes = true) {
    auto node = node_arg(invocation, webview);
    if (!node) return std::move(node).take_error();
    json answer;
    {
      std::lock_guard lock(mutex_);
      // The kind check and the change both run under the lock, so no other command sees the node
      // between them.
      if (!has((*node)->kind)) return fail(unavailable(command, **node));
      auto result = change(**node);
      if (!result) return std::move(result).take_error();
      answer = std::move(result).value();
    }
    // Plain reads pass changes = false, so they do not rebuild every bar.
    if (changes) refresh_bars();
    return answer;
  }

  // Every kind but a plain menu has text and an enabled state; set_enabled and is_enabled use this
  // test too.
  static bool has_text(MenuKind kind) { return kind != MenuKind::menu; }
  static bool has_check(MenuKind kind) { return kind == MenuKind::check; }
  static bool has_accelerator(MenuKind kind) {
    return kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
  }
  static bool has_icon(MenuKind kind) { return kind == MenuKind::icon; }

  Result<json> cmd_text(const Invocation& i, const std::shared_ptr<WebView>& w) {
    return property(
        i, w, "text", has_text, [](MenuNode& n) -> Result<json> { return json(n.text); }, false);
  }
  Result<json> cmd_is_enabled(const Invocation& i, const std::shared_ptr<WebView>& w) {
    return property(
        i, w, "is_enabled", has_text, [](MenuNode& n) -> Result<json> { return json(n.enabled); },
        false);
  }
  Result<json> cmd_is_checked(const Invocation& i, const std::shared_ptr<WebView>& w) {
    return property(
        i, w, "is_checked", has_check, [](MenuNode& n) -> Result<json> { return json(n.checked); },
        false);
  }
  Result<json> cmd_set_text(const Invocation& i, const std::shared_ptr<WebView>& w) {
    // The argument is read before the node lookup, so a missing text fails even when the rid is
    // also bad.
    auto text = i.arg<std::string>("text");
    if (!text) return std::move(text).take_error();
    return property(i, w, "set_text", has_text, [&](MenuNode& n) -> Result<json> {
      n.text = *text;
      return json(nullptr);
    });
  }
  Result<json> cmd_set_enabled(const Invocation& i, const std::shared_ptr<WebView>& w) {
    auto enabled = i.arg<bool>("enabled");
    if (!enabled) return std::move(enabled).take_error();
    return property(i, w, "set_enabled", has_text, [&](MenuNode& n) -> Result<json> {
      n.enabled = *enabled;
      return json(nullptr);
    });
  }
  Result<json> cmd_set_checked(const Invocation& i, const std::shared_ptr<WebView>& w) {
    auto checked = i.arg<bool>("checked");
    if (!checked) return std::move(checked).take_error();
    return property(i, w, "set_checked", has_check, [&](MenuNode& n) -> Result<json> {
      n.checked = *checked;
      return json(nullptr);
    });
  }
  Result<json> cmd_set_accelerator(const Invocation& i, const std::shared_ptr<WebView>& w) {
    auto text = i.optional_arg<std::string>("accelerator");
    if (!text) return std::move(text).take_error();
    std::optional<platform::MenuAccelerator> accelerator;
    // An absent accelerator clears it. A given one is parsed before any node is touched, so a bad
    // text changes nothing.
    if (*text) {
      auto parsed = parse_accelerator(**text);
      if (!parsed) return std::move(parsed).take_error();
      accelerator = std::move(parsed).value();
    }
    return property(i, w, "set_accelerator", has_accelerator, [&](MenuNode& n) -> Result<json> {
      n.accelerator = accelerator;
      return json(nullptr);
    });
  }
  Result<json> cmd_set_icon(const Invocation& i, const std::shared_ptr<WebView>& w) {
    auto value = i.optional_arg<Document>("icon");
    if (!value) return std::move(value).take_error();
    std::optional<MenuIcon> icon;
    // An absent icon clears it; an icon that cannot be read is reported as an invalid `icon`
    // argument of set_icon.
    if (*value) {
      auto read = read_menu_icon((*value)->root());
      if (!read) return fail(invalid_args_text("set_icon", "icon", read.error()));
      icon = std::move(read).value();
    }
    return property(i, w, "set_icon", has_icon, [&](MenuNode& n) -> Result<json> {
      n.icon = std::move(icon);
      return json(nullptr);
    });
  }

  // Each call registers new nodes, each predefined item with its default text, so the two
  // separators in Edit are separate resources. The whole tree is built under the lock, and only
  // the root's rid and id are answered.
  Result<json> cmd_create_default(const Invocation&, const std::shared_ptr<WebView>& webview) {
    auto predefined = [&](PredefinedItem item) {
      auto node = std::make_shared<MenuNode>(MenuKind::predefined);
      node->predefined = item;
      node->text = std::string(predefined_item_text(item));
      return add(webview, node);
    };
    auto submenu = [&](std::string text, std::initializer_list<PredefinedItem> items) {
      auto node = std::make_shared<MenuNode>(MenuKind::submenu);
      node->text = std::move(text);
      for (PredefinedItem item : items) node->items.push_back(predefined(item));
      return add(webview, node);
    };
    using P = PredefinedItem;
    std::lock_guard lock(mutex_);
    auto menu = std::make_shared<MenuNode>(MenuKind::menu);
    menu->items = {
        submenu("File", {P::close_window, P::quit}),
        submenu("Edit", {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::separator,
                         P::select_all}),
        submenu("Window", {P::minimize, P::maximize, P::separator, P::close_window}),
    };
    add(webview, menu);
    return json{{"rid", menu->rid}, {"id", menu->id}};
  }

  Result<json> cmd_popup(const Invocation& invocation, const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    auto at = invocation.optional_arg<Document>("at");
    if (!at) return std::move(at).take_error();
    std::optional<std::pair<double, double>> point;
    bool logical = true;
    // The position {x, y, type} is optional; type defaults to Logical, and a null type counts as
    // absent.
    if (*at) {
      const auto value = (*at)->root();
      auto bad = [](const std::string& why) { return fail(invalid_args_text("popup", "at", why)); };
      if (!value.is_object())
        return bad(kavrin::json::invalid_type(value, "a position {x, y, type}").message);
      double coordinates[2];
      // x and then y must both be present and finite numbers.
      for (int n = 0; n < 2; ++n) {
        const char* name = n ? "y" : "x";
        auto coordinate = value.find(name);
        if (!coordinate) return bad(kavrin::json::missing_field(name).message);
        auto read = kavrin::json::read<double>(*coordinate);
        if (!read || !std::isfinite(*read))
          return bad(std::string("`") + name + "` is not a finite number");
        coordinates[n] = *read;
      }
      if (auto type = value.find("type"); type && !type->is_null()) {
        if (type->string() != "Logical" && type->string() != "Physical")
          return bad("unknown position type, expected `Logical` or `Physical`");
        logical = type->string() == "Logical";
      }
      point.emplace(coordinates[0], coordinates[1]);
    }
    auto window = window_arg(host_, invocation, *webview);
    if (!window) return std::move(window).take_error();
    platform::NativeMenu native;
    MenuActivated activated;
    {
      std::lock_guard lock(mutex_);
      if (!(*menu)->holds_items()) return fail(unavailable("popup", **menu));
      native = native_menu(**menu);
      activated = on_activated(*menu, webview, (*window)->label());
    }
    // Runs on the loop's thread and its result comes back here. A logical point is scaled by the
    // window's current factor, so (10.4, 20) at scale 1.5 becomes (16, 30) after rounding.
    auto shown = run_on_loop(host_.loop, [&, window = *window]() {
      std::optional<platform::PhysicalPoint> position;
      if (point) {
        double scale = logical ? window->native().scale_factor() : 1;
        position =
            platform::PhysicalPoint{static_cast<std::int32_t>(std::lround(point->first * scale)),
                                    static_cast<std::int32_t>(std::lround(point->second * scale))};
      }
      return window->native().popup_menu(native, position, std::move(activated));
    });
    // The outer result is the run on the loop itself; the inner one is the platform's popup.
    if (!shown) return std::move(shown).take_error();
    if (!*shown) return std::move(*shown).take_error();
    return json(nullptr);
  }

  Result<json> cmd_set_as_window_menu(const Invocation& invocation,
                                      const std::shared_ptr<WebView>& webview) {
    auto menu = node_arg(invocation, webview);
    if (!menu) return std::move(menu).take_error();
    // Only a top-level menu can become a window's bar.
    if ((*menu)->kind != MenuKind::menu) return fail(unavailable("set_as_window_menu", **menu));
    auto window = window_arg(host_, invocation, *webview);
    if (!window) return std::move(window).take_error();
    std::string label = (*window)->label();
    platform::NativeMenu native;
    MenuActivated activated;
    {
      std::lock_guard lock(mutex_);
      // A window keeps one bar: an earlier bar for the same label is dropped and its menu's close
      // hook cleared, so closing that old menu later does not touch this window.
      std::erase_if(bars_, [&](const Bar& bar) {
        if (bar.window_label != label) return false;
        bar.menu->set_on_close(nullptr);
        return true;
      });
      bars_.push_back({label, webview, *menu});
      // Closing the menu takes its bar away.
      (*menu)->set_on_close(
          [family = weak_from_this(), label, node = std::weak_ptr<MenuNode>(*menu)] {
            if (auto self = family.lock()) self->remove_bar(label, node);
          });
      native = native_menu(**menu);
      activated = on_activated(*menu, webview, label);
    }
    // native and activated are moved into the platform call on the loop's thread, and its result
    // comes back here.
    auto shown = run_on_loop(host_.loop, [&, window = *window]() {
      return window->native().set_menu_bar(std::move(native), std::move(activated));
    });
    if (!shown) return std::move(shown).take_error();
    if (!*shown) return std::move(*shown).take_error();
    return json(nullptr);
  }

  // Called from the menu's `close`, which runs outside the family's lock.
  void remove_bar(const std::string& label, const std::weak_ptr<MenuNode>& node) {
    {
      std::lock_guard lock(mutex_);
      auto menu = node.lock();
      // Nothing is posted unless a bar with both this label and this menu is still listed, so a
      // bar already replaced by another menu stays shown. If the node is gone, menu is null and
      // matches no bar.
      if (!std::erase_if(
              bars_, [&](const Bar& bar) { return bar.window_label == label && bar.menu == menu; }))
        return;
    }
    // Clearing the bar is posted, not awaited.
    if (auto window = host_.windows.find(label))
      host_.loop.post([window] { (void)window->native().set_menu_bar(std::nullopt, nullptr); });
  }

  // These application-menu roles always fail here with a fixed text.
  Result<json> cmd_set_as_app_menu(const Invocation&, const std::shared_ptr<WebView>&) {
    return fail("this platform has no application menu");
  }
  Result<json> cmd_set_as_help_menu_for_nsapp(const Invocation&, const std::shared_ptr<WebView>&) {
    return fail("this platform has no application help menu");
  }
  Result<json> cmd_set_as_windows_menu_for_nsapp(const Invocation&,
                                                 const std::shared_ptr<WebView>&) {
    return fail("this platform has no application Windows menu");
  }

  // Guards every MenuNode field and bars_; it is never held while waiting on the loop or calling
  // the host.
  std::mutex mutex_;
  MenuHost host_;
  // Shown bars in the order they were set, at most one per window label.
  std::vector<Bar> bars_;
};

// A call whose web view has gone is refused: the menus are the web view's.
template <MenuFamily::Operation operation>
void run_menu_command(const std::shared_ptr<MenuFamily>& family, const Invocation& invocation) {
  auto webview = invocation.webview();
  if (!webview) return invocation.reject("webview not found");
  // The member's result is sent back to the caller through answer_result.
  answer_result(invocation, ((*family).*operation)(invocation, webview));
}

CommandTable<std::shared_ptr<MenuFamily>> MenuFamily::commands() {
  // Static, so the table outlives every handler; the command words come from the same table, so a
  // name added here is also listed.
  static constexpr Command<std::shared_ptr<MenuFamily>> table[] = {
      {"new", run_menu_command<&MenuFamily::cmd_new>},
      {"append", run_menu_command<&MenuFamily::cmd_append>},
      {"prepend", run_menu_command<&MenuFamily::cmd_prepend>},
      {"insert", run_menu_command<&MenuFamily::cmd_insert>},
      {"remove", run_menu_command<&MenuFamily::cmd_remove>},
      {"remove_at", run_menu_command<&MenuFamily::cmd_remove_at>},
      {"items", run_menu_command<&MenuFamily::cmd_items>},
      {"get", run_menu_command<&MenuFamily::cmd_get>},
      {"popup", run_menu_command<&MenuFamily::cmd_popup>},
      {"create_default", run_menu_command<&MenuFamily::cmd_create_default>},
      {"set_as_app_menu", run_menu_command<&MenuFamily::cmd_set_as_app_menu>},
      {"set_as_window_menu", run_menu_command<&MenuFamily::cmd_set_as_window_menu>},
      {"text", run_menu_command<&MenuFamily::cmd_text>},
      {"set_text", run_menu_command<&MenuFamily::cmd_set_text>},
      {"is_enabled", run_menu_command<&MenuFamily::cmd_is_enabled>},
      {"set_enabled", run_menu_command<&MenuFamily::cmd_set_enabled>},
      {"set_accelerator", run_menu_command<&MenuFamily::cmd_set_accelerator>},
      {"set_as_windows_menu_for_nsapp",
       run_menu_command<&MenuFamily::cmd_set_as_windows_menu_for_nsapp>},
      {"set_as_help_menu_for_nsapp", run_menu_command<&MenuFamily::cmd_set_as_help_menu_for_nsapp>},
      {"is_checked", run_menu_command<&MenuFamily::cmd_is_checked>},
      {"set_checked", run_menu_command<&MenuFamily::cmd_set_checked>},
      {"set_icon", run_menu_command<&MenuFamily::cmd_set_icon>},
  };
  return table;
}

}  // namespace

CommandHandler make_menu_command_handler(MenuHost host) {
  // One family object serves every command of this handler.
  return table_command_handler<std::shared_ptr<MenuFamily>>(
      MenuFamily::commands(), std::make_shared<MenuFamily>(std::move(host)));
}

// Connects the host to the app: an activation emits menu_event with the item's id to the web view
// with that label only, and quit posts an exit request with code 0.
CommandHandler menu_command_handler(App& app) {
  return make_menu_command_handler(
      MenuHost{app.loop(), app.windows(),
               [&app](const WebView& webview, std::string_view id) {
                 EventTarget target{EventTarget::Kind::webview, webview.label()};
                 app.events().emit_to(app.webviews(), target, menu_event, nlohmann::json(id));
               },
               [&app] { app.post_exit_request(0); }});
}

std::vector<std::string_view> menu_command_words() { return command_words(MenuFamily::commands()); }

}  // namespace kavrin
