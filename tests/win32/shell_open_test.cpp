// The installer launch: ShellExecuteW ("open", SW_SHOW) of a program that
// stands in for an installer and writes down the parameters it received; and
// the error dialog's link, opened the same way.
#include <windows.h>
// windows.h first: objbase.h needs its types.
#include <gtest/gtest.h>
#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/process.hpp"
#include "platform/random.hpp"
#include "platform/win32/error_dialog.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

class Win32ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = std::filesystem::temp_directory_path() /
              ("kavrin-stand-in-" + std::to_string(random_u32()) + ".txt");
    SetEnvironmentVariableW(L"KAVRIN_STAND_IN_OUTPUT", output_.c_str());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(output_, ignored);
  }

  // The lines the stand-in wrote; none when it wrote nothing within a minute.
  // The file may exist a moment before it can be opened: the stand-in's move
  // into place holds it without sharing.
  std::optional<std::vector<std::string>> received() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::ifstream file;
    while (!(std::filesystem::exists(output_) &&
             (file.open(output_, std::ios::binary), file.is_open()))) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path output_;
  std::unique_ptr<ProcessLauncher> launcher_ = make_process_launcher();
};

TEST_F(Win32ShellOpenTest, TheInstallerGetsTheParametersAsTheShellSplitsThem) {
  struct Case {
    std::string parameters;
    std::vector<std::string> expected;
  } cases[] = {
      {"/P /UPDATE /R /ARGS", {"/P", "/UPDATE", "/R", "/ARGS"}},
      {"/P /UPDATE", {"/P", "/UPDATE"}},
      {"/UPDATE /ARGS \"/silent\" \"\" C:\\a\\b \"say \\\"hi\\\"\"",
       {"/UPDATE", "/ARGS", "/silent", "", "C:\\a\\b", "say \"hi\""}},
      {"/i C:\\Temp\\Kavrin-1.6.0-installer.msi /passive /promptrestart AUTOLAUNCHAPP=True "
       "LAUNCHAPPARGS=\"--name=\"\"a b\"\"\"",
       {"/i", "C:\\Temp\\Kavrin-1.6.0-installer.msi", "/passive", "/promptrestart",
        "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=--name=\"a", "b\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    ASSERT_TRUE(launcher_->shell_open(KAVRIN_STAND_IN_PROGRAM, c.parameters));
    auto lines = received();
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.expected);
    std::filesystem::remove(output_);
  }
}

TEST_F(Win32ShellOpenTest, StartProcessQuotesEachArgument) {
  const std::vector<std::string> arguments = {
      "plain",      "two words",      "",   "tab\there", "quote\"inside",
      "trailing\\", "C:\\dir with\\", "ü/ß"};
  ASSERT_TRUE(launcher_->start_process(KAVRIN_STAND_IN_PROGRAM, arguments));
  auto lines = received();
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, arguments);
}

// The calling thread's apartment: none, or its type.
std::optional<APTTYPE> apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return std::nullopt;
  return type;
}

// The apartment a thread had before and after `action`, and its answer.
struct OnThread {
  std::optional<APTTYPE> before, after;
  bool answer = false;
};
OnThread on_thread(std::optional<DWORD> model, const std::function<bool()>& action) {
  OnThread seen;
  std::thread caller([&] {
    if (model) CoInitializeEx(nullptr, *model);
    seen.before = apartment();
    seen.answer = action();
    seen.after = apartment();
    if (model) CoUninitialize();
  });
  caller.join();
  return seen;
}

// The shell is called inside an apartment of its own where the thread has
// none (Wine's shell works without one, so that part cannot fail here): what
// is checked is that the installer launch and the dialog's link open from a
// thread without COM, in a multithreaded and in a single-threaded apartment,
// and that each thread comes out with the apartment it went in with.
TEST_F(Win32ShellOpenTest, OpensFromAnyApartmentAndLeavesTheThreadsOwn) {
  const std::wstring stand_in = win32::widen(KAVRIN_STAND_IN_PROGRAM);
  const struct {
    const char* what;
    std::function<bool()> open;
    std::vector<std::string> parameters;
  } openers[] = {
      {"installer",
       [&] { return launcher_->shell_open(KAVRIN_STAND_IN_PROGRAM, "/P").ok(); },
       {"/P"}},
      {"link", [&] { return win32::open_link(stand_in.c_str()); }, {}},
  };
  const std::optional<DWORD> models[] = {std::nullopt, COINIT_MULTITHREADED,
                                         COINIT_APARTMENTTHREADED};
  for (const auto& opener : openers) {
    for (const auto& model : models) {
      SCOPED_TRACE(std::string(opener.what) + " from apartment model " +
                   (model ? std::to_string(*model) : "none"));
      OnThread seen = on_thread(model, opener.open);
      EXPECT_EQ(seen.before.has_value(), model.has_value());
      EXPECT_EQ(seen.after, seen.before);
      ASSERT_TRUE(seen.answer);
      auto lines = received();
      ASSERT_TRUE(lines);
      EXPECT_EQ(*lines, opener.parameters);
      std::filesystem::remove(output_);
    }
  }
}

TEST_F(Win32ShellOpenTest, AMissingProgramFailsWithTheSystemText) {
  auto opened = launcher_->shell_open("C:\\nowhere\\kavrin-installer.exe", "/P");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().ends_with(" (os error 2)") ||
              opened.error().ends_with(" (os error 3)"))
      << opened.error();
  auto started = launcher_->start_process("C:\\nowhere\\kavrin-installer.exe", {});
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find(" (os error "), std::string::npos) << started.error();
}

}  // namespace
}  // namespace kavrin::platform
