// Semantic versions (major.minor.patch, pre-release and build identifiers)
// with the precedence order and the build-metadata tie-break that the update
// check relies on.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, in order
  std::vector<std::string> build;        // dot-separated identifiers, in order

  // Strict parse: no leading "v", no blanks, no leading zeros in numbers.
  static Result<SemVer> parse(std::string_view text);

  // Canonical text: "1.6.0-beta.1+exp.7".
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;

  // Total order: precedence first, then build metadata as the last tie-break,
  // so that "1.5.0+2" sorts after "1.5.0" while equal texts stay equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

// Precedence alone: build metadata is ignored, pre-release sorts below release.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Ordering of build metadata alone: none < some; identifiers compared one by
// one, numeric ones by value and below alphanumeric ones, alphanumeric ones by
// bytes; a shorter list that is a prefix sorts first.
std::strong_ordering compare_build(const SemVer& a, const SemVer& b);

}  // namespace kavrin
