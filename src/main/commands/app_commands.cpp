/*
 * Serves two command families. The "app" family reports the program's version, name, identifier
 * and bundle kind from the context, and keeps a table of event channels that the page registers.
 * The "resources" family closes a resource id, looking first in the calling web view's table and
 * then in the application's. Each command table is turned into a CommandHandler bound to its own
 * context value.
 */
#include <map>
#include <mutex>

#include "main/app/app.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/commands/core_commands.hpp"

namespace kavrin {
namespace {

// Channels the page registered for application events; none are sent on a
// desktop, so the table only keeps what the page asked for.
struct AppListeners {
  // Guards channels, so that register and remove calls arriving at the same time do not touch the
  // table together.
  std::mutex mutex;
  // Keyed by event name. One event may hold many channels, and registering the same channel twice
  // keeps both entries.
  std::multimap<std::string, Channel> channels;
};

// What the "app" commands work with.
struct AppFamily {
  App* app;
  // Held by a shared pointer, so every copy of this family refers to the same table.
  std::shared_ptr<AppListeners> listeners;
};

void register_listener(const AppFamily& family, const Invocation& invocation) {
  auto event = invocation.arg<std::string>("event");
  if (!event) return invocation.reject(event.error());
  auto channel = invocation.channel_arg("handler");
  if (!channel) return invocation.reject(channel.error());
  std::lock_guard lock(family.listeners->mutex);
  family.listeners->channels.emplace(std::move(event).value(), std::move(channel).value());
  invocation.resolve(nlohmann::json(nullptr));
}

void remove_listener(const AppFamily& family, const Invocation& invocation) {
  auto event = invocation.arg<std::string>("event");
  if (!event) return invocation.reject(event.error());
  auto id = invocation.arg<std::uint32_t>("channelId");
  if (!id) return invocation.reject(id.error());
  std::lock_guard lock(family.listeners->mutex);
  auto& channels = family.listeners->channels;
  auto [first, last] = channels.equal_range(*event);
  // Removes only the channels of this event whose id matches. erase returns the next iterator, so
  // the walk continues safely, and an unknown event or id still resolves with null.
  for (auto it = first; it != last;)
    it = it->second.id() == *id ? channels.erase(it) : std::next(it);
  invocation.resolve(nlohmann::json(nullptr));
}

constexpr Command<AppFamily> app_commands[] = {
    {"version",
     [](const AppFamily& family, const Invocation& invocation) {
       const AppContext& context = family.app->context();
       // A version in the settings overrides the product's own. Without one, the product_info
       // version is answered as text.
       invocation.resolve(nlohmann::json(
           context.settings.version.value_or(context.product_info.version.to_string())));
     }},
    {"name",
     [](const AppFamily& family, const Invocation& invocation) {
       const AppContext& context = family.app->context();
       invocation.resolve(
           nlohmann::json(context.settings.product_name.value_or(context.product_info.name)));
     }},
    {"identifier",
     [](const AppFamily& family, const Invocation& invocation) {
       invocation.resolve(nlohmann::json(family.app->context().settings.identifier));
     }},
    {"bundle_type",
     [](const AppFamily& family, const Invocation& invocation) {
       // The kind of installer the program ships in; a Linux build has none.
       invocation.resolve(family.app->platform() == Platform::windows ? nlohmann::json("nsis")
                                                                      : nlohmann::json(nullptr));
     }},
    // The program and the product ship together: one version.
    {"shell_version",
     [](const AppFamily& family, const Invocation& invocation) {
       invocation.resolve(nlohmann::json(family.app->context().product_info.version.to_string()));
     }},
    {"supports_multiple_windows",
     [](const AppFamily&, const Invocation& invocation) {
       invocation.resolve(nlohmann::json(true));
     }},
    {"register_listener", register_listener},
    {"remove_listener", remove_listener},
};

void close_resource(App* const& app, const Invocation& invocation) {
  auto rid = invocation.arg<ResourceId>("rid");
  if (!rid) return invocation.reject(rid.error());
  // The page's own objects live with its web view; those of plug-ins such
  // as the updater live with the application.
  Result<void> closed = fail("");
  // The web view's table is tried first, then the application's. The initial failure stands in for
  // a call with no web view, and when both tables fail, the application's error is the one
  // answered.
  if (auto webview = invocation.webview()) closed = webview->resources().close(*rid);
  if (!closed) closed = app->resources().close(*rid);
  answer_result(invocation, std::move(closed));
}

constexpr Command<App*> resources_commands[] = {{"close", close_resource}};

}  // namespace

CommandHandler app_command_handler(App& app) {
  // Each call makes a fresh listener table, so two handlers built for the same app keep separate
  // registrations.
  return table_command_handler<AppFamily>(app_commands,
                                          AppFamily{&app, std::make_shared<AppListeners>()});
}

std::vector<std::string_view> app_command_words() { return command_words<AppFamily>(app_commands); }

std::vector<std::string_view> resources_command_words() {
  return command_words<App*>(resources_commands);
}

CommandHandler resources_command_handler(App& app) {
  return table_command_handler<App*>(resources_commands, &app);
}

}  // namespace kavrin
