// The "single-instance" plug-in record: its set-up makes this process the one
// running instance (or hands over to it and ends), and its exit hook lets the
// single-instance objects go before a restart starts the next process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/app/bridge/plugin.hpp"
#include "platform/single_instance.hpp"

namespace kavrin {

// What the running instance does with a hand-over: restores the window of the
// web view "main" from minimised, then focuses it. The arguments and the
// working directory are not used. Runs on the event loop's thread.
void on_second_instance(App& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);

// The plug-in builder, named "single-instance". In a second instance the
// set-up runs `exit_cleanup` and ends the process with code 0.
PluginBuilder single_instance_plugin(std::shared_ptr<platform::SingleInstancePlatform> platform =
                                         platform::make_single_instance_platform());

}  // namespace kavrin
