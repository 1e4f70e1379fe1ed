// The channel reference "__CHANNEL__:<id>": whatever the page sends, an id
// that reads back is the one its canonical reference names.
#include <string>

#include "fuzz_check.hpp"
#include "main/app/bridge/channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kavrin::fuzz::text_of(data, size);
  const auto id = kavrin::parse_channel_reference(text);
  if (!id) {
    FUZZ_CHECK(kavrin::invalid_channel_text(text).find(text) != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(text.starts_with("__CHANNEL__:"));
  const auto again = kavrin::parse_channel_reference("__CHANNEL__:" + std::to_string(*id));
  FUZZ_CHECK(again == id);
  return 0;
}
