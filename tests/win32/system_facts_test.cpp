// What the Win32 backend asks the system about this process and this user.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.hpp"
#include "platform/random.hpp"
#include "platform/system_folders.hpp"
#include "platform/win32/random_source.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

// GetModuleFileNameW with a null module names the executable of this process, so the backend's
// answer must equal it exactly after UTF-8 narrowing; the check on the ending ties it to this test
// program rather than to any other module.
TEST(Win32SystemFacts, ExecutablePathIsTheModuleFile) {
  wchar_t module[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  auto path = executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, win32::narrow(std::wstring_view(module, length)));
  EXPECT_TRUE(path->ends_with("win32_system_facts_test.exe")) << *path;
}

TEST(Win32SystemFacts, CurrentDirectoryIsUtf8) {
  // The folder name mixes non-ASCII letters with a random number, so one run proves the
  // wide-to-UTF-8 conversion and does not meet a folder left by another run.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"kavrin-Grüße-" + std::to_wstring(random_u32()));
  std::filesystem::create_directories(folder);
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::string directory = current_directory();
  // The previous directory is restored before any expectation runs, so a failed check cannot leave
  // the process inside a folder that is about to be removed.
  SetCurrentDirectoryW(previous);
  std::filesystem::remove(folder);
  EXPECT_EQ(directory, win32::narrow(folder.native()));
  EXPECT_NE(directory.find("Grüße"), std::string::npos);
}

TEST(Win32SystemFacts, FoldersAreTheUsersOwn) {
  auto local = local_app_data_folder();
  ASSERT_TRUE(local);
  EXPECT_TRUE(std::filesystem::is_directory(*local)) << local->string();
  auto temporary = temporary_folder();
  ASSERT_TRUE(temporary);
  EXPECT_TRUE(std::filesystem::is_directory(*temporary)) << temporary->string();
}

TEST(Win32SystemFacts, SystemRootOnlyWhenSetAndValidUnicode) {
  wchar_t saved[MAX_PATH];
  // The real value is kept here and written back at the end of the test, so later tests in the
  // same process see the variable as it was.
  DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", saved, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(system_root(), win32::narrow(std::wstring_view(saved, length)));

  SetEnvironmentVariableW(L"SYSTEMROOT", L"C:\\Wind\xd800ows");  // an unpaired surrogate
  EXPECT_EQ(system_root(), std::nullopt);
  // With the variable removed entirely, system_root gives no value rather than a default folder.
  SetEnvironmentVariableW(L"SYSTEMROOT", nullptr);
  EXPECT_EQ(system_root(), std::nullopt);
  SetEnvironmentVariableW(L"SYSTEMROOT", L"D:\\Windows");
  EXPECT_EQ(system_root(), "D:\\Windows");
  SetEnvironmentVariableW(L"SYSTEMROOT", saved);
}

TEST(Win32SystemFacts, SystemFolderHoldsMsiexecWithoutSystemRoot) {
  wchar_t saved[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", saved, MAX_PATH);
  ASSERT_GT(length, 0u);
  // SYSTEMROOT is removed only around the call and put back before the assertions, so a failing
  // assertion cannot leave it unset; the folder must still be absolute and hold msiexec.exe.
  SetEnvironmentVariableW(L"SYSTEMROOT", nullptr);
  const auto folder = system_folder();
  SetEnvironmentVariableW(L"SYSTEMROOT", saved);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(std::filesystem::path(win32::widen(*folder)).is_absolute()) << *folder;
  EXPECT_TRUE(std::filesystem::is_regular_file(win32::widen(*folder + "\\msiexec.exe"))) << *folder;
}

TEST(Win32SystemFacts, RandomBytesComeFromTheSystemSource) {
  // Two separately filled 64 KiB buffers: if they were equal, or the first were all zero, the
  // source would have repeated itself or written nothing.
  std::vector<std::uint8_t> a(64 * 1024), b(64 * 1024);
  fill_random(a);
  fill_random(b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<std::uint8_t>(a.size(), 0));
  // The source chosen at run time is only printed, not asserted, since either one is accepted.
  std::printf("random source: %s\n",
              win32::active_random_source() == win32::RandomSource::process_prng
                  ? "ProcessPrng"
                  : "BCryptGenRandom");
}

TEST(Win32SystemFacts, SystemErrorTextEndsWithTheCode) {
  // For each code the text must be one line, end with the decimal code in " (os error N)" form,
  // and hold more than that suffix; code 5, for example, must end with " (os error 5)".
  for (DWORD code : {2u, 5u, 1018u, 0x20000001u}) {
    const std::string text = win32::system_error_text(code);
    EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(code) + ")")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_GT(text.size(), (" (os error " + std::to_string(code) + ")").size()) << text;
  }
}

}  // namespace
}  // namespace kavrin::platform
