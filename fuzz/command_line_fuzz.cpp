// The Windows command-line splitter on any parameter text: each argument it
// gives, quoted by the same rules (the updater's relaunch quoting) and joined
// by blanks or TABs, splits back into the same arguments.
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "main/plugins/updater/installer_launch.hpp"
#include "platform/process.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto arguments = kavrin::platform::split_command_line(kavrin::fuzz::text_of(data, size));
  for (const char* separator : {" ", "\t \t"}) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) text += separator;
      text += kavrin::updater::nsis_quote(arguments[i]);
    }
    FUZZ_CHECK(kavrin::platform::split_command_line(text) == arguments);
  }
  return 0;
}
