// What every fuzz target shares: the input as text, and a property check that
// stops the run with a message libFuzzer shows beside the crashing input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_reader.hpp"

namespace kavrin::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

// Splits at the first NUL byte: two independent inputs from one (the second
// is empty when there is no NUL).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// The input as a command's argument reaches it: read by the bridge's JSON
// reader, within its depth limit, into a DOM; nullopt where it does not read.
inline std::optional<nlohmann::json> argument_of(std::string_view text) {
  auto document = json::Document::parse(text);
  if (!document) return std::nullopt;
  return document->root().to_json();
}

}  // namespace kavrin::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::kavrin::fuzz::property_failed(#condition, __FILE__, __LINE__))
