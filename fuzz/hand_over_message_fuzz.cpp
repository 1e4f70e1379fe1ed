// The receiver of a second start's hand-over, on any copy-data bytes: what it
// reads is valid UTF-8 without a "|" in any part, the parts joined by "|" are
// the decoded text up to the first NUL, valid UTF-8 passes unchanged, and a
// hand-over sent again reads back the same.
#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "main/plugins/single_instance/hand_over_message.hpp"

namespace {

// Well-formed UTF-8 as the Unicode standard's table of byte sequences has it.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80)
      length = 1;
    else if (lead >= 0xc2 && lead <= 0xdf)
      length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
      length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
      length = 4;
    if (length == 0 || text.size() - i < length) return false;
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (length > 1 && (byte(i + 1) < low || byte(i + 1) > high)) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((byte(i + k) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  auto hand_over = read_hand_over(kHandOverDwData, {data, size});
  FUZZ_CHECK(hand_over.has_value());

  const std::string_view sent =
      fuzz::text_of(data, static_cast<std::size_t>(std::find(data, data + size, 0) - data));
  const std::string decoded = utf8_lossy(sent, Utf8Replacement::maximal_subpart);
  FUZZ_CHECK(valid_utf8(decoded));
  if (valid_utf8(sent)) FUZZ_CHECK(decoded == sent);

  std::string joined = hand_over->working_directory;
  for (const std::string& argument : hand_over->arguments) {
    FUZZ_CHECK(argument.find('|') == std::string::npos);
    joined += '|' + argument;
  }
  FUZZ_CHECK(hand_over->working_directory.find('|') == std::string::npos);
  FUZZ_CHECK(joined == decoded);

  // A sender always sends the program path, so there is at least one argument.
  if (!hand_over->arguments.empty()) {
    const std::string again = hand_over_text(hand_over->working_directory, hand_over->arguments);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(again.data()),
                                              again.size());
    FUZZ_CHECK(read_hand_over(kHandOverDwData, bytes) == hand_over);
  }
  return 0;
}
