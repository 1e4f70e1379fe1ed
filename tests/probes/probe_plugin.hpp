// A plug-in of the end-to-end test program only, never of the shipped one: it
// lets a soak page read what the application holds between calls and have messages
// of chosen sizes streamed to it and objects echoed back.
#pragma once

#include <array>
#include <string_view>

#include "main/app/app.hpp"
#include "main/app/bridge/plugin.hpp"

namespace kavrin::testing {

// Granted to local pages in "main" by the test program.
inline constexpr std::array<std::string_view, 3> probe_commands = {
    "plugin:probe|tables", "plugin:probe|stream", "plugin:probe|echo"};

// tables: the sizes of app_tables(). stream {onMessage, json, bytes}: a JSON
// string message of each size in `json` (its JSON text that long), then a
// raw message of each size in `bytes` (byte i is i * 7 mod 256); answers how
// many it sent. echo {value}: answers `value`.
PluginBuilder probe_plugin();

}  // namespace kavrin::testing
