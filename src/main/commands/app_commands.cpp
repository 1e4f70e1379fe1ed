#include <map>
#include <mutex>

#include "main/app/app.hpp"
#include "main/commands/core_commands.hpp"

namespace kavrin {
namespace {

// The program's own version: the program and the product ship together.
constexpr std::string_view shell_version = "1.5.0";

// Channels the page registered for application events; none are sent on a
// desktop, so the table only keeps what the page asked for.
struct AppListeners {
  std::mutex mutex;
  std::multimap<std::string, Channel> channels;
};

}  // namespace

CommandHandler app_command_handler(App& app) {
  auto listeners = std::make_shared<AppListeners>();
  return [&app, listeners](std::string_view command, Invocation invocation) -> bool {
    const AppContext& context = app.context();
    if (command == "version") {
      invocation.resolve(nlohmann::json(context.settings.version.value_or(
          context.product_info.version.to_string())));
    } else if (command == "name") {
      invocation.resolve(nlohmann::json(
          context.settings.product_name.value_or(context.product_info.name)));
    } else if (command == "identifier") {
      invocation.resolve(nlohmann::json(context.settings.identifier));
    } else if (command == "bundle_type") {
      // The kind of installer the program ships in; a Linux build has none.
      invocation.resolve(app.platform() == Platform::windows ? nlohmann::json("nsis")
                                                             : nlohmann::json(nullptr));
    } else if (command == "shell_version") {
      invocation.resolve(nlohmann::json(shell_version));
    } else if (command == "supports_multiple_windows") {
      invocation.resolve(nlohmann::json(true));
    } else if (command == "register_listener") {
      auto event = invocation.arg<std::string>("event");
      if (!event) return invocation.reject(event.error()), true;
      auto channel = invocation.channel_arg("handler");
      if (!channel) return invocation.reject(channel.error()), true;
      std::lock_guard lock(listeners->mutex);
      listeners->channels.emplace(std::move(event).value(), std::move(channel).value());
      invocation.resolve(nlohmann::json(nullptr));
    } else if (command == "remove_listener") {
      auto event = invocation.arg<std::string>("event");
      if (!event) return invocation.reject(event.error()), true;
      auto id = invocation.arg<std::uint32_t>("channelId");
      if (!id) return invocation.reject(id.error()), true;
      std::lock_guard lock(listeners->mutex);
      auto [first, last] = listeners->channels.equal_range(*event);
      for (auto it = first; it != last;)
        it = it->second.id() == *id ? listeners->channels.erase(it) : std::next(it);
      invocation.resolve(nlohmann::json(nullptr));
    } else {
      return false;
    }
    return true;
  };
}

CommandHandler resources_command_handler(App& app) {
  return [&app](std::string_view command, Invocation invocation) -> bool {
    if (command != "close") return false;
    auto rid = invocation.arg<ResourceId>("rid");
    if (!rid) return invocation.reject(rid.error()), true;
    // The page's own objects live with its web view; those of plug-ins such
    // as the updater live with the application.
    Result<void> closed = fail("");
    if (auto webview = invocation.webview()) closed = webview->resources().close(*rid);
    if (!closed) closed = app.resources().close(*rid);
    if (closed) invocation.resolve(nlohmann::json(nullptr));
    else invocation.reject(closed.error());
    return true;
  };
}

}  // namespace kavrin
