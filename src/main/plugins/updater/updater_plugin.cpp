/*
 * Implements the updater plug-in's commands over a shared `Updater`. Each command reads its
 * arguments on the calling thread and rejects at the first bad one. It then hands a task to
 * `updater->spawn`, which answers from a worker. `check` stores an `UpdateResource` in the web
 * view's resource table and returns its id inside the answer. `download` stores the package as
 * `DownloadedBytes` and returns that id. `install` and `download_and_install` hand a record and
 * bytes to `launch_installer`. `updater_initialize` holds the `App` only weakly, so hooks and
 * tasks do nothing once it has ended.
 */
#include "main/plugins/updater/updater_plugin.hpp"

#include <chrono>
#include <cstdint>

#include "main/app/app_bound_plugin.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/plugins/updater/check_answer.hpp"
#include "main/plugins/updater/download.hpp"
#include "main/plugins/updater/installer_launch.hpp"
#include "main/plugins/updater/request_headers.hpp"
#include "platform/internet_settings.hpp"
#include "platform/system_folders.hpp"

namespace kavrin::updater {
namespace {

std::string invalid_resource(ResourceId id) {
  return "The resource id " + std::to_string(id) + " is invalid.";
}

template <class T>
Result<std::shared_ptr<T>> find_resource(const Invocation& invocation, ResourceId id) {
  // A missing web view and an id not found both give the same message.
  auto webview = invocation.webview();
  if (!webview) return fail(invalid_resource(id));
  auto found = webview->resources().get<T>(id);
  if (!found) return fail(invalid_resource(id));
  return std::move(found).value();
}

// "headers" (pairs) and "timeout" (milliseconds), as check and download read them.
struct RequestArguments {
  std::optional<HeaderPairs> headers;
  std::optional<std::chrono::milliseconds> timeout;
};

Result<RequestArguments> read_request_arguments(const Invocation& invocation) {
  RequestArguments out;
  // The outer result fails on an argument of the wrong kind; the inner optional is empty when the
  // argument is absent.
  auto headers = invocation.optional_arg<HeaderPairs>("headers");
  if (!headers) return std::move(headers).take_error();
  if (*headers) {
    if (auto checked = check_header_pairs(invocation.command(), **headers); !checked)
      return std::move(checked).take_error();
    out.headers = std::move(*headers);
  }
  auto timeout = invocation.optional_arg<std::uint64_t>("timeout");
  if (!timeout) return std::move(timeout).take_error();
  if (*timeout) {
    // Past the largest duration (some 292 million years) the limit is held there.
    constexpr auto largest = std::chrono::milliseconds::max().count();
    // Casting a value above the signed maximum would turn it negative, so it is held at the
    // maximum: 2^64 − 1 becomes `milliseconds::max()`.
    out.timeout = std::chrono::milliseconds(**timeout > static_cast<std::uint64_t>(largest)
                                                ? largest
                                                : static_cast<std::int64_t>(**timeout));
  }
  return out;
}

void check(const std::shared_ptr<Updater>& updater, Invocation invocation) {
  auto request = read_request_arguments(invocation);
  if (!request) return invocation.reject(request.error());
  CheckOptions options;
  options.timeout = request->timeout;
  if (request->headers) {
    auto set = replacing_header_set(*request->headers);
    if (!set) return invocation.reject(set.error());
    options.headers = std::move(set).value();
  }
  auto proxy = invocation.optional_arg<std::string>("proxy");
  if (!proxy) return invocation.reject(proxy.error());
  if (*proxy) {
    auto url = parse_url(**proxy);
    if (!url) return invocation.reject(url.error());
    options.proxy = std::move(url).value();
  }
  auto target = invocation.optional_arg<std::string>("target");
  if (!target) return invocation.reject(target.error());
  // An absent target leaves `options.target` empty, so the configured platform target is kept.
  options.target = std::move(target).value();

  // The captured `shared_ptr` keeps the `Updater` alive for the worker even if the plug-in lets go
  // of it meanwhile.
  updater->spawn([updater, options = std::move(options), invocation = std::move(invocation)] {
    auto offered = check_for_update(updater->config, options);
    if (!offered) return invocation.reject(offered.error());
    // No update offered resolves to null, with no resource added.
    if (!*offered) return invocation.resolve(nlohmann::json(nullptr));
    auto answer = check_answer(0, updater->config.running, (*offered)->manifest);
    if (!answer) return invocation.reject(answer.error());
    auto webview = invocation.webview();
    // If the web view has gone there is no table to hold the record, and no answer is sent.
    if (!webview) return;
    Update update = std::move((*offered)->update);
    // The date is taken from the answer as built by `check_answer` and kept on the stored record
    // for the later commands.
    if ((*answer)["date"].is_string()) update.date = (*answer)["date"].get<std::string>();
    ResourceId rid = webview->resources().add(std::make_shared<UpdateResource>(std::move(update)));
    (*answer)["rid"] = rid;
    invocation.resolve(*answer);
  });
}

// `launcher.get()` lends a raw pointer; the `Updater` that owns the launcher is captured by each
// task that uses this.
LaunchEnvironment launch_environment(const Updater& updater) {
  return {updater.temp_folder, updater.launcher.get(), updater.system_root, updater.system_folder,
          updater.end_process};
}

// download and download_and_install: the record's copy with this call's
// headers, time limit and relaunch flag, then the download on a worker.
void download(const std::shared_ptr<Updater>& updater, Invocation invocation, bool install) {
  auto rid = invocation.arg<ResourceId>("rid");
  if (!rid) return invocation.reject(rid.error());
  auto channel = invocation.channel_arg("onEvent");
  if (!channel) return invocation.reject(channel.error());
  auto request = read_request_arguments(invocation);
  if (!request) return invocation.reject(request.error());
  std::optional<bool> restart;
  // `restartAfterInstall` is read only for `download_and_install`; when absent, the record's
  // stored `relaunch` stays.
  if (install) {
    auto given = invocation.optional_arg<bool>("restartAfterInstall");
    if (!given) return invocation.reject(given.error());
    restart = *given;
  }
  auto record = find_resource<UpdateResource>(invocation, *rid);
  if (!record) return invocation.reject(record.error());
  // This copies the record, whose `update` is const, so this call's headers, time limit and
  // relaunch flag never reach the stored record, and a later call starts from the record as
  // `check` left it.
  Update update = (*record)->update;
  if (request->headers) {
    auto map = appending_header_map(*request->headers);
    if (!map) return invocation.reject(map.error());
    update.headers = std::move(map).value();
  }
  // Without a given timeout the copy has none, since `check_for_update` cleared the check's limit.
  if (request->timeout) update.client.timeout = request->timeout;
  if (restart) update.relaunch = *restart;

  // The lambda is `mutable` so the channel can be moved out at the end.
  updater->spawn([updater, install, update = std::move(update), channel = std::move(*channel),
                  invocation = std::move(invocation)]() mutable {
    {
      // Each progress text from the download is sent over the `onEvent` channel.
      auto bytes = download_package(update, [&](std::string text) {
        (void)channel.send(JsonText{std::move(text)});  // a failed send is ignored
      });
      if (!bytes) {
        invocation.reject(bytes.error());
      } else if (!install) {
        auto webview = invocation.webview();
        // With no web view the bytes cannot be stored and no answer is sent.
        if (webview) {
          ResourceId id =
              webview->resources().add(std::make_shared<DownloadedBytes>(std::move(bytes).value()));
          invocation.resolve(nlohmann::json(id));
        }
      } else if (auto launched = launch_installer(update, *bytes, launch_environment(*updater));
                 !launched) {
        invocation.reject(launched.error());
      }
    }
    // The channel's end message follows the answer.
    Channel released = std::move(channel);
  });
}

void install(const std::shared_ptr<Updater>& updater, Invocation invocation) {
  auto update_rid = invocation.arg<ResourceId>("updateRid");
  if (!update_rid) return invocation.reject(update_rid.error());
  auto bytes_rid = invocation.arg<ResourceId>("bytesRid");
  if (!bytes_rid) return invocation.reject(bytes_rid.error());
  auto restart = invocation.optional_arg<bool>("restartAfterInstall");
  if (!restart) return invocation.reject(restart.error());
  auto record = find_resource<UpdateResource>(invocation, *update_rid);
  if (!record) return invocation.reject(record.error());
  auto bytes = find_resource<DownloadedBytes>(invocation, *bytes_rid);
  if (!bytes) return invocation.reject(bytes.error());

  // The task holds both resources by `shared_ptr`, so they stay alive even if they leave the table
  // before it runs.
  updater->spawn([updater, record = std::move(record).value(), bytes = std::move(bytes).value(),
                  restart = *restart, invocation = std::move(invocation)] {
    // Without a restart flag the stored record is used in place; only an override pays for a copy.
    const Update* update = &record->update;
    std::optional<Update> copy;
    if (restart) {
      copy = record->update;
      copy->relaunch = *restart;
      update = &*copy;
    }
    auto launched = launch_installer(*update, bytes->bytes, launch_environment(*updater));
    if (!launched) invocation.reject(launched.error());
  });
}

}  // namespace

// Builds the `Updater` from the application's plug-in configuration and context, as the header
// describes.
Result<std::shared_ptr<Updater>> updater_initialize(App& app) {
  const nlohmann::ordered_json* config = app.plugin_config("updater");
  // With no "updater" entry, the settings are read from an empty object, so their defaults and
  // required-field errors come from `read_updater_settings_value`.
  auto settings = read_updater_settings_value(config ? *config : nlohmann::ordered_json::object());
  if (!settings) return fail(plugin_config_error("updater", settings.error()));

  auto updater = std::make_shared<Updater>();
  const AppContext& context = app.context();
  updater->config.settings = std::move(settings).value();
  updater->config.running = context.product_info.version;
  updater->config.product_name = context.product_info.name;
  updater->config.launch_arguments = app.launch_arguments();
  // Every hook below holds the `App` weakly: once it has ended, `spawn` runs nothing and the
  // pre-exit and end-process hooks do nothing.
  std::weak_ptr<App> weak = app.weak_from_this();
  updater->config.pre_exit_hook = [weak] {
    if (auto running = weak.lock()) running->exit_cleanup();
  };
  updater->spawn = [weak](std::function<void()> task) {
    if (auto running = weak.lock()) running->workers().spawn(std::move(task));
  };
  updater->launcher = platform::make_process_launcher();
  // When no temporary folder is found, the path is left empty rather than failing the set-up.
  updater->temp_folder = platform::temporary_folder().value_or(std::filesystem::path());
  updater->system_root = platform::system_root();
  updater->system_folder = platform::system_folder();
  // Only the function is stored; the system settings are not read here.
  updater->config.internet_settings = platform::system_internet_settings;
  updater->end_process = [weak](int code) {
    if (auto running = weak.lock()) running->end_process(code);
  };
  return updater;
}

namespace {
using Context = std::shared_ptr<Updater>;
// Each reads its arguments here and hands its work to a worker itself.
constexpr Command<Context> updater_commands[] = {
    {"check", [](const Context& u, const Invocation& invocation) { check(u, invocation); }},
    {"download",
     [](const Context& u, const Invocation& invocation) { download(u, invocation, false); }},
    {"download_and_install",
     [](const Context& u, const Invocation& invocation) { download(u, invocation, true); }},
    {"install", [](const Context& u, const Invocation& invocation) { install(u, invocation); }},
};
}  // namespace

bool updater_command_handler(const std::shared_ptr<Updater>& updater, std::string_view command,
                             Invocation invocation) {
  // Returns false for any name that is not in `updater_commands`.
  return dispatch_command<Context>(updater_commands, command, updater, std::move(invocation));
}

std::vector<std::string_view> updater_command_words() {
  return command_words<Context>(updater_commands);
}

PluginBuilder updater_setup() {
  return app_bound_plugin(
      "updater", std::make_shared<AppBoundPlugin<Context>>(updater_commands, updater_initialize));
}

}  // namespace kavrin::updater
