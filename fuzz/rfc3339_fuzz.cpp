// RFC 3339 date-times: any text parses or gives one of the error texts, and
// what parses formats to a text that parses back to the same value.
#include "base/rfc3339.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin::updater;
  auto value = parse_rfc3339(kavrin::fuzz::text_of(data, size));
  if (!value) {
    FUZZ_CHECK(!value.error().empty());
    return 0;
  }
  auto text = format_rfc3339(*value);
  if (!text) {
    FUZZ_CHECK(value->year < 0 || value->year > 9999);
    return 0;
  }
  auto again = parse_rfc3339(*text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *value);
  auto text_again = format_rfc3339(*again);
  FUZZ_CHECK(text_again.ok() && *text_again == *text);
  return 0;
}
