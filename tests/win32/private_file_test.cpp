// A new private file on Windows: created only where nothing is, written whole,
// with an access list for the user and SYSTEM alone.
#include <windows.h>
// windows.h first: the security headers need its types.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/private_file.hpp"
#include "platform/random.hpp"
#include "platform/win32/private_security.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

TEST(Win32PrivateFile, WritesANewFileAndRefusesOneThatExists) {
  const fs::path folder =
      fs::temp_directory_path() / (L"kavrin-Grüße-" + std::to_wstring(random_u32()));
  fs::create_directories(folder);
  const fs::path path = folder / L"installer-é.exe";

  auto file = create_private_file(path);
  ASSERT_TRUE(file) << file.error();
  const std::vector<std::uint8_t> bytes{'M', 'Z', 0, 0xFF};
  ASSERT_TRUE(file->write(bytes));
  ASSERT_TRUE(file->close());
  std::string contents;
  {
    std::ifstream in(path, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(contents, std::string("MZ\0\xFF", 4));

  auto again = create_private_file(path);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find(" (os error 80) at path " + win32::narrow(path.native())),
            std::string::npos)
      << again.error();
  fs::remove_all(folder);
}

// One entry of an access list: allowed or not, inheritance flags, rights, SID.
struct Entry {
  BYTE type;
  BYTE flags;
  ACCESS_MASK rights;
  std::wstring sid;
  friend bool operator==(const Entry&, const Entry&) = default;
};

std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out(text);
  LocalFree(text);
  return out;
}

std::wstring user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<std::uint8_t> user(512);
  DWORD size = 0;
  const BOOL read =
      GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
  CloseHandle(token);
  return read ? sid_text(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : L"";
}

// Whether the descriptor's access list is protected, and its entries in order.
std::pair<bool, std::vector<Entry>> access_list_of(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  std::vector<Entry> entries;
  if (GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present && acl) {
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(acl, i, &ace)) continue;
      const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                         sid_text(const_cast<DWORD*>(&allowed->SidStart))});
    }
  }
  return {(control & SE_DACL_PROTECTED) != 0, entries};
}

std::vector<Entry> private_entries(BYTE flags) {
  return {{ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, user_sid()},
          {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, L"S-1-5-18"}};
}

// What the files and folders are created with. Wine keeps of an access list
// only what a file's mode can say (next test), so its protection, order and
// inheritance are checked on the descriptor as built.
TEST(Win32PrivateFile, AccessListIsTheUserAndSystemOnlyAndProtected) {
  ASSERT_FALSE(user_sid().empty());
  const struct {
    win32::PrivateObject object;
    BYTE flags;
  } cases[] = {
      {win32::PrivateObject::folder, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
      {win32::PrivateObject::file, 0},
  };
  for (const auto& c : cases) {
    auto descriptor = win32::private_security_descriptor(c.object);
    ASSERT_TRUE(descriptor) << descriptor.error();
    auto [is_protected, entries] = access_list_of(descriptor->get());
    EXPECT_TRUE(is_protected);
    EXPECT_EQ(entries, private_entries(c.flags));
  }
}

// As Wine keeps them: it turns the access list into the file's mode and back,
// so the order of the entries and the protection are lost, but anyone other
// than the user and SYSTEM who may open the file shows.
TEST(Win32PrivateFile, TheFolderAndFileLetInNoOneElse) {
  const fs::path folder =
      fs::temp_directory_path() / (L"kavrin-private-" + std::to_wstring(random_u32()));
  auto created = create_private_folder(folder);
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(*created);
  auto file = create_private_file(folder / L"installer.exe");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->close());
  for (const fs::path& path : {folder, folder / L"installer.exe"}) {
    SCOPED_TRACE(win32::narrow(path.native()));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
    std::vector<std::wstring> allowed;
    for (const Entry& entry : access_list_of(descriptor).second)
      if (entry.type == ACCESS_ALLOWED_ACE_TYPE && entry.rights != 0) allowed.push_back(entry.sid);
    LocalFree(descriptor);
    std::sort(allowed.begin(), allowed.end());
    std::vector<std::wstring> expected{user_sid(), L"S-1-5-18"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(allowed, expected);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kavrin::platform
