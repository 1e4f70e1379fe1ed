// The URL-pattern compiler and matcher: any constructor text either compiles
// or gives an error text, and a compiled pattern matches any URL without fault.
//
// Matching runs on a backtracking regular expression engine: a quantified
// wildcard ("**", ":name+", "(a*)*") is exponential and several wildcards are
// polynomial of their count in the text length, also while compiling (the
// protocol is matched against the special schemes). That cost is known and
// open; only patterns without those forms are fuzzed, so that runs look for
// other faults.
#include <algorithm>
#include <regex>

#include "context/origin_pattern.hpp"
#include "fuzz_check.hpp"

namespace {

bool cheap_to_match(std::string_view constructor) {
  static const std::regex quantified_group(R"([*)}][*+]|:[\w$]+[*+])");
  const auto wildcards = std::count_if(constructor.begin(), constructor.end(),
                                       [](char c) { return c == '*' || c == ':' || c == '('; });
  return wildcards <= 4 &&
         !std::regex_search(constructor.begin(), constructor.end(), quantified_group);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [constructor, url_text] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));

  if (!cheap_to_match(constructor)) return 0;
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
  if (url_text.size() > 128) return 0;
  if (auto url = kavrin::parse_url(url_text)) (void)kavrin::url_matches(*pattern, *url);
  return 0;
}
