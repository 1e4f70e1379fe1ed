// The window-settings reader: any text reads or gives an error text.
#include "context/window_settings_reader.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = kavrin::read_window_settings(kavrin::fuzz::text_of(data, size));
  if (!settings) FUZZ_CHECK(!settings.error().empty());
  return 0;
}
