// The state-walk regular expressions of URL patterns: any source either
// compiles or gives an error text, and a compiled one matches any text without
// fault. Where the source and the text are short and plain (ASCII, no escapes
// the two engines read differently), the answer is checked against the
// standard library's engine, which is slow but long established.
#include <regex>
#include <string>

#include "context/url_pattern_regex.hpp"
#include "fuzz_check.hpp"

namespace {

// Short, without a quantified group (on which the backtracking engine can take
// exponential time even on a short text), and free of the forms where
// ECMAScript's Unicode mode and the library's mode part: escapes beyond the
// class letters and the syntax characters, and braces.
bool comparable(std::string_view source, std::string_view text) {
  if (source.size() > 12 || text.size() > 10) return false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (c >= 0x80 || c < 0x20 || c == '{' || c == '}') return false;
    if (c == ')' && i + 1 < source.size() &&
        std::string_view("*+?").find(source[i + 1]) != std::string_view::npos) {
      return false;
    }
    if (c == '\\') {
      if (i + 1 == source.size() ||
          std::string_view("dDwWsS.*+?()[]|/^$").find(source[i + 1]) == std::string_view::npos) {
        return false;
      }
      ++i;
    }
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [source, text] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));
  auto regex = kavrin::url_pattern::Regex::compile(source);
  if (!regex) {
    FUZZ_CHECK(!regex.error().empty());
    return 0;
  }
  FUZZ_CHECK(regex->program_size() <= kavrin::url_pattern::Regex::max_program_size + 1);
  const bool matched = regex->full_match(text);
  if (!comparable(source, text)) return 0;
  try {
    const std::regex reference(source.begin(), source.end(), std::regex::ECMAScript);
    FUZZ_CHECK(matched == std::regex_match(text.begin(), text.end(), reference));
  } catch (const std::regex_error&) {
    // The library refuses some forms that are valid ECMAScript, such as "[]".
  }
  return 0;
}
