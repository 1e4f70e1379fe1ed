// One call of the page, as either transport delivers it, and what a command
// answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.hpp"

namespace kavrin {

using Bytes = std::vector<std::uint8_t>;

// Serialised JSON, kept as text so that it is written out once.
struct JsonText {
  std::string text;
  // Written by this program's JSON library, so known to be JSON; a text a
  // command hands over as it is must be checked before it reaches a script.
  bool serialised = false;
};

// A channel message or a parked answer: JSON text or raw bytes.
using BridgeBody = std::variant<JsonText, Bytes>;

// Header names compare without regard to ASCII case, as in HTTP.
struct HeaderNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using HeaderMap = std::multimap<std::string, std::string, HeaderNameLess>;

// The first value of `name`, or null.
const std::string* find_header(const HeaderMap& headers, std::string_view name);

struct BridgeCall {
  std::string command;  // the command identifier, "plugin:updater|check"
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Url url;  // the caller: the "Origin" URL, or the posting document's URL
  std::variant<nlohmann::json, Bytes> body;
  HeaderMap headers;
  std::string invoke_key;  // as received
};

struct BridgeFailure {
  nlohmann::json value;  // a JSON string holding the text, as a rule
};

// Success as JSON text, success as raw bytes, or failure.
using BridgeAnswer = std::variant<JsonText, Bytes, BridgeFailure>;

inline BridgeAnswer failure_answer(std::string text) {
  return BridgeFailure{nlohmann::json(std::move(text))};
}

}  // namespace kavrin
