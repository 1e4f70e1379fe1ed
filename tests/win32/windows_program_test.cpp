// The Windows program's form, read from a program built like it: the GUI
// subsystem, the icon and the manifest resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_text.hpp"

namespace {

TEST(Win32WindowsProgram, IsAGuiProgramWithIconAndManifest) {
  HMODULE program = LoadLibraryExW(kavrin::platform::win32::widen(KAVRIN_PEER_PROGRAM).c_str(),
                                   nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  // Loaded as a data file, the handle points one byte past the image base.
  auto* image = reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(program) &
                                                      ~std::uintptr_t(3));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  EXPECT_NE(FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, manifest)));
  const std::string text(bytes, SizeofResource(program, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
  EXPECT_NE(text.find("true/pm"), std::string::npos);
  FreeLibrary(program);
}

}  // namespace
