/*
 * Keeps plug-in records: a builder collects a name and optional parts, and build_plugin refuses
 * the reserved names. PluginList holds the finished plug-ins in order, each name once. One mutex
 * guards every access, so dispatch and visits see a consistent list.
 */
#include "main/app/bridge/plugin.hpp"

#include <algorithm>
#include <array>

namespace kavrin {

namespace {
// "core" is the program's own command families; the package word names the program.
constexpr std::array<std::string_view, 2> reserved_names = {"core", "kavrin"};
}  // namespace

// Each setter replaces the part set before it and returns the builder, so calls can be chained;
// calling one twice keeps the second value.
PluginBuilder& PluginBuilder::commands(CommandHandler handler) {
  plugin_.commands = std::move(handler);
  return *this;
}

PluginBuilder& PluginBuilder::setup(SetupStep step) {
  plugin_.setup = std::move(step);
  return *this;
}

PluginBuilder& PluginBuilder::page_script(std::string script) {
  plugin_.page_script = std::move(script);
  return *this;
}

PluginBuilder& PluginBuilder::on_event(RunEventHook hook) {
  plugin_.on_event = std::move(hook);
  return *this;
}

Result<Plugin> build_plugin(PluginBuilder builder) {
  // The comparison is exact, so names such as "Core" or "kavrin-x" pass.
  for (std::string_view reserved : reserved_names)
    if (builder.plugin_.name == reserved)
      return fail("reserved plug-in name \"" + std::string(reserved) + "\"");
  return std::move(builder.plugin_);
}

void PluginList::add_plugin(Plugin plugin) {
  std::lock_guard lock(mutex_);
  // Erasing before appending keeps names unique, so dispatch's first match is also the only one.
  std::erase_if(plugins_, [&](const Plugin& p) { return p.name == plugin.name; });
  plugins_.push_back(std::move(plugin));
}

PluginDispatch PluginList::dispatch(std::string_view plugin_name, std::string_view command,
                                    Invocation invocation) const {
  std::lock_guard lock(mutex_);
  for (const Plugin& plugin : plugins_) {
    if (plugin.name != plugin_name) continue;
    // A plug-in without a command handler is found but handles nothing, which callers see as
    // not_handled rather than no_plugin.
    if (!plugin.commands) return PluginDispatch::not_handled;
    return plugin.commands(command, std::move(invocation)) ? PluginDispatch::handled
                                                           : PluginDispatch::not_handled;
  }
  return PluginDispatch::no_plugin;
}

void PluginList::for_each(const std::function<void(const Plugin&)>& visit) const {
  std::lock_guard lock(mutex_);
  for (const Plugin& plugin : plugins_) visit(plugin);
}

}  // namespace kavrin
