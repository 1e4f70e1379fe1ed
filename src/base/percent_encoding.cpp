/*
 * Percent-encodes the bytes of a given set as "%XX" with upper-case hex digits, and decodes "%XX"
 * sequences back into raw bytes while copying every other character unchanged.
 */
#include "base/percent_encoding.hpp"

namespace kavrin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void percent_encode_append(std::string& out, std::string_view bytes, const PercentEncodeSet& set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (set.contains(c)) {
      out += '%';
      // The high nibble picks the first digit and the low nibble the second, so a space (0x20)
      // becomes "%20".
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
}

std::string percent_encode(std::string_view bytes, const PercentEncodeSet& set) {
  std::string out;
  out.reserve(bytes.size());
  percent_encode_append(out, bytes, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // The size check makes sure two characters follow the '%'; a trailing "%4" or a "%zz" leaves
    // high or low at -1, so the '%' is copied as it stands.
    if (text[i] == '%' && text.size() - i >= 3) {
      high = hex_value(text[i + 1]);
      low = hex_value(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kavrin
