#include "platform/registry.hpp"

namespace kavrin::platform {

namespace {

void put_unit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xff));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Decodes one UTF-8 sequence at `text[i]`, advancing `i`; U+FFFD for a bad one.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  constexpr std::uint32_t kReplacement = 0xfffd;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(i++);
  if (lead < 0x80) return lead;
  int length = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 1, cp = lead & 0x1f, min = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 2, cp = lead & 0x0f, min = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < length; ++k) {
    if (i >= text.size() || (byte(i) & 0xc0) != 0x80) return kReplacement;
    cp = cp << 6 | (byte(i++) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return kReplacement;
  return cp;
}

void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

std::string reg_sz_text(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t kReplacement = 0xfffd;
  std::string out;
  const std::size_t units = data.size() / 2;
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    return data[2 * at] | data[2 * at + 1] << 8;
  };
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = unit(i);
    if (u == 0) break;
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < units && unit(i + 1) >= 0xdc00 &&
        unit(i + 1) <= 0xdfff) {
      u = 0x10000 + ((u - 0xd800) << 10) + (unit(++i) - 0xdc00);
    } else if (u >= 0xd800 && u <= 0xdfff) {
      u = kReplacement;
    }
    put_utf8(out, u);
  }
  return out;
}

std::vector<std::uint8_t> reg_sz_data(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2 + 2);
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = next_code_point(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put_unit(out, 0xd800 | (cp >> 10));
      put_unit(out, 0xdc00 | (cp & 0x3ff));
    } else {
      put_unit(out, cp);
    }
  }
  put_unit(out, 0);
  return out;
}

}  // namespace kavrin::platform
