// JSON texts nested to a given depth, for the readers' depth limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrin::testing {

enum class Nesting { arrays, objects };

// `depth` arrays ("[[1]]") or objects ("{\"a\":{\"a\":1}}"), one inside the
// other, around `inner`.
inline std::string nested_json(std::size_t depth, Nesting nesting, std::string_view inner = "1") {
  const std::string_view open = nesting == Nesting::arrays ? "[" : "{\"a\":";
  const char close = nesting == Nesting::arrays ? ']' : '}';
  std::string text;
  text.reserve(depth * (open.size() + 1) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  text.append(depth, close);
  return text;
}

}  // namespace kavrin::testing
