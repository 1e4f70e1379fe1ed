/*
 * Compares header names without regard to ASCII case, and looks one up in a header map by name.
 */
#include "main/bridge/bridge_call.hpp"

#include <algorithm>

namespace kavrin {

namespace {
// Only A to Z are folded; every other byte, including UTF-8, compares as it is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

const std::string* find_header(const HeaderMap& headers, std::string_view name) {
  auto found = headers.find(name);
  // An absent header gives null rather than an empty string, so an empty header value stays
  // distinct.
  return found == headers.end() ? nullptr : &found->second;
}

}  // namespace kavrin
