/*
 * Creates files and folders whose access list is protected from the parent and grants full access
 * to the process's user and to SYSTEM. The descriptor is built from an SDDL string holding the
 * user's SID, then wrapped in SECURITY_ATTRIBUTES that CreateFileW or CreateDirectoryW apply at
 * creation. PrivateFile owns the new handle, stored as an intptr_t. A caller creates the file,
 * writes, optionally syncs, then closes, or lets the destructor close it.
 */
#include "platform/private_file.hpp"

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/win32/private_security.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

// Sentinel in handle_ for "no handle to close". The move constructor, destructor and close() rely
// on it so each handle is closed at most once.
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The process's user as a SID string ("S-1-5-21-...").
Result<std::wstring> user_sid_text() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return fail(win32::system_error_text(GetLastError()));
  DWORD size = 0;
  // This call passes no buffer; it only learns the needed size, and its expected failure is
  // ignored.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size);
  // A size of zero means the first call gave nothing. In that case read is false and the error
  // comes from that first call.
  const BOOL read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  // The error is captured before CloseHandle, which may overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) return fail(win32::system_error_text(error));
  LPWSTR text = nullptr;
  // The SID pointer refers into the user buffer, so the buffer must outlive this conversion.
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    return fail(win32::system_error_text(GetLastError()));
  std::wstring sid(text);
  // ConvertSidToStringSidW allocates the text with LocalAlloc; it is copied first, then freed.
  LocalFree(text);
  return sid;
}

// The attributes to create a private object with; `descriptor` keeps them valid.
struct PrivateAttributes {
  win32::SecurityDescriptor descriptor;
  SECURITY_ATTRIBUTES attributes{};
};

Result<PrivateAttributes> private_attributes(win32::PrivateObject object) {
  auto descriptor = win32::private_security_descriptor(object);
  if (!descriptor) return std::move(descriptor).take_error();
  PrivateAttributes made{std::move(*descriptor)};
  made.attributes.nLength = sizeof made.attributes;
  // The pointer targets the heap block owned by descriptor. Moving the struct moves the unique_ptr
  // without moving that block, so the pointer stays valid.
  made.attributes.lpSecurityDescriptor = made.descriptor.get();
  return made;
}

}  // namespace

namespace win32 {

Result<SecurityDescriptor> private_security_descriptor(PrivateObject object) {
  auto user = user_sid_text();
  if (!user) return std::move(user).take_error();
  // D:P is a protected access list; OICI passes an entry on to files and
  // folders inside; FA is full access; SY is SYSTEM.
  const std::wstring inherit = object == PrivateObject::folder ? L"OICI" : L"";
  // For a folder this yields D:P(A;OICI;FA;;;<user>)(A;OICI;FA;;;SY). For a file the inherit field
  // is empty, giving D:P(A;;FA;;;<user>)(A;;FA;;;SY).
  const std::wstring text =
      L"D:P(A;" + inherit + L";FA;;;" + *user + L")(A;" + inherit + L";FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The system allocates the descriptor; the SecurityDescriptor's LocalFreed deleter releases it.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return fail(system_error_text(GetLastError()));
  return SecurityDescriptor(descriptor);
}

}  // namespace win32

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : handle_(other.handle_) {
  // The source gives up the handle, so only this object closes it.
  other.handle_ = kClosed;
}

PrivateFile::~PrivateFile() {
  if (handle_ != kClosed) CloseHandle(handle_of(handle_));
}

// WriteFile takes a DWORD count and may write fewer bytes than asked, so this loops on the
// remainder. For example, 5 GiB on a 64-bit build is sent as 4294967295 bytes first, then the
// remaining 1073741825.
Result<void> PrivateFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
    const DWORD chunk = left > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(handle_of(handle_), bytes.data() + written, chunk, &n, nullptr))
      return fail(win32::system_error_text(GetLastError()));
    written += n;
  }
  return {};
}

Result<void> PrivateFile::sync() {
  // Pushes buffered data to the device; call it before close() when the contents must survive a
  // crash.
  if (!FlushFileBuffers(handle_of(handle_))) return fail(win32::system_error_text(GetLastError()));
  return {};
}

Result<void> PrivateFile::close() {
  HANDLE handle = handle_of(handle_);
  // handle_ is marked closed before CloseHandle, so the destructor will not try again even if
  // closing fails.
  handle_ = kClosed;
  if (!CloseHandle(handle)) return fail(win32::system_error_text(GetLastError()));
  return {};
}

Result<PrivateFile> create_private_file(const std::filesystem::path& path) {
  auto secured = private_attributes(win32::PrivateObject::file);
  // An error from building the descriptor is returned with the path appended.
  if (!secured) return fail(secured.error() + " at path " + path_text(path));
  // CREATE_NEW: never an existing file; no sharing while it is written.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &secured->attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fail(win32::system_error_text(GetLastError()) + " at path " + path_text(path));
  // The returned PrivateFile takes ownership of the handle.
  return PrivateFile(reinterpret_cast<std::intptr_t>(handle));
}

Result<bool> create_private_folder(const std::filesystem::path& path) {
  auto secured = private_attributes(win32::PrivateObject::folder);
  if (!secured) return fail(secured.error() + " at path " + path_text(path));
  if (CreateDirectoryW(path.c_str(), &secured->attributes)) return true;
  const DWORD error = GetLastError();
  // If the folder already exists, false is returned and that folder keeps whatever access list it
  // already has.
  if (error == ERROR_ALREADY_EXISTS) return false;
  return fail(win32::system_error_text(error) + " at path " + path_text(path));
}

// Converts the native wide path to narrow text for error messages.
std::string path_text(const std::filesystem::path& path) { return win32::narrow(path.native()); }

}  // namespace kavrin::platform
