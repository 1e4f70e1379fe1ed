// Today's pattern matchers and URL parser against the frozen copy of them in
// fuzz/reference (made by fuzz/reference/freeze.sh): each input is compiled
// and matched by both, as an origin pattern tested on URLs, as a window glob
// tested on labels and as a URL, and any difference in outcome or error text
// stops the run. One difference is allowed: a constructor string for which the
// reference built a component with its regular-expression matcher is now
// refused with the refusal text. The counts are printed when the run ends.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "context/origin_pattern.hpp"
#include "context/url.hpp"
#include "context/window_pattern.hpp"
#include "fuzz_check.hpp"
#include "reference/context/origin_pattern.hpp"
#include "reference/context/url.hpp"
#include "reference/context/url_pattern_component.hpp"
#include "reference/context/window_pattern.hpp"

namespace ref = kavrin::reference;

namespace {

struct Counts {
  long inputs = 0, urls = 0, window_patterns = 0, origin_patterns = 0, refused = 0, thrown = 0;
  ~Counts() {
    std::fprintf(stderr,
                 "pattern_differential: %ld inputs: %ld parsed as URLs, %ld compiled as window "
                 "patterns, %ld compiled as origin patterns, %ld refused for a regular "
                 "expression, %ld origin patterns threw on both sides; 0 differences\n",
                 inputs, urls, window_patterns, origin_patterns, refused, thrown);
  }
};
Counts counts;

// Other errors may quote the input, which may hold these words too: a refusal
// is only taken as one where the reference did build a regular expression.
bool is_regex_refusal(const std::string& error) {
  return error.starts_with("invalid URL pattern: ") &&
         error.ends_with(
             " needs a regular expression, which is not supported (a component may hold fixed "
             "text around one wildcard without a modifier)");
}

// An exception is an outcome too (the reference throws on some pathname
// texts): both sides must throw the same one.
template <typename Compile>
auto guarded(Compile compile) -> decltype(compile()) {
  try {
    return compile();
  } catch (const std::exception& e) {
    return kavrin::fail(std::string("exception: ") + e.what());
  }
}

template <typename New, typename Old>
void check_same_outcome(const kavrin::Result<New>& now, const kavrin::Result<Old>& before) {
  FUZZ_CHECK(now.ok() == before.ok());
  if (!now) FUZZ_CHECK(now.error() == before.error());
}

void check_same_url(const kavrin::Url& now, const ref::Url& before) {
  FUZZ_CHECK(now.scheme == before.scheme);
  FUZZ_CHECK(now.username == before.username);
  FUZZ_CHECK(now.password == before.password);
  FUZZ_CHECK(now.host == before.host);
  FUZZ_CHECK(now.port == before.port);
  FUZZ_CHECK(now.path == before.path);
  FUZZ_CHECK(now.opaque_path == before.opaque_path);
  FUZZ_CHECK(now.query == before.query);
  FUZZ_CHECK(now.fragment == before.fragment);
  FUZZ_CHECK(now.serialize() == before.serialize());
  FUZZ_CHECK(now.host_and_port() == before.host_and_port());
}

struct UrlPair {
  kavrin::Result<kavrin::Url> now;
  kavrin::Result<ref::Url> before;
};

UrlPair parse_both(std::string_view text, const UrlPair* base = nullptr) {
  const kavrin::Url* now_base = base && base->now ? &*base->now : nullptr;
  const ref::Url* before_base = base && base->before ? &*base->before : nullptr;
  UrlPair pair{kavrin::parse_url(text, now_base), ref::parse_url(text, before_base)};
  check_same_outcome(pair.now, pair.before);
  if (pair.now) check_same_url(*pair.now, *pair.before);
  return pair;
}

void compare_urls(std::string_view input, std::string_view base_text) {
  const UrlPair url = parse_both(input);
  if (url.now) ++counts.urls;
  static const UrlPair fixed_base =
      parse_both("https://user:pass@host.example:8080/a/b/c?query#fragment");
  const UrlPair base = base_text.empty() ? fixed_base : parse_both(base_text);
  if (base.now) parse_both(input, &base);
  FUZZ_CHECK(kavrin::canonicalize_pathname(input) == ref::canonicalize_pathname(input));
}

void compare_window_patterns(std::string_view text, std::string_view label) {
  const auto now = kavrin::compile_window_pattern(text);
  const auto before = ref::compile_window_pattern(text);
  check_same_outcome(now, before);
  if (!now) return;
  ++counts.window_patterns;
  FUZZ_CHECK(now->text == before->text);
  FUZZ_CHECK(now->literal_only == before->literal_only);
  FUZZ_CHECK(now->tokens.size() == before->tokens.size());
  for (std::size_t i = 0; i < now->tokens.size(); ++i) {
    const auto& a = now->tokens[i];
    const auto& b = before->tokens[i];
    FUZZ_CHECK(static_cast<int>(a.kind) == static_cast<int>(b.kind));
    FUZZ_CHECK(a.literal == b.literal);
    FUZZ_CHECK(a.set.size() == b.set.size());
    for (std::size_t j = 0; j < a.set.size(); ++j) {
      FUZZ_CHECK(a.set[j].first == b.set[j].first && a.set[j].last == b.set[j].last &&
                 a.set[j].range == b.set[j].range);
    }
  }
  for (std::string_view candidate : {label, text, std::string_view("main")}) {
    FUZZ_CHECK(kavrin::label_matches(*now, candidate) == ref::label_matches(*before, candidate));
  }
}

void compare_origin_patterns(std::string_view constructor, std::string_view url_text) {
  ref::url_pattern::regex_components = 0;
  const auto before = guarded([&] { return ref::compile_origin_pattern(constructor); });
  const bool before_needed_regex = ref::url_pattern::regex_components > 0;
  const auto now = guarded([&] { return kavrin::compile_origin_pattern(constructor); });
  if (!now && before_needed_regex && is_regex_refusal(now.error())) {
    ++counts.refused;
    return;
  }
  check_same_outcome(now, before);
  if (!now) {
    if (now.error().starts_with("exception: ")) ++counts.thrown;
    return;
  }
  FUZZ_CHECK(!before_needed_regex);
  ++counts.origin_patterns;
  FUZZ_CHECK(now->text == before->text);
  for (const char* component :
       {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"}) {
    FUZZ_CHECK(kavrin::component_pattern(*now, component) ==
               ref::component_pattern(*before, component));
  }
  static const UrlPair fixed[] = {
      parse_both("https://app.kavrin.example/"),
      parse_both("https://APP.kavrin.example:443/a/b?q=1#f"),
      parse_both("http://user:pw@[::1]:8080/a/./b/%2e%2E/c?q=1#f"),
      parse_both("kavrin://localhost/index.html"),
      parse_both("file:///C:/Windows/"),
      parse_both("mailto:sales@kavrin.example"),
  };
  const UrlPair own[] = {parse_both(url_text), parse_both(constructor)};
  auto check = [&](const UrlPair& url) {
    if (!url.now) return;
    FUZZ_CHECK(kavrin::url_matches(*now, *url.now) == ref::url_matches(*before, *url.before));
  };
  for (const auto& url : fixed) check(url);
  for (const auto& url : own) check(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));
  ++counts.inputs;
  compare_urls(first, second);
  compare_window_patterns(first, second);
  compare_origin_patterns(first, second);
  return 0;
}
