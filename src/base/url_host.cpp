/*
 * Turns the host part of a URL into its serialised form. parse_host sends a bracketed input
 * through parse_ipv6 and serialize_ipv6, and checks and percent-encodes an opaque host for a
 * non-special scheme. Otherwise it percent-decodes the host, maps it through domain_to_ascii and
 * rejects forbidden domain characters; when the last label looks numeric it reparses the whole
 * domain with parse_ipv4. The helpers share no state: each takes a view and returns a value or a
 * failure.
 */
#include "base/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "base/percent_encoding.hpp"
#include "base/url_idna.hpp"

namespace kavrin {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// These code points are refused in every host. '%' is not among them, so an opaque host keeps its
// percent escapes.
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse '%', every C0 control and DEL. This check runs on the result of
// domain_to_ascii, after percent-decoding.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// An IPv4 number part: decimal, "0x" hex or "0" octal. Values saturate above
// 2^32 so that very long parts cannot overflow yet still fail the range test.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // "0x1F" reads as hex 31 and "010" as octal 8. "09" fails because 9 is not an octal digit. A
  // bare "0x" leaves no digits and yields 0, and a lone "0" stays decimal.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Capping at 2^33 keeps every later multiply-and-add within 64 bits. Any capped value still
    // exceeds the largest legal part.
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  // One trailing dot is ignored, so "1.2.3.4." ends in "4". A lone "." and a domain ending in an
  // empty label such as "a.." do not end in a number.
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  auto dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  // A label of digits counts even when it is not a valid number. "foo.09" therefore ends in a
  // number, and its host then fails in parse_ipv4 instead of passing as a domain.
  return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    auto dot = input.find('.');
    std::string_view part = input.substr(0, dot);
    // A fifth part fails, and an empty part, as in "1..2", fails in parse_ipv4_number. The loop
    // stores at least one number before it can leave, so count is at least 1 below.
    if (count == 4) return fail("invalid IPv4 address");
    auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return fail("invalid IPv4 address");
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  const auto bad = [] { return fail("invalid IPv6 address"); };
  std::size_t piece = 0, p = 0;
  // compress is the index of the first piece written after "::". The pieces from there on are
  // moved to the end of the address once parsing stops.
  std::optional<std::size_t> compress;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  // A leading ':' is only accepted as part of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (p < input.size()) {
    if (piece == 8) return bad();
    // Each "::" passes over one piece slot, which stays zero. "1::2" puts 1 in piece 0, sets piece
    // and compress to 2, and writes 2 to piece 2; the move at the end turns this into
    // 1:0:0:0:0:0:0:2.
    if (input[p] == ':') {
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A piece holds at most four hex digits. "12345" stops at the fifth digit and then fails
    // below, because that digit is neither ':' nor the end.
    while (length < 4 && p < input.size() && is_hex(input[p])) {
      value = value * 16 + hex_value(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.' && p < input.size()) {
      if (length == 0) return bad();
      // A '.' means the digits just read begin a dotted IPv4 tail, so they are reread in decimal.
      // The tail needs two free pieces, hence piece must be at most 6, and it must end the input.
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (p < input.size()) {
        int part = -1;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (!is_digit(at(p)) || p >= input.size()) return bad();
        while (p < input.size() && is_digit(input[p])) {
          int digit = input[p] - '0';
          if (part == -1) {
            part = digit;
          } else if (part == 0) {
            return bad();
          } else {
            part = part * 10 + digit;
          }
          if (part > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    // A ':' after a piece must be followed by more input, so "1:" fails. Any other character after
    // the digits fails as well.
    if (p < input.size() && input[p] == ':') {
      ++p;
      if (p >= input.size()) return bad();
    } else if (p < input.size()) {
      return bad();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces written after "::" are swapped toward slot 7, last one first. The slots they
    // leave get the zeros from slots that were never written.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // best starts at 1 and only a strictly longer run replaces it. Single zero pieces are therefore
  // never compressed, and a tie keeps the first run: in [1,0,0,2,0,0,3,4], pieces 1 and 2 are
  // compressed.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The preceding piece already wrote its ':', so a run in mid-address adds only one more.
      // Zero pieces after the "::" are then skipped until a non-zero piece appears.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned nibble = (address[i] >> shift) & 15;
      // Leading zero nibbles are dropped, but the last nibble always prints: 0x00a0 writes "a0"
      // and 0 writes "0".
      if (nibble || started || shift == 0) {
        out += digits[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or a missing ']' fails. The brackets are stripped before parse_ipv6 sees the
    // text.
    if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::move(address).take_error();
    return serialize_ipv6(*address);
  }
  // Opaque hosts skip decoding, IDNA and the IPv4 check, and an empty one is accepted here, unlike
  // for special schemes.
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
        return fail("invalid host character");
      }
    }
    return percent_encode(input, c0_control_set);
  }
  if (input.empty()) return fail("empty host");
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  std::string domain = std::move(ascii).value();
  for (char c : domain) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
      return fail("invalid domain character");
    }
  }
  // A domain that ends in a number must be a valid IPv4 address or the host fails. "1.2.3.4.5" has
  // five parts and fails.
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

}  // namespace kavrin
