// The URL parser: a URL that parses re-serialises to a text that parses to the
// same URL, alone and against a base.
#include "base/url.hpp"
#include "fuzz_check.hpp"

namespace {

void check_round_trip(const kavrin::Url& url) {
  const std::string href = url.serialize();
  auto again = kavrin::parse_url(href);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == url);
  FUZZ_CHECK(again->serialize() == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [input, base_text] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));

  auto url = kavrin::parse_url(input);
  if (url) {
    check_round_trip(*url);
    (void)url->host_and_port();
  } else {
    FUZZ_CHECK(!url.error().empty());
  }

  static const kavrin::Url fixed_base =
      *kavrin::parse_url("https://user:pass@host.example:8080/a/b/c?query#fragment");
  auto base =
      base_text.empty() ? kavrin::Result<kavrin::Url>(fixed_base) : kavrin::parse_url(base_text);
  if (base) {
    auto relative = kavrin::parse_url(input, &*base);
    if (relative)
      check_round_trip(*relative);
    else
      FUZZ_CHECK(!relative.error().empty());
  }

  (void)kavrin::canonicalize_pathname(input);
  return 0;
}
