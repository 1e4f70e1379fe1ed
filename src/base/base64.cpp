#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace kavrin {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t invalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = invalid;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}

constexpr auto values = make_values();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  // The data symbols end at the first "="; only "=" may follow.
  std::size_t data = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (data == text.size()) {
      if (byte == '=') {
        data = i;
        continue;
      }
      if (values[byte] == invalid) return fail(symbol_error("Invalid symbol ", byte, i));
    } else if (byte != '=') {
      // Data after padding: the padding that began too early is the fault.
      return fail(symbol_error("Invalid symbol ", '=', data));
    }
  }

  const std::size_t tail = data % 4;
  if (tail == 1) return fail("Invalid input length: " + std::to_string(data));

  // The bits of the last symbol that fall outside the output must be zero.
  if (tail != 0) {
    const auto last = static_cast<unsigned char>(text[data - 1]);
    const std::uint8_t unused_mask = tail == 2 ? 0x0f : 0x03;
    if ((values[last] & unused_mask) != 0)
      return fail(symbol_error("Invalid last symbol ", last, data - 1));
  }

  const std::size_t padding = text.size() - data;
  if (padding != (4 - tail) % 4) return fail("Invalid padding");

  std::string out;
  out.reserve(data / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data; ++i) {
    acc = (acc << 6 | values[static_cast<unsigned char>(text[i])]) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  return out;
}

}  // namespace kavrin
