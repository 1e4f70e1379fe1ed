#include "base/url_idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"

namespace kavrin {
namespace {

struct HostCase {
  std::string input;                // the host as written in an https URL
  std::optional<std::string> host;  // nullopt: the parse must fail
  // Set where the Windows build's IdnToAscii (under Wine: IDNA2003 rules,
  // transitional mapping, no Bidi or joiner checks) cannot give the answer.
  const char* linux_only = nullptr;
};

const auto failure = std::nullopt;

void run_hosts(const std::vector<HostCase>& cases) {
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.linux_only) continue;
#endif
    auto url = parse_url("https://" + c.input + "/");
    std::optional<std::string> host;
    if (url) host = url->host;
    EXPECT_EQ(host, c.host) << "host " << c.input;
  }
}

TEST(DomainToAscii, PlainAsciiHostsAreOnlyLowerCased) {
  // No IDNA2008 rules here: the URL standard checks neither hyphens, nor the
  // STD3 characters, nor the DNS lengths.
  run_hosts({
      {"ExAmPle.COM", "example.com"},
      {"ab--c.example", "ab--c.example"},
      {"-x.x-", "-x.x-"},
      {"a_b.example", "a_b.example"},
      {std::string(70, 'a') + ".example", std::string(70, 'a') + ".example"},
      {"a..b.", "a..b."},
  });
}

TEST(DomainToAscii, MapsFullWidthFormsAndTheIdeographicFullStop) {
  run_hosts({
      {"Ｇｏ.com", "go.com"},
      {"ＡＢＣ。com", "abc.com"},
      {"a．b", "a.b"},  // U+FF0E
      {"a｡b", "a.b"},   // U+FF61
      {"a。", "a."},
      // Full-width digits become an IPv4 address once mapped.
      {"０Ｘｃ０．０２５０．０１", "192.168.0.1"},
      // A full-width "%" maps to a forbidden domain code point.
      {"％４１.com", failure},
  });
}

TEST(DomainToAscii, EncodesNonAsciiLabelsAsPunycode) {
  run_hosts({
      {"Bücher.de", "xn--bcher-kva.de"},
      {"ÀB", "xn--b-rfa"},
      {"你好你好", "xn--6qqa088eba"},
      {"%E4%BD%A0%E5%A5%BD%E4%BD%A0%E5%A5%BD", "xn--6qqa088eba"},
      {"a\u00ADb.example", "ab.example"},  // the soft hyphen maps to nothing
      // The ASCII labels beside a non-ASCII one keep the URL standard's rules.
      {"aa--.ü", "aa--.xn--tda"},
      {"-x.ü", "-x.xn--tda"},
      {std::string(70, 'a') + ".ü", std::string(70, 'a') + ".xn--tda"},
      // Nontransitional processing keeps the deviation characters.
      {"faß.de", "xn--fa-hia.de", "transitional mapping writes ß as ss"},
      {"ς.com", "xn--3xa.com", "transitional mapping writes final sigma as sigma"},
  });
}

TEST(DomainToAscii, ChecksAceLabels) {
  run_hosts({
      {"xn--tda", "xn--tda"},
      {"XN--TDA.example", "xn--tda.example"},
      {"Xn--Bcher-Kva.de", "xn--bcher-kva.de"},
      {"xn--zca", "xn--zca", "transitional mapping re-encodes the decoded ß as ss"},
      {"xn--", failure},
      {"xn--.example", failure},
      {"xn--a", failure},
      {"xn--a.xn--nxa", failure},
      {"a.b.c.xn--pokxncvks", failure},
      {"10.0.0.xn--pokxncvks", failure},
  });
}

TEST(DomainToAscii, RefusesWhatUts46Refuses) {
  run_hosts({
      {"\uFDD0zyx.com", failure},  // a noncharacter
      {"%C2%AD", failure},         // maps to nothing: the host is empty
      {"%C3", failure},            // not UTF-8
      {"%C3%BC%00", failure},
      {"a\u200Cb", failure, "CheckJoiners: IDNA2003 maps ZWNJ to nothing"},
      {"٠٠.com", failure, "CheckBidi: a label may not start with a digit of AN"},
  });
}

TEST(DomainToAscii, NamesTheFault) {
  for (const char* input : {"xn--", "a.\xC3", "\uFDD0"}) {
    auto ascii = domain_to_ascii(input);
    ASSERT_FALSE(ascii.ok()) << input;
    EXPECT_EQ(ascii.error(), "invalid international domain name") << input;
  }
}

}  // namespace
}  // namespace kavrin
