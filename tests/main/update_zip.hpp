// Real ZIP archives for the installer tests, written with libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavrin::testing {

// A ZIP archive of the given (name, contents) entries, each with `mode`.
inline std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                            int mode = 0644) {
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& [name, contents] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, mode);
    archive_entry_set_size(e, static_cast<la_int64_t>(contents.size()));
    archive_write_header(a, e);
    archive_write_data(a, contents.data(), contents.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// A ZIP archive of stored entries whose names are UTF-8 and flagged so (bit
// 11), as archives made on another system come. Written by hand: libarchive's
// writer on Windows cannot take a name that the ANSI code page does not hold.
inline std::string make_utf8_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto crc32 = [](const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  constexpr std::uint32_t utf8_names = 1u << 11;
  std::string local, central;
  for (const auto& [name, contents] : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
    const std::uint32_t crc = crc32(contents);
    const auto size = static_cast<std::uint32_t>(contents.size());
    const auto name_size = static_cast<std::uint32_t>(name.size());
    put(local, 0x04034B50, 4);
    put(local, 20, 2);  // version needed
    put(local, utf8_names, 2);
    put(local, 0, 2);  // stored
    put(local, 0, 4);  // time and date
    put(local, crc, 4);
    put(local, size, 4);
    put(local, size, 4);
    put(local, name_size, 2);
    put(local, 0, 2);  // no extra field
    local += name + contents;
    put(central, 0x02014B50, 4);
    put(central, 20, 2);  // made by
    put(central, 20, 2);  // version needed
    put(central, utf8_names, 2);
    put(central, 0, 2);
    put(central, 0, 4);
    put(central, crc, 4);
    put(central, size, 4);
    put(central, size, 4);
    put(central, name_size, 2);
    put(central, 0, 2);  // extra
    put(central, 0, 2);  // comment
    put(central, 0, 2);  // disk
    put(central, 0, 2);  // internal attributes
    put(central, 0, 4);  // external attributes
    put(central, offset, 4);
    central += name;
  }
  std::string zip = local + central;
  put(zip, 0x06054B50, 4);
  put(zip, 0, 4);  // disks
  put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  put(zip, static_cast<std::uint32_t>(central.size()), 4);
  put(zip, static_cast<std::uint32_t>(local.size()), 4);
  put(zip, 0, 2);  // comment
  return zip;
}

}  // namespace kavrin::testing
