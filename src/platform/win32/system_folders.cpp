/*
 * Finds the system's folders: the temporary path, the shell's known folders, the Windows folder
 * from SYSTEMROOT and the system directory. Each lookup returns nullopt instead of failing, and
 * the config home is always nullopt here.
 */
#include "platform/system_folders.hpp"

#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {

std::optional<std::filesystem::path> temporary_folder() {
  wchar_t buffer[MAX_PATH + 1];
  // At most MAX_PATH + 1 characters with the closing backslash, by contract.
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // A result above the buffer size is the size it would need, so a path too long for the buffer is
  // refused.
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, length));
}

std::optional<std::filesystem::path> known_folder(KnownFolder which) {
  const KNOWNFOLDERID* id = nullptr;
  switch (which) {
    case KnownFolder::roaming_app_data:
      id = &FOLDERID_RoamingAppData;
      break;
    case KnownFolder::local_app_data:
      id = &FOLDERID_LocalAppData;
      break;
    case KnownFolder::profile:
      id = &FOLDERID_Profile;
      break;
    case KnownFolder::desktop:
      id = &FOLDERID_Desktop;
      break;
    case KnownFolder::documents:
      id = &FOLDERID_Documents;
      break;
    case KnownFolder::downloads:
      id = &FOLDERID_Downloads;
      break;
    case KnownFolder::music:
      id = &FOLDERID_Music;
      break;
    case KnownFolder::pictures:
      id = &FOLDERID_Pictures;
      break;
    case KnownFolder::videos:
      id = &FOLDERID_Videos;
      break;
    case KnownFolder::public_folder:
      id = &FOLDERID_Public;
      break;
    case KnownFolder::templates:
      id = &FOLDERID_Templates;
      break;
    case KnownFolder::fonts:
      id = &FOLDERID_Fonts;
      break;
  }
  // A value outside the listed cases leaves the id null.
  if (!id) return std::nullopt;
  PWSTR path = nullptr;
  HRESULT result = SHGetKnownFolderPath(*id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path) folder = std::filesystem::path(path);
  // Freed on failure too: the call may leave a buffer behind.
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::filesystem::path> local_app_data_folder() {
  return known_folder(KnownFolder::local_app_data);
}

// No config home on this platform: callers always get nullopt.
std::optional<std::filesystem::path> config_home_folder() { return std::nullopt; }

std::optional<std::string> system_root() {
  // With no buffer, the call returns the size needed with the terminator; for "C:\Windows" that is
  // 11, and the second call returns 10.
  DWORD size = GetEnvironmentVariableW(L"SYSTEMROOT", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", value.data(), size);
  // A length not below the size means the buffer was too small for what the second call found.
  if (length >= size) return std::nullopt;
  value.resize(length);
  return win32::narrow_exact(value);
}

std::optional<std::string> system_folder() {
  wchar_t buffer[MAX_PATH];
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  // A length of MAX_PATH or more is the size the path would need, not a path written.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return win32::narrow_exact(std::wstring_view(buffer, length));
}

}  // namespace kavrin::platform
