/*
 * Hands out small objects that write back into the FakeSingleInstance that made them. The mutex
 * logs its release, and the window its destruction, from their destructors. The foreign window
 * answers from the arranged fields and records what it is sent. The procedure given to
 * create_window is kept so that deliver() can call it as an incoming message would.
 */
#include "platform/fake/single_instance_fake.hpp"

namespace kavrin::platform {

class FakeSingleInstance::Mutex final : public NamedMutex {
 public:
  explicit Mutex(FakeSingleInstance& fake) : fake_(fake) {}
  // Destroying the returned mutex object is what logs its release.
  ~Mutex() override { fake_.calls.push_back("release_mutex"); }

 private:
  FakeSingleInstance& fake_;
};

class FakeSingleInstance::Foreign final : public ForeignWindow {
 public:
  explicit Foreign(FakeSingleInstance& fake) : fake_(fake) {}

  std::uint32_t owner_process_id() override { return fake_.window_process; }

  bool send_copy_data(std::uintptr_t dw_data, std::span<const std::uint8_t> data) override {
    fake_.calls.push_back("send_copy_data " + std::to_string(dw_data));
    fake_.sent.push_back({dw_data, {data.begin(), data.end()}});
    return fake_.send_answers;
  }

 private:
  FakeSingleInstance& fake_;
};

class FakeSingleInstance::Window final : public HandOverWindow {
 public:
  explicit Window(FakeSingleInstance& fake) : fake_(fake) {}
  ~Window() override {
    fake_.calls.push_back("destroy_window");
    // Clearing the procedure makes later deliver() calls return nothing and has_window() return
    // false.
    fake_.procedure_ = nullptr;
  }

 private:
  FakeSingleInstance& fake_;
};

MutexCreation FakeSingleInstance::create_mutex(std::string_view name) {
  calls.push_back("create_mutex " + std::string(name));
  // When creation fails, no mutex object is returned, so no release is ever logged.
  if (mutex_fails) return {};
  return {std::make_unique<Mutex>(*this), mutex_exists};
}

std::unique_ptr<ForeignWindow> FakeSingleInstance::find_window(std::string_view class_name,
                                                               std::string_view title) {
  calls.push_back("find_window " + std::string(class_name) + " " + std::string(title));
  if (!window_exists) return nullptr;
  return std::make_unique<Foreign>(*this);
}

void FakeSingleInstance::allow_set_foreground_window(std::uint32_t process_id) {
  calls.push_back("allow_set_foreground " + std::to_string(process_id));
}

std::unique_ptr<HandOverWindow> FakeSingleInstance::create_window(std::string_view class_name,
                                                                  std::string_view title,
                                                                  CopyDataProcedure procedure) {
  calls.push_back("create_window " + std::string(class_name) + " " + std::string(title));
  if (window_fails) return nullptr;
  // A second create_window replaces the kept procedure, and destroying either window then clears
  // it.
  procedure_ = std::move(procedure);
  return std::make_unique<Window>(*this);
}

std::optional<std::intptr_t> FakeSingleInstance::deliver(std::uintptr_t dw_data,
                                                         std::span<const std::uint8_t> data) {
  if (!procedure_) return std::nullopt;
  // The procedure's answer is passed back, so a test can check what the window returns for a
  // message.
  return procedure_(dw_data, data);
}

}  // namespace kavrin::platform
