#include "base/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrin {
namespace {

using namespace std::string_literals;

struct Case {
  std::string input;
  std::string base;                 // empty: no base
  std::optional<std::string> href;  // nullopt: the parse must fail
};

std::optional<std::string> href_of(const std::string& input, const std::string& base_text) {
  std::optional<Url> base;
  if (!base_text.empty()) {
    auto parsed = parse_url(base_text);
    EXPECT_TRUE(parsed.ok()) << "base " << base_text << ": " << parsed.error();
    if (!parsed) return std::nullopt;
    base = *parsed;
  }
  auto url = parse_url(input, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return url->serialize();
}

void run_table(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(href_of(c.input, c.base), c.href) << "input " << c.input << " base " << c.base;
  }
}

const std::string web = "http://example.org/foo/bar";
const std::string file_base = "file:///tmp/mock/path";
const auto failure = std::nullopt;

TEST(ParseUrl, TrimsAndResolvesAgainstASpecialBase) {
  run_table({
      {"http://example\t.\norg", web, "http://example.org/"},
      {"http://user:pass@foo:21/bar;par?b#c", web, "http://user:pass@foo:21/bar;par?b#c"},
      {"http:foo.com", web, "http://example.org/foo/foo.com"},
      {"\t   :foo.com   \n", web, "http://example.org/foo/:foo.com"},
      {" foo.com  ", web, "http://example.org/foo/foo.com"},
      {"\x01\x1f http://example.com/ \x00"s, "", "http://example.com/"},
      {"a:\t foo.com", web, "a: foo.com"},
      {"http://f:21/ b ? d # e ", web, "http://f:21/%20b%20?%20d%20#%20e"},
      {"lolscheme:x x#x x", web, "lolscheme:x x#x%20x"},
      {"", web, "http://example.org/foo/bar"},
      {"  \t", web, "http://example.org/foo/bar"},
      {":foo.com/", web, "http://example.org/foo/:foo.com/"},
      {":", web, "http://example.org/foo/:"},
      {":#", web, "http://example.org/foo/:#"},
      {"#", web, "http://example.org/foo/bar#"},
      {"#/", web, "http://example.org/foo/bar#/"},
      {"#\\", web, "http://example.org/foo/bar#\\"},
      {"#;?", web, "http://example.org/foo/bar#;?"},
      {"?", web, "http://example.org/foo/bar?"},
      {"/", web, "http://example.org/"},
      {":23", web, "http://example.org/foo/:23"},
      {"/:23", web, "http://example.org/:23"},
      {"\\x", web, "http://example.org/x"},
      {"\\\\x\\hello", web, "http://x/hello"},
      {"::23", web, "http://example.org/foo/::23"},
      {"//foo/bar", web, "http://foo/bar"},
      {"http::@c:29", web, "http://example.org/foo/:@c:29"},
      {"http:/example.com/", web, "http://example.org/example.com/"},
      {"http:example.com/", web, "http://example.org/foo/example.com/"},
      {"ftp:/example.com/", web, "ftp://example.com/"},
      {"https:/example.com/", web, "https://example.com/"},
      {"ws:/example.com/", web, "ws://example.com/"},
      {"file:/example.com/", web, "file:///example.com/"},
      {"madeupscheme:/example.com/", web, "madeupscheme:/example.com/"},
      {"[61:24:74]:98", web, "http://example.org/foo/[61:24:74]:98"},
      {"http:[61:27]/:foo", web, "http://example.org/foo/[61:27]/:foo"},
      {"/a/ /c", web, "http://example.org/a/%20/c"},
      {"/a%2fc", web, "http://example.org/a%2fc"},
      {"#\xCE\xB2", web, "http://example.org/foo/bar#%CE%B2"},
      {"http:", web, "http://example.org/foo/bar"},
      {"http:", "", failure},
      {"ssh://example.com/foo/bar.git", "http://example.org/", "ssh://example.com/foo/bar.git"},
  });
}

TEST(ParseUrl, AuthorityUserinfoAndPort) {
  run_table({
      {"https://test:@test", "", "https://test@test/"},
      {"https://:@test", "", "https://test/"},
      {"non-special://test:@test/x", "", "non-special://test@test/x"},
      {"http://&a:foo(b]c@d:2/", "", "http://&a:foo(b%5Dc@d:2/"},
      {"http://::@c@d:2", "", "http://:%3A%40c@d:2/"},
      {"http://foo.com:b@d/", "", "http://foo.com:b@d/"},
      {"http://a b:c d@host/", "", "http://a%20b:c%20d@host/"},
      {"http://foo:\xF0\x9F\x92\xA9@example.com/bar", "",
       "http://foo:%F0%9F%92%A9@example.com/bar"},
      {"http://%25DOMAIN:foobar@foodomain.com/", "", "http://%25DOMAIN:foobar@foodomain.com/"},
      {"http://user:pass@/", "", failure},
      {"http://@/www.example.com", "", failure},
      {"http://f:/c", "", "http://f/c"},
      {"http://f:00000000000000/c", "", "http://f:0/c"},
      {"http://f:00000000000000000000080/c", "", "http://f/c"},
      {"http://h:65535/", "", "http://h:65535/"},
      {"http://h:65536/", "", failure},
      {"http://f:999999/c", "", failure},
      {"non-special://f:999999/c", "", failure},
      {"http://f:b/c", "", failure},
      {"http://f: /c", "", failure},
      {"http://foo:-80/", "", failure},
      {"http://f: 21 / b ? d # e ", "", failure},
      {"http://foo:80/", "", "http://foo/"},
      {"http://foo:81/", "", "http://foo:81/"},
      {"httpa://foo:80/", "", "httpa://foo:80/"},
      {"https://foo:443/", "", "https://foo/"},
      {"https://foo:80/", "", "https://foo:80/"},
      {"ftp://foo:21/", "", "ftp://foo/"},
      {"ws://foo:80/", "", "ws://foo/"},
      {"wss://foo:443/", "", "wss://foo/"},
      {"http:\\\\a\\b:c\\d@foo.com\\", "", "http://a/b:c/d@foo.com/"},
      {"http://foo.com/\\@", "", "http://foo.com//@"},
  });
}

TEST(ParseUrl, DomainAndIpv4Hosts) {
  run_table({
      {"http://GoOgLe.CoM", "", "http://google.com/"},
      {"http://www/foo%2Ehtml", "", "http://www/foo%2Ehtml"},
      {"http://192.0x00A80001", "", "http://192.168.0.1/"},
      {"http://0xc0.0250.01", "", "http://192.168.0.1/"},
      {"http://%30%78%63%30%2e%30%32%35%30.01%2e", "", "http://192.168.0.1/"},
      {"http://0x.0x.0", "", "http://0.0.0.0/"},
      {"http://4294967295", "", "http://255.255.255.255/"},
      {"http://0xffffffff", "", "http://255.255.255.255/"},
      {"http://1.2.3.4.", "", "http://1.2.3.4/"},
      {"http://0..0x300/", "", failure},
      {"http://0..0x300.a/", "", "http://0..0x300.a/"},
      {"http://4294967296", "", failure},
      {"http://0xffffffff1", "", failure},
      {"http://256.256.256.256", "", failure},
      {"http://192.168.0.257", "", failure},
      {"http://1.2.3.4.5", "", failure},
      {"http://1.2.3.08", "", failure},
      {"http://09.2.3.4", "", failure},
      {"http://0x100.2.3.4", "", failure},
      {"http://foo.09", "", failure},
      {"http://foo.0x4", "", failure},
      {"http://foo.0x", "", failure},
      {"http://0999999999999999999/", "", failure},
      {"http://foo.0XFfFfFfFfFfFfFfFfFfAcE123", "", failure},
      {"http://192.168.0.1 hello", "", failure},
      {"http://192.168.0.1%20hello", "", failure},
      {"http://%zz%66%a.com", "", failure},
      {"http://%25", "", failure},
      {"http://hello%00", "", failure},
      {"http://a<b", "", failure},
      {"http://a^b", "", failure},
      {"http://a|b", "", failure},
      {"http://", "", failure},
      {"https://", "", failure},
      {"http://[www.google.com]/", "", failure},
  });
}

TEST(ParseUrl, Ipv6HostsAreCompressed) {
  run_table({
      {"http://[2001::1]", "", "http://[2001::1]/"},
      {"http://[2001::1]:80", "", "http://[2001::1]/"},
      {"http://[::127.0.0.1]", "", "http://[::7f00:1]/"},
      {"http://[0:0:0:0:0:0:13.1.68.3]", "", "http://[::d01:4403]/"},
      {"http://[::ffff:192.168.0.1]", "", "http://[::ffff:c0a8:1]/"},
      {"http://[0:1:0:1:0:1:0:1]", "", "http://[0:1:0:1:0:1:0:1]/"},
      {"http://[1:0::]", "", "http://[1::]/"},
      {"http://[0:0:1:0:0:0:0:1]", "", "http://[0:0:1::1]/"},
      {"http://[1:0:0:2:0:0:0:0]", "", "http://[1:0:0:2::]/"},
      {"http://[0:0:0:0:0:0:0:1]", "", "http://[::1]/"},
      {"http://[::]", "", "http://[::]/"},
      {"http://[ABCD::EF]", "", "http://[abcd::ef]/"},
      {"sc://[1::2]/x", "", "sc://[1::2]/x"},
      {"http://[1::2]:3:4", "", failure},
      {"http://2001::1", "", failure},
      {"http://2001::1]", "", failure},
      {"http://[::1", "", failure},
      {"http://[1:2:3:4:5:6:7:8:9]", "", failure},
      {"http://[::1:2:3:4:5:6:7:8]", "", failure},
      {"http://[1::1::1]", "", failure},
      {"http://[:1]", "", failure},
      {"http://[1:]", "", failure},
      {"http://[12345::]", "", failure},
      {"http://[::1.2.3.]", "", failure},
      {"http://[::1.2.]", "", failure},
      {"http://[::1.]", "", failure},
      {"http://[::1.2.3.4.5]", "", failure},
      {"http://[::01.2.3.4]", "", failure},
      {"http://[::256.2.3.4]", "", failure},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]", "", failure},
  });
}

TEST(ParseUrl, PathNormalisation) {
  run_table({
      {"http://example.com/././foo", "", "http://example.com/foo"},
      {"http://example.com/./.foo", "", "http://example.com/.foo"},
      {"http://example.com/foo/.", "", "http://example.com/foo/"},
      {"http://example.com/foo/./", "", "http://example.com/foo/"},
      {"http://example.com/foo/bar/..", "", "http://example.com/foo/"},
      {"http://example.com/foo/..bar", "", "http://example.com/foo/..bar"},
      {"http://example.com/foo/bar/../ton/../../a", "", "http://example.com/a"},
      {"http://example.com/foo/../../..", "", "http://example.com/"},
      {"http://example.com/foo/%2e", "", "http://example.com/foo/"},
      {"http://example.com/foo/%2e%2", "", "http://example.com/foo/%2e%2"},
      {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "", "http://example.com/%2e.bar"},
      {"http://example.com/foo/%2E%2E/x", "", "http://example.com/x"},
      {"http://example.com////../..", "", "http://example.com//"},
      {"http://example.com/foo/bar//..", "", "http://example.com/foo/bar/"},
      {"http://example.com\\\\foo\\\\bar", "", "http://example.com//foo//bar"},
      {"http://example.com/foo%2zbar", "", "http://example.com/foo%2zbar"},
      {"http://example.com/foo\t\xC2\x91%91", "", "http://example.com/foo%C2%91%91"},
      {"http://example.com/(%28:%3A%29)", "", "http://example.com/(%28:%3A%29)"},
      {"http://example.com/a b\"<>`{}^|", "", "http://example.com/a%20b%22%3C%3E%60%7B%7D%5E|"},
      {"http://example.com/\xE4\xBD\xA0\xE5\xA5\xBD", "", "http://example.com/%E4%BD%A0%E5%A5%BD"},
      {"http://example.com/\xEF\xBB\xBF/foo", "", "http://example.com/%EF%BB%BF/foo"},
      {"/.//p", "sc://h/x", "sc://h//p"},
      {"sc:/a/../b", "", "sc:/b"},
      {"web+demo:/.//not-a-host/", "", "web+demo:/.//not-a-host/"},
      {"web+demo:/path/..//not-a-host/", "", "web+demo:/.//not-a-host/"},
      {"abc", "sc://host/a/b", "sc://host/a/abc"},
      {"../x", "sc://host/a/b/c", "sc://host/a/x"},
  });
}

TEST(ParseUrl, QueryAndFragmentEncodeSets) {
  run_table({
      {"http://foo/path;a??e#f#g", "", "http://foo/path;a??e#f#g"},
      {"http://foo/abcd#foo?bar", "", "http://foo/abcd#foo?bar"},
      {"http://host/?\" <>'x", "", "http://host/?%22%20%3C%3E%27x"},
      {"sc://host/?\" <>'x", "", "sc://host/?%22%20%3C%3E'x"},
      {"http://host/#\" <>`x", "", "http://host/#%22%20%3C%3E%60x"},
      {"http://www.google.com/foo?bar=baz# \xC2\xBB", "",
       "http://www.google.com/foo?bar=baz#%20%C2%BB"},
  });
}

TEST(ParseUrl, NonSpecialSchemesKeepOpaqueHostsAndPaths) {
  run_table({
      {"ipc://localhost/plugin%3Aevent%7Clisten", "", "ipc://localhost/plugin%3Aevent%7Clisten"},
      {"kavrin://localhost/index.html", "", "kavrin://localhost/index.html"},
      {"KAVRIN://LocalHost/", "", "kavrin://LocalHost/"},
      {"socks5://user:pass@proxy:1080", "", "socks5://user:pass@proxy:1080"},
      {"sc://\xC3\xB1?x", "", "sc://%C3%B1?x"},
      {"sc://%/", "", "sc://%/"},
      {"sc://\x1f!\"$&'()*+,-.;=_`{}~/", "", "sc://%1F!\"$&'()*+,-.;=_`{}~/"},
      {"foo://", "", "foo://"},
      {"foo://///////bar.com/", "", "foo://///////bar.com/"},
      {"foo:////://///", "", "foo:////://///"},
      {"sc:\\../", "", "sc:\\../"},
      {"sc::a@example.net", "", "sc::a@example.net"},
      {"data:text/html,test#test", "", "data:text/html,test#test"},
      {"tel:1234567890", "", "tel:1234567890"},
      {"c:/foo", "", "c:/foo"},
      {"#x", "sc:opaque", "sc:opaque#x"},
      {"?x", "sc:opaque", failure},
      {"x", "sc:opaque", failure},
      {"sc:// /", "", failure},
      {"sc://@/", "", failure},
      {"sc://te@s:t@/", "", failure},
      {"sc://:/", "", failure},
      {"sc://:12/", "", failure},
      {"sc://[/", "", failure},
      {"sc://\\/", "", failure},
      {"sc://]/", "", failure},
  });
}

TEST(ParseUrl, FileUrls) {
  run_table({
      {"file:c:\\foo\\bar.html", file_base, "file:///c:/foo/bar.html"},
      {"  File:c|////foo\\bar.html", file_base, "file:///c:////foo/bar.html"},
      {"C|/foo/bar", file_base, "file:///C:/foo/bar"},
      {"/C|\\foo\\bar", file_base, "file:///C:/foo/bar"},
      {"//C|/foo/bar", file_base, "file:///C:/foo/bar"},
      {"//server/file", file_base, "file://server/file"},
      {"\\\\server\\file", file_base, "file://server/file"},
      {"file:///foo/bar.txt", file_base, "file:///foo/bar.txt"},
      {"//", file_base, "file:///"},
      {"///test", file_base, "file:///test"},
      {"file://test", file_base, "file://test/"},
      {"file://localhost/test", file_base, "file:///test"},
      {"test", file_base, "file:///tmp/mock/test"},
      {"file:test", file_base, "file:///tmp/mock/test"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
  });
}

TEST(ParseUrl, ComponentsOfAParsedUrl) {
  auto url = parse_url("https://USER:pw@App.Kavrin.Example:443/a?b#c");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "USER");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "app.kavrin.example");
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_EQ(url->path, "/a");
  EXPECT_EQ(url->query, "b");
  EXPECT_EQ(url->fragment, "c");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->serialize(true), "https://USER:pw@app.kavrin.example/a?b");

  auto with_port = parse_url("ipc://localhost:8443");
  ASSERT_TRUE(with_port.ok());
  EXPECT_EQ(with_port->host_and_port(), "localhost:8443");
  EXPECT_EQ(with_port->path, "");
  EXPECT_FALSE(with_port->is_special());

  auto opaque = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(opaque.ok());
  EXPECT_TRUE(opaque->opaque_path);
  EXPECT_EQ(opaque->host, std::nullopt);
  EXPECT_EQ(opaque->path, "someone@example.com");
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("ipc"), std::nullopt);
}

TEST(ParseUrl, ErrorTextsNameTheFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "relative URL without a base"},
      {"app/index.html", "relative URL without a base"},
      {"http://h:99999/", "invalid port number"},
      {"http://h:8o/", "invalid port number"},
      {"http:///", "empty host"},
      {"http://a b/", "invalid domain character"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://xn--/", "invalid international domain name"},
      {"http://%C3xample.com/", "invalid international domain name"},
      {"sc://a b/", "invalid host character"},
  };
  for (const auto& [input, text] : cases) {
    auto url = parse_url(input);
    ASSERT_FALSE(url.ok()) << input;
    EXPECT_EQ(url.error(), text) << input;
  }
}

TEST(ParseUrl, HostileInputFailsOrIsEncoded) {
  const std::string long_label(10000, 'a');
  auto long_host = parse_url("http://" + long_label + "/");
  ASSERT_TRUE(long_host.ok());
  EXPECT_EQ(long_host->host, long_label);

  run_table({
      {"http://" + std::string(10000, '1') + "/", "", failure},
      {"http://0x" + std::string(10000, 'f') + "/", "", failure},
      {"http://[" + std::string(10000, ':') + "]/", "", failure},
      {"http://[" + std::string(10000, '1') + "]/", "", failure},
      {"http://h:" + std::string(10000, '0') + "8/", "", "http://h:8/"},
      {"sc://" + std::string(10000, '%') + "/", "", "sc://" + std::string(10000, '%') + "/"},
      {"http://example.com/\xff\xfe?\x80#\xc3", "", "http://example.com/%FF%FE?%80#%C3"},
      {"sc://\xff/\xc3", "", "sc://%FF/%C3"},
      {"x:\xe2\x82", "", "x:%E2%82"},
      {"http://ex\xff"
       "ample.com/",
       "", failure},
      {"http://%ff/", "", failure},
      {"h", "", failure},
      {"h:", "", "h:"},
      {"http:/", "", failure},
      {"http://[", "", failure},
      {"http://]", "", failure},
      {"http://@", "", failure},
      {"http://:", "", failure},
      {"file:", "", "file:///"},
      {"file://[", "", failure},
      {std::string("http://a\0b/", 11), "", failure},
  });
  // Every truncation of a full URL parses or fails cleanly.
  const std::string full = "https://u:p@[::1]:8443/a/./b/../c?q=1#f";
  for (std::size_t n = 0; n <= full.size(); ++n) (void)parse_url(full.substr(0, n));
}

}  // namespace
}  // namespace kavrin
