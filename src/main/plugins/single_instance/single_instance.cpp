/*
 * Decides at set-up whether this process is the first instance. A second start hands its directory
 * and arguments over by a copy-data message and ends. The first instance keeps the mutex and a
 * hand-over window whose procedure feeds the callback, and clean-up later releases both.
 */
#include "main/plugins/single_instance/single_instance.hpp"

#include "main/plugins/single_instance/hand_over_message.hpp"

namespace kavrin {

std::intptr_t single_instance_window_proc(std::uintptr_t dw_data,
                                          std::span<const std::uint8_t> data,
                                          const SecondInstanceCallback& callback) {
  // An empty callback drops hand-overs silently.
  if (auto hand_over = read_hand_over(dw_data, data); hand_over && callback) {
    callback(std::move(hand_over->arguments), std::move(hand_over->working_directory));
  }
  return 1;
}

SingleInstanceState single_instance_setup(platform::SingleInstancePlatform& platform,
                                          std::string_view identifier,
                                          const std::vector<std::string>& arguments,
                                          const std::string& working_directory,
                                          SecondInstanceCallback callback,
                                          const std::function<void()>& exit_cleanup,
                                          const ProcessEnd& end_process) {
  const SingleInstanceNames names = single_instance_names(identifier);
  platform::MutexCreation created = platform.create_mutex(names.mutex);
  SingleInstanceState state;

  if (created.already_exists) {
    auto window = platform.find_window(names.window_class, names.window_title);
    if (!window) {
      // The mutex is held but no window was found: keep only this handle, which
      // single_instance_cleanup does not release.
      state.unowned_mutex = std::move(created.mutex);
      return state;
    }
    // Let the running instance take the foreground when it restores its window.
    if (std::uint32_t owner = window->owner_process_id(); owner != 0) {
      platform.allow_set_foreground_window(owner);
    }
    const std::string text = hand_over_text(working_directory, arguments);
    // Whether it got through changes nothing: this start ends either way.
    (void)window->send_copy_data(
        kHandOverDwData,
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Drops the found window's handle before end_process, which does not return in the program, so
    // its destructor would otherwise never run.
    window.reset();
    if (exit_cleanup) exit_cleanup();
    end_process(0);
    // Reached only when end_process returns, as in a test; the state is then empty.
    return state;
  }

  state.mutex = std::move(created.mutex);
  state.window = platform.create_window(
      names.window_class, names.window_title,
      [callback = std::move(callback)](std::uintptr_t dw_data, std::span<const std::uint8_t> data) {
        return single_instance_window_proc(dw_data, data, callback);
      });
  return state;
}

void single_instance_cleanup(SingleInstanceState& state) {
  state.mutex.reset();
  state.window.reset();
}

}  // namespace kavrin
