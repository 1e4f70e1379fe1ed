#include "main/app/bridge/bridge_call.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace kavrin {

// Orders header names without regard to ASCII case, so "Origin" and "origin" land on the same map
// key and `find_header` finds either spelling.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
}

const std::string* find_header(const HeaderMap& headers, std::string_view name) {
  auto found = headers.find(name);
  return found == headers.end() ? nullptr : &found->second;
}

}  // namespace kavrin
