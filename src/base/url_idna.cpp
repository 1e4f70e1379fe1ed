#include "base/url_idna.hpp"

#include <optional>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <idn2.h>
#endif

namespace kavrin {
namespace {

Result<std::string> refused() { return fail("invalid international domain name"); }

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool has_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// UTS #46 maps these four to "." before it splits a domain into labels.
bool is_label_separator(char32_t c) {
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

#ifdef _WIN32

std::wstring to_wide(std::string_view utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return wide;
}

// IdnToAscii and IdnToUnicode with no flags: unassigned code points are
// refused and the STD3 rules are off.
template <typename Convert>
std::optional<std::wstring> idn_convert(Convert convert, const std::wstring& input) {
  const int size = static_cast<int>(input.size());
  const int needed = convert(0, input.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring output(needed, L'\0');
  const int written = convert(0, input.data(), size, output.data(), needed);
  if (written <= 0) return std::nullopt;
  output.resize(written);
  return output;
}

bool is_ascii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

Result<std::string> label_to_ascii(std::string_view label) {
  const auto ascii = idn_convert(IdnToAscii, to_wide(label));
  if (!ascii || !is_ascii(*ascii)) return refused();
  std::string out;
  for (wchar_t c : *ascii) out += ascii_lower(static_cast<char>(c));
  if (has_ace_prefix(out)) {
    // IdnToAscii hands "xn--" labels back unchecked: a valid one decodes to
    // something beyond ASCII that encodes back to the same label. Mapping
    // lower-cases the label before it is decoded.
    const auto unicode = idn_convert(IdnToUnicode, to_wide(out));
    if (!unicode || is_ascii(*unicode)) return refused();
    const auto again = idn_convert(IdnToAscii, *unicode);
    if (!again || again->size() != out.size()) return refused();
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (ascii_lower(static_cast<char>((*again)[i])) != out[i]) return refused();
    }
  }
  return out;
}

#else

Result<std::string> label_to_ascii(std::string_view label) {
  const std::string text(label);
  char* ascii = nullptr;
  const int status =
      idn2_lookup_u8(reinterpret_cast<const uint8_t*>(text.c_str()),
                     reinterpret_cast<uint8_t**>(&ascii), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (status != IDN2_OK) return refused();
  std::string out(ascii);
  idn2_free(ascii);
  return out;
}

#endif

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // Label by label, because the IDNA libraries apply IDNA2008's hyphen and
  // length rules to every label they see and the URL standard applies
  // neither: plain ASCII labels never reach them.
  if (domain.find('\0') != std::string_view::npos) return fail("invalid domain character");
  std::string out;
  std::size_t start = 0, at = 0;
  while (true) {
    const std::size_t end = at;
    std::optional<char32_t> c;
    if (at < domain.size()) {
      c = next_utf8_char(domain, at);
      if (!c) return refused();
      if (!is_label_separator(*c)) continue;
    }
    const std::string_view label = domain.substr(start, end - start);
    if (is_ascii(label) && !has_ace_prefix(label)) {
      for (char ch : label) out += ascii_lower(ch);
    } else {
      auto ascii = label_to_ascii(label);
      if (!ascii) return ascii;
      out += *ascii;
    }
    if (!c) break;
    out += '.';
    start = at;
  }
  if (out.empty()) return fail("empty host");
  return out;
}

}  // namespace kavrin
