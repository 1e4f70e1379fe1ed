// The URL-pattern subset that grants use to name the pages allowed to call the
// bridge remotely.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace kavrin {

struct CompiledUrlPattern;  // the eight compiled components

struct OriginPattern {
  std::string text;                                   // the constructor string as written
  std::shared_ptr<const CompiledUrlPattern> pattern;  // shared by every copy of a grant
};

// Parses and compiles a constructor string such as "https://host/*", applying
// the grant defaults (search and hash "*", pathname "*" when empty or "/").
Result<OriginPattern> compile_origin_pattern(std::string_view constructor);

// True when every component of `url` matches; an internal failure is false.
bool url_matches(const OriginPattern& pattern, const Url& url);

// The normalised pattern string of one component ("protocol", "username",
// "password", "hostname", "port", "pathname", "search" or "hash"); empty for
// an unknown name.
std::string component_pattern(const OriginPattern& pattern, std::string_view component);

}  // namespace kavrin
