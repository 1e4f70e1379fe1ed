// Strict UTF-8 reading, shared by the pattern matchers.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kavrin {

// Reads one strictly valid UTF-8 scalar value at `at`, advancing it; nothing
// on overlong forms, surrogates, values past U+10FFFF and truncated input.
std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& at);

}  // namespace kavrin
