#include "base/origin_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/url.hpp"

namespace kavrin {
namespace {

OriginPattern compile(std::string_view text) {
  auto pattern = compile_origin_pattern(text);
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern ? "" : pattern.error());
  return pattern ? *pattern : OriginPattern{};
}

bool matches(const OriginPattern& pattern, std::string_view url_text) {
  auto url = parse_url(url_text);
  EXPECT_TRUE(url.ok()) << url_text << ": " << (url ? "" : url.error());
  return url && url_matches(pattern, *url);
}

struct MatchCase {
  std::string url;
  bool expected;
};

void expect_matches(const OriginPattern& pattern, const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(matches(pattern, c.url), c.expected) << pattern.text << " against " << c.url;
  }
}

TEST(OriginPattern, ServiceOriginMatchesEveryPageOfThatOriginOnly) {
  const auto pattern = compile("https://app.kavrin.example/*");
  EXPECT_EQ(pattern.text, "https://app.kavrin.example/*");
  expect_matches(pattern, {
                              {"https://app.kavrin.example/", true},
                              {"https://app.kavrin.example", true},
                              {"https://app.kavrin.example/sales/42/edit", true},
                              {"https://app.kavrin.example/a?x=1&y=%20#frag/ment", true},
                              {"https://app.kavrin.example/?#", true},
                              {"https://APP.Kavrin.EXAMPLE/stock", true},
                              {"https://app.kavrin.example:443/", true},
                              {"https://app.kavrin.example:0443/x", true},
                              {"https://user:pass@app.kavrin.example/", true},
                              {"https://user@app.kavrin.example/", true},
                              {"http://app.kavrin.example/", false},
                              {"wss://app.kavrin.example/", false},
                              {"https://app.kavrin.example:8443/", false},
                              {"https://app.kavrin.example:80/", false},
                              {"https://eu.app.kavrin.example/", false},
                              {"https://app.kavrin.example.evil.test/", false},
                              {"https://kavrin.example/", false},
                              {"https://other.example/", false},
                              {"https://app.kavrin.exampl/", false},
                              {"kavrin://localhost/", false},
                              {"ipc://localhost/", false},
                          });
}

TEST(OriginPattern, GrantDefaultsAndComponentPatterns) {
  const auto pattern = compile("https://app.kavrin.example/*");
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"protocol", "https"}, {"username", "*"},
      {"password", "*"},     {"hostname", "app.kavrin.example"},
      {"port", ""},          {"pathname", "/*"},
      {"search", "*"},       {"hash", "*"},
  };
  for (const auto& [component, text] : expected) {
    EXPECT_EQ(component_pattern(pattern, component), text) << component;
  }
  // A bare origin (path "/" or none) takes any path.
  for (const auto text : {"https://app.kavrin.example", "https://app.kavrin.example/"}) {
    const auto bare = compile(text);
    EXPECT_EQ(component_pattern(bare, "pathname"), "*") << text;
    EXPECT_TRUE(matches(bare, "https://app.kavrin.example/deep/path?q#h")) << text;
  }
  // An explicit default port is dropped; a query or fragment given stays literal.
  const auto explicit_port = compile("https://h.example:443/x?a=1#top");
  EXPECT_EQ(component_pattern(explicit_port, "port"), "");
  expect_matches(explicit_port, {
                                    {"https://h.example/x?a=1#top", true},
                                    {"https://h.example/x?a=2#top", false},
                                    {"https://h.example/x?a=1", false},
                                });
}

TEST(OriginPattern, WildcardsAndGroupsWithoutRegex) {
  expect_matches(compile("https://*.x.com/*"), {
                                                   {"https://a.x.com/", true},
                                                   {"https://a.b.x.com/p?q", true},
                                                   {"https://x.com/", false},
                                                   {"https://ax.com/", false},
                                                   {"http://a.x.com/", false},
                                               });
  expect_matches(compile("http://localhost:8080/app/*"),
                 {
                     {"http://localhost:8080/app/", true},
                     {"http://LOCALHOST:8080/app/index.html?x#y", true},
                     {"http://localhost:8080/app", false},
                     {"http://localhost:8080/application", false},
                     {"http://localhost/app/", false},
                     {"http://localhost:8081/app/", false},
                 });
  expect_matches(compile("https://h.example/users/:id"),
                 {
                     {"https://h.example/users/42", true},
                     {"https://h.example/users/", false},
                     {"https://h.example/users/42/edit", false},
                 });
  expect_matches(compile("https://h.example/books/:id/edit"),
                 {
                     {"https://h.example/books/7/edit", true},
                     {"https://h.example/books//edit", false},
                     {"https://h.example/books/7/8/edit", false},
                 });
  expect_matches(compile("https://h.example/*.png"), {
                                                         {"https://h.example/a/b.png", true},
                                                         {"https://h.example/a/b.jpg", false},
                                                     });
  // Path text is canonicalised like a URL's path.
  expect_matches(compile("https://h.example/a/./b/../c/*"),
                 {
                     {"https://h.example/a/c/d", true},
                     {"https://h.example/a/b/c/d", false},
                 });
  // Text after a wildcard that its own ".." cancels canonicalises to nothing.
  const auto cancelled = compile("https://h.example/*x/..");
  EXPECT_EQ(component_pattern(cancelled, "pathname"), "/*");
  expect_matches(cancelled, {{"https://h.example/a/b", true}});
}

TEST(OriginPattern, ComponentsThatNeedARegularExpressionAreRefused) {
  // Each component may be fixed text around one wildcard without a modifier;
  // anything more would take a regular expression, and none is built.
  struct Case {
    std::string text, component;
  };
  const Case cases[] = {
      {"https://h.example/item/:id(\\d+)", "/item/:id(\\d+)"},
      {"https://h.example/(\\d+)", "/(\\d+)"},
      {"https://h.example/docs/:section?", "/docs/:section?"},
      {"https://h.example/files/:path+", "/files/:path+"},
      {"https://h.example/(en|ru)/*", "/(en|ru)/*"},
      {"https://h.example/api/**.json", "/api/**.json"},
      {"https://h.example/a/*/b/*", "/a/*/b/*"},
      {"https://h.example/*?q", "/*?q"},  // "?" after "*" is its modifier
      {"https://h.example/{v1}?/*", "/{v1}?/*"},
      {"https://h.example/x?:key(a|b)", ":key(a|b)"},
      {"https://h.example/*#(top|end)", "(top|end)"},
      {"https://(app|www).h.example/*", "(app|www).h.example"},
      {"https://h.example:(80|81)/*", "(80|81)"},
      {"http{s}?://h.example/*", "http{s}?"},  // refused while the constructor is split
      {"ht*tp*s://h.example/*", "ht*tp*s"},
  };
  for (const auto& c : cases) {
    auto pattern = compile_origin_pattern(c.text);
    ASSERT_FALSE(pattern.ok()) << c.text;
    EXPECT_EQ(pattern.error(), "invalid URL pattern: " + c.component +
                                   " needs a regular expression, which is not supported (a "
                                   "component may hold fixed text around one wildcard without a "
                                   "modifier)")
        << c.text;
  }
  // A regexp group that says exactly what a wildcard says is that wildcard.
  expect_matches(compile("https://h.example/(.*)"), {{"https://h.example/a/b", true}});
  expect_matches(compile("https://h.example/:id([^\\/]+?)"),
                 {{"https://h.example/7", true}, {"https://h.example/7/8", false}});
}

TEST(OriginPattern, NormalisedComponentPatterns) {
  struct Case {
    std::string text, component, pattern;
  };
  const Case cases[] = {
      {"https://*.x.com/*", "hostname", "*.x.com"},
      {"https://H.Example/*", "hostname", "h.example"},
      {"https://[\\:\\:1]:8080/*", "hostname", "[\\:\\:1]"},
      {"https://h.example:8080/*", "port", "8080"},
      {"https://h.example/users/:id", "pathname", "/users/:id"},
      {"https://h.example/a b/*", "pathname", "/a%20b/*"},
      {"https://h.example/x?q=a b", "search", "q=a%20b"},
      {"https://h.example/*#a b", "hash", "a%20b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(component_pattern(compile(c.text), c.component), c.pattern) << c.text;
  }
}

TEST(OriginPattern, ColonNameInTheHostIsAGroupNotAPort) {
  const auto pattern = compile("https://h:port/*");
  EXPECT_EQ(component_pattern(pattern, "hostname"), "h:port");
  EXPECT_EQ(component_pattern(pattern, "port"), "");
  expect_matches(pattern,
                 {{"https://hx/", true}, {"https://h/", false}, {"https://hx:8443/", false}});
}

TEST(OriginPattern, NonSpecialSchemes) {
  expect_matches(compile("kavrin://localhost/*"), {
                                                      {"kavrin://localhost/index.html", true},
                                                      {"kavrin://other/index.html", false},
                                                      {"ipc://localhost/x", false},
                                                  });
  expect_matches(compile("mailto:*@kavrin.example"), {
                                                         {"mailto:sales@kavrin.example", true},
                                                         {"mailto:sales@other.example", false},
                                                     });
  expect_matches(compile("https://[\\:\\:1]/*"),
                 {{"https://[::1]/x", true}, {"https://[::2]/", false}});
  // ":text" is a named group, so no protocol is given.
  EXPECT_EQ(compile_origin_pattern("data:text/*").error(), "BaseUrlRequired");
}

TEST(OriginPattern, CompileErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"/*", "BaseUrlRequired"},
      {"", "BaseUrlRequired"},
      {"app.kavrin.example/*", "BaseUrlRequired"},
  };
  for (const auto& [text, error] : cases) {
    auto pattern = compile_origin_pattern(text);
    ASSERT_FALSE(pattern.ok()) << text;
    EXPECT_EQ(pattern.error(), error) << text;
  }
  for (const auto text : {"https://h.example/:id(", "https://h.example/(?<n>x)",
                          "https://h.example/{a", "https://h.example/:a/:a", "https://h:99999/",
                          "https://h:80x/", "https://{app|www}.h.example/*", "https://h^x/",
                          "https://h.example/((x)", "https://h.example/(\\d+)(?=a)\\",
                          "https://h.example/(a\xff)", "h\xff:/x", "https://[zz::1]/"}) {
    auto pattern = compile_origin_pattern(text);
    EXPECT_FALSE(pattern.ok()) << text;
  }
}

TEST(OriginPattern, CopiesShareOneCompiledPatternAcrossThreads) {
  const auto first = compile("https://app.kavrin.example/*");
  const auto second = compile("https://app.kavrin.example/*");
  EXPECT_NE(first.pattern, second.pattern);  // each compile is independent
  auto url = parse_url("https://app.kavrin.example/x");
  ASSERT_TRUE(url.ok());
  std::vector<std::thread> threads;
  std::atomic<int> matched{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        OriginPattern copy = first;
        if (url_matches(copy, *url)) ++matched;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(matched.load(), 4000);
  EXPECT_EQ(first.pattern.use_count(), 1);
  EXPECT_FALSE(url_matches(OriginPattern{}, *url));
}

}  // namespace
}  // namespace kavrin
