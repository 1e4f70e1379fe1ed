// Reading a command's named arguments out of the call body, with the texts
// the page sees when an argument is missing or unusable.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_describe.hpp"
#include "base/result.hpp"
#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

// "invalid type: <value>, expected <what>".
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);

// "invalid args `<name>` for command `<command>`: <reader message>"; for
// commands that decode a structured argument themselves.
std::string invalid_args_text(std::string_view command, std::string_view name,
                              std::string_view reader_message);

// Converts one JSON value to T, or gives the reader's message. Supported: bool,
// the integer types (range-checked), float, double, std::string,
// nlohmann::json (anything), std::vector<T> and std::map<std::string, T>.
template <class T>
struct JsonReader;

template <>
struct JsonReader<nlohmann::json> {
  static Result<nlohmann::json> read(const nlohmann::json& value) { return value; }
};

template <>
struct JsonReader<bool> {
  static Result<bool> read(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return fail(invalid_type_text(value, "a boolean"));
  }
};

template <>
struct JsonReader<std::string> {
  static Result<std::string> read(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    return fail(invalid_type_text(value, "a string"));
  }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct JsonReader<T> {
  static std::string name() {
    std::string name = std::is_signed_v<T> ? "i" : "u";
    return name += std::to_string(sizeof(T) * 8);
  }
  static Result<T> read(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
      auto v = value.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(v);
    } else if (value.is_number_integer()) {
      auto v = value.get<std::int64_t>();
      if (std::is_signed_v<T> && v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          v <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return static_cast<T>(v);
    } else {
      return fail(invalid_type_text(value, name()));
    }
    return fail("invalid value: " + describe_json_value(value) + ", expected " + name());
  }
};

template <class T>
  requires std::is_floating_point_v<T>
struct JsonReader<T> {
  static Result<T> read(const nlohmann::json& value) {
    if (value.is_number()) return value.get<T>();
    return fail(invalid_type_text(value, sizeof(T) == 4 ? "f32" : "f64"));
  }
};

template <class T>
struct JsonReader<std::vector<T>> {
  static Result<std::vector<T>> read(const nlohmann::json& value) {
    if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
    std::vector<T> result;
    result.reserve(value.size());
    for (const auto& item : value) {
      auto read = JsonReader<T>::read(item);
      if (!read) return std::move(read).take_error();
      result.push_back(std::move(read).value());
    }
    return result;
  }
};

template <class T>
struct JsonReader<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> read(const nlohmann::json& value) {
    if (!value.is_object()) return fail(invalid_type_text(value, "a map"));
    std::map<std::string, T> result;
    for (const auto& [key, item] : value.items()) {
      auto read = JsonReader<T>::read(item);
      if (!read) return std::move(read).take_error();
      result.emplace(key, std::move(read).value());
    }
    return result;
  }
};

// The raw JSON member `name` of the call body for `command`: absent (nullopt)
// when the body object lacks it; an error for an empty name or a bytes body.
Result<std::optional<const nlohmann::json*>> find_argument(const BridgeCall& call,
                                                           std::string_view command,
                                                           std::string_view name);

// The required argument `name` as a T.
template <class T>
Result<T> read_argument(const BridgeCall& call, std::string_view command, std::string_view name) {
  auto found = find_argument(call, command, name);
  if (!found) return std::move(found).take_error();
  if (!*found)
    return fail("command " + std::string(command) + " missing required key " + std::string(name));
  auto read = JsonReader<T>::read(***found);
  if (!read) return fail(invalid_args_text(command, name, read.error()));
  return std::move(read).value();
}

// The optional argument `name`: nullopt when absent or null.
template <class T>
Result<std::optional<T>> read_optional_argument(const BridgeCall& call, std::string_view command,
                                                std::string_view name) {
  auto found = find_argument(call, command, name);
  if (!found) return std::move(found).take_error();
  if (!*found || (**found)->is_null()) return std::optional<T>();
  auto read = JsonReader<T>::read(***found);
  if (!read) return fail(invalid_args_text(command, name, read.error()));
  return std::optional<T>(std::move(read).value());
}

}  // namespace kavrin
