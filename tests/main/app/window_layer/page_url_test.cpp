/*
 * Checks the address a web view first loads. A local page is served from the program's own scheme:
 * on Windows as the kavrin.localhost host over http or https, chosen by use_https_scheme. On Linux
 * it is the kavrin scheme whatever that flag says. An external address passes through unchanged on
 * both platforms.
 */
#include <gtest/gtest.h>

#include "main/app/window_layer/window_setup.hpp"

namespace kavrin {
namespace {

TEST(PageUrl, LocalPagesTakeThePlatformsFormOfTheProgramsScheme) {
  struct Case {
    Platform platform;
    bool https;
    const char* expected;
  };
  for (const Case& c : {Case{Platform::windows, false, "http://kavrin.localhost/app/index.html"},
                        Case{Platform::windows, true, "https://kavrin.localhost/app/index.html"},
                        Case{Platform::linux, false, "kavrin://localhost/app/index.html"},
                        Case{Platform::linux, true, "kavrin://localhost/app/index.html"}}) {
    WindowSettings window;
    window.url.app_path = "app/index.html";
    window.use_https_scheme = c.https;
    EXPECT_EQ(page_url(window, c.platform), c.expected);
  }
}

TEST(PageUrl, AnExternalAddressIsLoadedUnchanged) {
  WindowSettings window;
  window.url.kind = PageKind::external;
  // Path and query are kept exactly as given.
  window.url.url = *parse_url("https://app.kavrin.example/a?b");
  for (Platform platform : {Platform::windows, Platform::linux})
    EXPECT_EQ(page_url(window, platform), "https://app.kavrin.example/a?b");
}

}  // namespace
}  // namespace kavrin
