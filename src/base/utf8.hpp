// UTF-8 reading and writing, and conversion to and from UTF-16: strict for
// the pattern matchers and the validity checks, lossy (U+FFFD) for texts that
// come from outside and must be shown or passed on all the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// Reads one strictly valid UTF-8 scalar value at `at`, advancing it; nothing
// on overlong forms, surrogates, values past U+10FFFF and truncated input.
std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& at);

// Whether all of `text` is strictly valid UTF-8.
bool is_valid_utf8(std::string_view text);

// How many U+FFFD stand for bytes that are not UTF-8. Each reader of outside
// text keeps the count it has always given, so the choice is per caller.
enum class Utf8Replacement {
  // One for each maximal subpart of an ill-formed sequence, as the Unicode
  // standard recommends: "\xE2\x82" gives one, "\xC0\xAF" two.
  maximal_subpart,
  // One for each byte that starts no valid sequence: "\xE2\x82" gives two.
  each_byte,
  // One for a lead byte with the continuation bytes that follow it, up to the
  // length it announces: "\xC0\xAF" and "\xED\xA0\x80" give one each.
  whole_sequence,
};

// Reads one UTF-8 scalar value at `at`, advancing it; U+FFFD for bytes that
// form none, and as many bytes skipped as `replacement` says.
char32_t next_utf8_char_lossy(std::string_view text, std::size_t& at, Utf8Replacement replacement);

// `bytes` with what is not UTF-8 replaced by U+FFFD as `replacement` says.
std::string utf8_lossy(std::string_view bytes, Utf8Replacement replacement);

// Appends the UTF-8 form of the scalar value `c`.
void append_utf8(std::string& out, char32_t c);

// UTF-16 for `text`, its bad bytes replaced by U+FFFD as `replacement` says.
std::u16string utf8_to_utf16(std::string_view text, Utf8Replacement replacement);

// UTF-8 for UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace kavrin
