#include "main/plugins/single_instance/hand_over_message.hpp"

#include <algorithm>

namespace kavrin {

SingleInstanceNames single_instance_names(std::string_view identifier) {
  std::string base(identifier);
  return {base + "-sim", base + "-sic", base + "-siw"};
}

std::string hand_over_text(std::string_view working_directory,
                           const std::vector<std::string>& arguments) {
  std::string text(working_directory);
  text += '|';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += '|';
    text += utf8_lossy(arguments[i]);
  }
  text += '\0';
  return text;
}

std::optional<HandOver> read_hand_over(std::uintptr_t dw_data, std::span<const std::uint8_t> data) {
  if (dw_data != kHandOverDwData) return std::nullopt;
  auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::size_t>(end - data.begin())));
  HandOver hand_over;
  std::size_t start = 0;
  std::size_t bar = text.find('|');
  hand_over.working_directory = text.substr(0, bar);
  while (bar != std::string::npos) {
    start = bar + 1;
    bar = text.find('|', start);
    hand_over.arguments.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
  }
  return hand_over;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char lead = at(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The sequence length and the range its second byte must fall in, which
    // rules out overlong forms, surrogates and points past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    std::size_t good = 1;  // bytes of the sequence read so far that still fit
    if (length > 0 && i + 1 < n && at(i + 1) >= low && at(i + 1) <= high) {
      good = 2;
      while (good < length && i + good < n && (at(i + good) & 0xc0) == 0x80) ++good;
    }
    if (length > 0 && good == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += good;
  }
  return out;
}

}  // namespace kavrin
