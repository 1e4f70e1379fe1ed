// Where the program loads libraries from: a library planted in the current
// folder under a bare name is never loaded, neither by the backend's loads of
// system libraries nor, once the entry has limited the search, by any other.
// A program of its own, since the limit holds for the whole process.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.hpp"
#include "platform/random.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t planted_name[] = L"kavrin-planted.dll";

// The current folder holds the test's library under `planted_name` while
// the test runs.
class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / (L"kavrin-planted-" + std::to_wstring(random_u32()));
    fs::create_directories(folder_);
    fs::copy_file(KAVRIN_PLANTED_LIBRARY, folder_ / planted_name);
    GetCurrentDirectoryW(MAX_PATH, previous_);
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Loads by the bare name as LoadLibraryW does; true when it found the plant.
  static bool bare_load_finds_the_plant() {
    HMODULE library = LoadLibraryW(planted_name);
    if (!library) return false;
    const bool planted = GetProcAddress(library, "kavrin_planted_library") != nullptr;
    FreeLibrary(library);
    return planted;
  }

  fs::path folder_;
  wchar_t previous_[MAX_PATH] = {};
};

fs::path module_path(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return fs::path(std::wstring(path, length));
}

fs::path system_folder() {
  wchar_t path[MAX_PATH];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return fs::path(std::wstring(path, length));
}

TEST_F(LibrarySearchTest, APlantedLibraryIsNeverLoaded) {
  ASSERT_TRUE(bare_load_finds_the_plant()) << "the plant is where a bare name looks";

  // The backend's own loads of system libraries.
  bool loaded = true;
  EXPECT_EQ(win32::system_library(planted_name, &loaded), nullptr);
  EXPECT_FALSE(loaded);
  for (const wchar_t* name : {L"shcore.dll", L"comctl32.dll"}) {
    HMODULE library = win32::system_library(name, &loaded);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(module_path(library).parent_path(), system_folder());
    if (loaded) FreeLibrary(library);
  }
  // One already in the process is taken as it is, and not counted as loaded.
  EXPECT_EQ(win32::system_library(L"kernel32.dll", &loaded), GetModuleHandleW(L"kernel32.dll"));
  EXPECT_FALSE(loaded);

  // Any load by a bare name, once the entry has limited the search.
  limit_library_search();
  EXPECT_FALSE(bare_load_finds_the_plant());
  HMODULE system = LoadLibraryW(L"shcore.dll");
  EXPECT_NE(system, nullptr) << "the system folder is still searched";
  if (system) FreeLibrary(system);
}

}  // namespace
}  // namespace kavrin::platform
