// A plug-in as the program keeps it, the builder that finishes one, and the
// ordered list of plug-ins that the bridge searches by name.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/app/bridge/invocation.hpp"

namespace kavrin {

class App;        // the running application, main/app/app.hpp
struct RunEvent;  // an event of the running event loop, defined there too

// Handles one bridge command. Returns true when `command` is its own: it then
// answers through the invocation, now or later from a worker thread. Returns
// false for a command it does not know (the bridge answers "not found").
// The families and plug-ins make theirs from a table of their command words
// (command_table.hpp).
using CommandHandler = std::function<bool(std::string_view command, Invocation invocation)>;
// Runs once, in list order, while the application is built.
using SetupStep = std::function<Result<void>(App& app)>;
using RunEventHook = std::function<void(App& app, const RunEvent& event)>;

struct Plugin {
  std::string name;
  CommandHandler commands;                 // default: handles nothing
  SetupStep setup;                         // optional
  std::optional<std::string> page_script;  // main frame only
  RunEventHook on_event;                   // optional
};

class PluginBuilder {
 public:
  explicit PluginBuilder(std::string name) { plugin_.name = std::move(name); }

  PluginBuilder& commands(CommandHandler handler);
  PluginBuilder& setup(SetupStep step);
  PluginBuilder& page_script(std::string script);
  PluginBuilder& on_event(RunEventHook hook);

  // Finishes the record. Fails for the reserved names "core" and "kavrin"; the
  // text names the name, and start-up writes it after "valid plugin: ".
  friend Result<Plugin> build_plugin(PluginBuilder builder);

 private:
  Plugin plugin_;
};

Result<Plugin> build_plugin(PluginBuilder builder);

// What `PluginList::dispatch` found.
enum class PluginDispatch { handled, not_handled, no_plugin };

class PluginList {
 public:
  // Removes every plug-in of the same name, then appends `plugin`: a name
  // occurs once, and a re-registered plug-in takes the last place.
  void add_plugin(Plugin plugin);

  // Hands the call to the first plug-in named `plugin_name`, holding the list's
  // lock until its handler returns; a handler must therefore not touch the list.
  PluginDispatch dispatch(std::string_view plugin_name, std::string_view command,
                          Invocation invocation) const;

  // Runs `visit` over the plug-ins in order, under the lock.
  void for_each(const std::function<void(const Plugin&)>& visit) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Plugin> plugins_;
};

}  // namespace kavrin
