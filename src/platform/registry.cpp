/*
 * Converts between UTF-8 text and REG_SZ bytes, which are UTF-16 code units stored low byte first.
 */
#include "platform/registry.hpp"

#include "base/utf8.hpp"

namespace kavrin::platform {

namespace {

// Low byte first: the unit 0x00E9 becomes the bytes E9 00.
void put_unit(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xff));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::string reg_sz_text(std::span<const std::uint8_t> data) {
  std::u16string units;
  // Stops before an odd trailing byte and at the first zero unit, so data after a NUL is ignored.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    units += unit;
  }
  return utf16_to_utf8(units);
}

std::vector<std::uint8_t> reg_sz_data(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2 + 2);
  for (char16_t unit : utf8_to_utf16(text, Utf8Replacement::whole_sequence)) put_unit(out, unit);
  put_unit(out, 0);
  return out;
}

}  // namespace kavrin::platform
