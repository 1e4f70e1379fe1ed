// The URL-pattern compiler and matcher: any constructor text either compiles
// or gives an error text, and a compiled pattern matches any URL without fault.
//
// A component that would need a regular expression ("**", ":name+", "(a*)*")
// is refused when compiled; a slow refusal shows up as a libFuzzer timeout.
#include "base/origin_pattern.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [constructor, url_text] =
      kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));

  auto pattern = kavrin::compile_origin_pattern(constructor);
  if (!pattern) {
    FUZZ_CHECK(!pattern.error().empty());
    return 0;
  }
  FUZZ_CHECK(pattern->text == constructor);
  for (const char* component :
       {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"})
    (void)kavrin::component_pattern(*pattern, component);

  static const kavrin::Url fixed[] = {
      *kavrin::parse_url("https://app.kavrin.example/"),
      *kavrin::parse_url("http://user:pw@[::1]:8080/a/./b/%2e%2E/c?q=1#f"),
      *kavrin::parse_url("kavrin://localhost/index.html"),
      *kavrin::parse_url("file:///C:/Windows/"),
  };
  for (const kavrin::Url& url : fixed) (void)kavrin::url_matches(*pattern, url);
  if (auto url = kavrin::parse_url(url_text)) (void)kavrin::url_matches(*pattern, *url);
  return 0;
}
