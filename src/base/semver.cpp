/*
 * Parses semantic version text by reading three dot-separated numbers, then optional pre-release
 * identifiers after '-' and build identifiers after '+', with each error message naming the part
 * and the character at fault. Comparison goes field by field: the three numbers, then a release
 * above its pre-releases, then identifier lists in which all-digit identifiers compare by value
 * and sort below the others. The full ordering uses build metadata only as a final tie-break, and
 * to_string rebuilds the text from the fields.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <limits>

namespace kavrin {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// Control characters are named in words rather than copied into the error message.
std::string describe(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a control character";
  return std::string("'") + c + "'";
}

// Reads one of the three version numbers at `pos`.
Result<std::uint64_t> read_number(std::string_view text, std::size_t& pos, const char* what) {
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Checks before multiplying: value * 10 + digit overflows exactly when value exceeds (max -
    // digit) / 10, so a number too large for 64 bits fails instead of wrapping.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail(std::string("the ") + what + " number does not fit in 64 bits");
    value = value * 10 + digit;
    ++pos;
  }
  if (pos == start) {
    if (pos == text.size())
      return fail(std::string("the version text ends where the ") + what + " number should be");
    return fail(describe(text[pos]) + " stands where the " + what + " number should be");
  }
  // A lone "0" is accepted; "01" is not.
  if (pos - start > 1 && text[start] == '0')
    return fail(std::string("the ") + what + " number has a leading zero");
  return value;
}

Result<std::vector<std::string>> read_identifiers(std::string_view text, std::size_t& pos,
                                                  bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  while (true) {
    const std::size_t start = pos;
    while (pos < text.size() && is_identifier_char(text[pos])) ++pos;
    std::string_view part = text.substr(start, pos - start);
    // An empty part means either a character outside the allowed set or a gap: "1.0.0-a..b" and
    // "1.0.0-+b" report an empty identifier, while "1.0.0-_" reports the '_'.
    if (part.empty()) {
      if (pos < text.size() && text[pos] != '.' && !(pre_release && text[pos] == '+'))
        return fail(describe(text[pos]) + " is not allowed in " + what);
      return fail(std::string("empty identifier in ") + what);
    }
    // Only pre-release identifiers reject leading zeros; build identifiers such as "007" are kept
    // as written.
    if (pre_release && part.size() > 1 && part[0] == '0' && is_numeric(part))
      return fail("a numeric pre-release identifier has a leading zero");
    out.emplace_back(part);
    // Any character other than '.' ends the list and is left for the caller, which takes '+' as
    // the build marker and rejects anything else as trailing text.
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      continue;
    }
    return out;
  }
}

std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  // Values compared without their leading zeros, then the shorter text first.
  auto strip = [](std::string_view s) {
    const auto nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
  };
  const std::string_view sa = strip(a), sb = strip(b);
  // Build identifiers may keep leading zeros, so the final length test puts "7" below "007" and
  // leaves only identical texts equal.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (const int c = sa.compare(sb); c != 0) return c <=> 0;
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool na = is_numeric(a[i]), nb = is_numeric(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (na && nb) {
      c = compare_numeric_text(a[i], b[i]);
    } else if (na != nb) {
      // A numeric identifier sorts below an alphanumeric one; two alphanumeric ones compare byte
      // by byte.
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = a[i].compare(b[i]) <=> 0;
    }
    if (c != 0) return c;
  }
  // When every shared position is equal, the shorter list sorts first, so "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return fail("an empty text is not a semantic version");
  SemVer v;
  std::size_t pos = 0;
  const char* names[] = {"major", "minor", "patch"};
  // The pointers let one loop fill major, minor and patch in turn and name each one in its errors.
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = read_number(text, pos, names[i]);
    if (!number) return std::move(number).take_error();
    *fields[i] = *number;
    // Only the first two numbers need a '.' after them; the patch number may be followed by '-',
    // '+' or nothing.
    if (i < 2) {
      if (pos >= text.size())
        return fail(std::string("the version text ends where the ") + names[i + 1] +
                    " number should be");
      if (text[pos] != '.')
        return fail(describe(text[pos]) + " follows the " + names[i] + " number; '.' expected");
      ++pos;
    }
  }
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    auto pre = read_identifiers(text, pos, true);
    if (!pre) return std::move(pre).take_error();
    v.pre_release = std::move(*pre);
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    auto build = read_identifiers(text, pos, false);
    if (!build) return std::move(build).take_error();
    v.build = std::move(*build);
  }
  if (pos < text.size())
    return fail(describe(text[pos]) + " follows a complete version; nothing more was expected");
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  // Writes `lead` before the first identifier and '.' between the rest, and nothing at all for an
  // empty list.
  auto append = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  append('-', pre_release);
  append('+', build);
  return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release sorts above any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_build(const SemVer& a, const SemVer& b) {
  return compare_identifiers(a.build, b.build);
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  // Build metadata only breaks ties, so "1.5.0" sorts below "1.5.0+2" although their precedence is
  // equal.
  if (auto c = compare_precedence(a, b); c != 0) return c;
  return compare_build(a, b);
}

}  // namespace kavrin
