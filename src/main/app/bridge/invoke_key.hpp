// The per-process secret that every bridge call must carry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrin {

// Z85 (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 base-85
// digits, most significant first. `bytes.size()` must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the OS random source in Z85: 20 characters, none of which is
// a quote, an apostrophe or a backslash. Made once per process.
std::string make_invoke_key();

// True when `given` equals `key`. For texts of the same length the time does
// not depend on where they differ, so a page cannot guess the key piece by
// piece; a length mismatch may return at once (every key has 20 characters).
bool same_invoke_key(std::string_view given, std::string_view key);

}  // namespace kavrin
