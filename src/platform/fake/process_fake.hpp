// A process launcher for unit tests: records every start and can be told to
// fail with a text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace kavrin::platform {

class FakeProcessLauncher final : public ProcessLauncher {
 public:
  struct Start {
    std::string program;
    std::vector<std::string> arguments;  // start_process
    std::string parameters;              // shell_open
    bool shell = false;                  // which of the two was called

    friend bool operator==(const Start&, const Start&) = default;
  };

  // When set, every call fails with this text (and is still recorded).
  std::optional<std::string> failure;
  std::vector<Start> starts;

  Result<void> start_process(const std::string& program,
                             const std::vector<std::string>& arguments) override;
  Result<void> shell_open(const std::string& file, const std::string& parameters) override;
};

}  // namespace kavrin::platform
