// One call of the page, as either transport delivers it, and what a command
// answers.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/http_header.hpp"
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

struct BridgeCall {
  std::string command;  // the command identifier, "plugin:updater|check"
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Url url;  // the caller: the "Origin" URL, or the posting document's URL
  std::variant<nlohmann::json, Bytes> body;
  // In the order they came; find_header reads the first of a name.
  HeaderList headers;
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
