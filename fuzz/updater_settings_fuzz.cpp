// The updater-settings reader, from text and from a parsed value: any input
// reads or gives an error text, and settings the text reader takes are read
// the same from the document of that text.
#include "context/updater_settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kavrin::fuzz::text_of(data, size);

  auto from_text = kavrin::read_updater_settings(text);
  if (!from_text) FUZZ_CHECK(!from_text.error().empty());

  const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded()) return 0;
  auto from_value = kavrin::read_updater_settings_value(document);
  if (!from_value) FUZZ_CHECK(!from_value.error().empty());
  if (from_text) {
    FUZZ_CHECK(from_value.ok());
    FUZZ_CHECK(*from_value == *from_text);
  }
  return 0;
}
