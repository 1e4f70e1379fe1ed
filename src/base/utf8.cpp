/*
 * Reads, writes and converts UTF-8, strictly or with U+FFFD for bad bytes. next_utf8_char is the
 * strict reader the others build on, and it advances the position only after reading a whole valid
 * scalar value. On failure the lossy reader therefore still sees the bad byte, and the replacement
 * policy decides how many bytes one U+FFFD covers. decode_lossy runs that reader over a whole text
 * for utf8_lossy and utf8_to_utf16, which differ only in their append function.
 */
#include "base/utf8.hpp"

namespace kavrin {

namespace {

constexpr char32_t replacement_char = 0xFFFD;

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The bytes of the maximal subpart at `at`, which holds no valid sequence:
// the lead alone when it can start none, else the lead with every following
// byte that still fits a valid sequence. The range of the second byte rules
// out overlong forms, surrogates and values past U+10FFFF.
std::size_t maximal_subpart_length(std::string_view text, std::size_t at) {
  const unsigned char lead = byte_at(text, at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  // Leads 0x80..0xC1 and 0xF5..0xFF leave length at 0, so the subpart is the lead alone.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  // Counts the lead plus each in-range byte. "\xE2\x82" at the end of the text gives 2, one
  // U+FFFD, while "\xED\xA0" stops at 0xA0, above the 0x9F limit, and gives 1.
  std::size_t good = 1;
  while (good < length && at + good < text.size()) {
    const unsigned char next = byte_at(text, at + good);
    if (next < low || next > high) break;
    low = 0x80, high = 0xBF;
    ++good;
  }
  return good;
}

// The bytes of a bad sequence at `at` taken as one: the lead, then the
// continuation bytes that follow it, up to the length the lead announces.
std::size_t whole_sequence_length(std::string_view text, std::size_t at) {
  const unsigned char lead = byte_at(text, at);
  // The length comes from the lead's bit pattern alone, so 0xC0 and 0xC1 announce two bytes and
  // 0xF5..0xF7 four. The result is at least 1.
  std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 1;
  std::size_t taken = 1;
  while (taken < length && at + taken < text.size() && (byte_at(text, at + taken) & 0xC0) == 0x80)
    ++taken;
  return taken;
}

void append_utf16(std::u16string& out, char32_t c) {
  // For example, U+1F600 becomes 0xF600 after the subtraction, which yields 0xD83D from its top
  // ten bits and 0xDE00 from its low ten.
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// All of `text` decoded with `replacement`, each scalar value put by `append`.
template <class Text>
Text decode_lossy(std::string_view text, Utf8Replacement replacement,
                  void (*append)(Text&, char32_t)) {
  Text out;
  // Every step advances at least one byte, so the loop ends.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();)
    append(out, next_utf8_char_lossy(text, at, replacement));
  return out;
}

}  // namespace

std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return byte_at(text, i); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // A continuation byte or 0xF8..0xFF as lead starts no sequence.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: "\xE2\x82\xAC" goes 0x2, 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // "\xC0\xAF" decodes to 0x2F, below the two-byte minimum 0x80, and is rejected as overlong.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  // Advancing only here leaves at on the bad byte after any failure, which next_utf8_char_lossy
  // relies on.
  at += length;
  return value;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (!next_utf8_char(text, at)) return false;
  return true;
}

char32_t next_utf8_char_lossy(std::string_view text, std::size_t& at, Utf8Replacement replacement) {
  if (auto c = next_utf8_char(text, at)) return *c;
  switch (replacement) {
    case Utf8Replacement::maximal_subpart:
      at += maximal_subpart_length(text, at);
      break;
    case Utf8Replacement::each_byte:
      ++at;
      break;
    case Utf8Replacement::whole_sequence:
      at += whole_sequence_length(text, at);
      break;
  }
  return replacement_char;
}

std::string utf8_lossy(std::string_view bytes, Utf8Replacement replacement) {
  return decode_lossy<std::string>(bytes, replacement, append_utf8);
}

void append_utf8(std::string& out, char32_t c) {
  // For example, U+20AC takes the three-byte branch and gives 0xE2 0x82 0xAC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string utf8_to_utf16(std::string_view text, Utf8Replacement replacement) {
  return decode_lossy<std::u16string>(text, replacement, append_utf16);
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    // A high surrogate pairs only with a low one right after it; the ++i consumes that low unit.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement_char;
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace kavrin
