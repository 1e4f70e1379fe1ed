// The strict Base64 decoder: encode then decode is the identity, and a text the
// decoder takes is the one canonical encoding of what it decodes to.
#include "base/base64.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kavrin::fuzz::text_of(data, size);

  auto decoded = kavrin::base64_decode(kavrin::base64_encode(input));
  FUZZ_CHECK(decoded.ok());
  FUZZ_CHECK(*decoded == input);

  auto bytes = kavrin::base64_decode(input);
  if (bytes)
    FUZZ_CHECK(kavrin::base64_encode(*bytes) == input);
  else
    FUZZ_CHECK(!bytes.error().empty());
  return 0;
}
