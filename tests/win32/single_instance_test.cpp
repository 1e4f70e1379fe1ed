// The single-instance hand-over between real processes: this test is the
// first instance, and starts the peer program as the second.
#include "main/plugins/single_instance/single_instance.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "main/plugins/single_instance/hand_over_message.hpp"
#include "platform/random.hpp"
#include "platform/win32/command_line_quoting.hpp"
#include "platform/win32/wide_text.hpp"
#include "win32/peer_process.hpp"

namespace kavrin {
namespace {

using platform::win32::narrow;
using platform::win32::quote_argument;
using platform::win32::widen;

struct Received {
  std::vector<std::string> arguments;
  std::string working_directory;
};

// Starts the peer with `arguments` in `folder` and delivers this thread's
// messages (the hand-over among them) until it ends; its exit code.
std::optional<DWORD> run_peer(const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder) {
  std::wstring command_line = quote_argument(widen(KAVRIN_PEER_PROGRAM));
  for (const std::string& argument : arguments)
    command_line += L" " + quote_argument(widen(argument));
  return testing::run_peer_process(command_line, folder.c_str());
}

class Win32SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kavrin dir " + std::to_string(platform::random_u32()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string identifier_ = "app.kavrin.test-" + std::to_string(platform::random_u32());
  std::filesystem::path folder_;
  std::unique_ptr<platform::SingleInstancePlatform> platform_ =
      platform::make_single_instance_platform();
};

TEST_F(Win32SingleInstanceTest, ASecondStartHandsOverAndEndsWithZero) {
  std::vector<Received> received;
  SingleInstanceState first = single_instance_setup(
      *platform_, identifier_, {"first.exe"}, "C:\\",
      [&](auto arguments, auto directory) {
        received.push_back({std::move(arguments), std::move(directory)});
      },
      [] {}, [](int) { FAIL() << "the first instance must not end"; });
  ASSERT_TRUE(first.mutex);
  ASSERT_TRUE(first.window);

  // The hidden window as a later process finds it, with its styles.
  const SingleInstanceNames names = single_instance_names(identifier_);
  HWND window = FindWindowW(widen(names.window_class).c_str(), widen(names.window_title).c_str());
  ASSERT_NE(window, nullptr);
  // The system adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~DWORD(WS_CLIPSIBLINGS),
            0x90000000u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)) & 0x080800A0u, 0x080800A0u);

  auto code = run_peer({identifier_, "a|b", "c d", "Grüße"}, folder_);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].working_directory, narrow(folder_.native()));
  // The program path as the command line gives it comes first; a "|" inside
  // an argument arrives as a separator.
  EXPECT_EQ(received[0].arguments,
            (std::vector<std::string>{KAVRIN_PEER_PROGRAM, identifier_, "a", "b", "c d", "Grüße"}));

  single_instance_cleanup(first);
  EXPECT_EQ(FindWindowW(widen(names.window_class).c_str(), widen(names.window_title).c_str()),
            nullptr);
  // With the objects gone, the next start is a first instance again.
  EXPECT_EQ(run_peer({identifier_}, folder_), 4u);
}

TEST_F(Win32SingleInstanceTest, AHeldMutexWithoutWindowLeavesAnOrdinaryInstance) {
  platform::MutexCreation held = platform_->create_mutex(single_instance_names(identifier_).mutex);
  ASSERT_TRUE(held.mutex);
  EXPECT_FALSE(held.already_exists);
  EXPECT_EQ(run_peer({identifier_}, folder_), 3u);
}

TEST_F(Win32SingleInstanceTest, TheWindowAnswersEveryCopyDataAndHandsOverOnly1542) {
  std::vector<Received> received;
  SingleInstanceState first = single_instance_setup(
      *platform_, identifier_, {}, "",
      [&](auto arguments, auto directory) {
        received.push_back({std::move(arguments), std::move(directory)});
      },
      [] {}, [](int) {});
  const SingleInstanceNames names = single_instance_names(identifier_);
  auto window = platform_->find_window(names.window_class, names.window_title);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->owner_process_id(), GetCurrentProcessId());

  const std::string other = "C:\\|x.exe";
  EXPECT_TRUE(window->send_copy_data(
      7, std::span(reinterpret_cast<const std::uint8_t*>(other.data()), other.size())));
  EXPECT_TRUE(received.empty());

  // No NUL within the data: the text is all of it, and not a byte more.
  const std::string text = "C:\\work|x.exe|\xff";
  EXPECT_TRUE(window->send_copy_data(
      kHandOverDwData,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size() - 1)));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].working_directory, "C:\\work");
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"x.exe", ""}));

  EXPECT_TRUE(window->send_copy_data(
      kHandOverDwData, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].arguments, (std::vector<std::string>{"x.exe", "\xef\xbf\xbd"}));
  single_instance_cleanup(first);
}

}  // namespace
}  // namespace kavrin
