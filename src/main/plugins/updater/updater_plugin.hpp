// The "updater" plug-in: check, download, install and download_and_install.
// Every command reads its arguments on the calling thread and does its
// network and disk work on a worker, answering from there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/app/app.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/plugins/updater/update_check.hpp"
#include "platform/process.hpp"

namespace kavrin::updater {

// What the commands need, filled by the set-up step (tests fill their own).
struct Updater {
  UpdaterConfig config;
  std::function<void(std::function<void()>)> spawn;  // runs a task on a worker
  std::shared_ptr<platform::ProcessLauncher> launcher;
  std::filesystem::path temp_folder;
  std::optional<std::string> system_root;    // SYSTEMROOT, for msiexec
  std::optional<std::string> system_folder;  // for msiexec without SYSTEMROOT
  ProcessEnd end_process;
};

// Reads the `UpdaterSettings` from the application's context (a fault gives
// the plug-in configuration error) and ties the updater to the application:
// its workers, its launch arguments, and `exit_cleanup` as the pre-exit hook.
Result<std::shared_ptr<Updater>> updater_initialize(App& app);

// "check", "download", "install", "download_and_install"; any other name is
// not handled.
bool updater_command_handler(const std::shared_ptr<Updater>& updater, std::string_view command,
                             Invocation invocation);
std::vector<std::string_view> updater_command_words();

// The plug-in builder, named "updater": the set-up step runs
// `updater_initialize`, so a bad compiled-in entry stops the build. Before it
// the commands are not handled; after it they run on the updater alone.
PluginBuilder updater_setup();

}  // namespace kavrin::updater
