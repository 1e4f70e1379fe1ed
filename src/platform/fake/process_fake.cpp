/*
 * Appends each launch to starts, marking shell_open calls with shell set to true and keeping their
 * parameters apart from arguments. It then fails with the set text, if any.
 */
#include "platform/fake/process_fake.hpp"

namespace kavrin::platform {

Result<void> FakeProcessLauncher::start_process(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  starts.push_back({program, arguments, {}, false});
  // The start is recorded before the failure check, so tests also see refused launches.
  if (failure) return fail(*failure);
  return {};
}

Result<void> FakeProcessLauncher::shell_open(const std::string& file,
                                             const std::string& parameters) {
  starts.push_back({file, {}, parameters, true});
  if (failure) return fail(*failure);
  return {};
}

}  // namespace kavrin::platform
