/*
 * Checks the browser argument line built from a window's settings. By default it is a fixed
 * disable-features and autoplay pair, with a proxy switch added for http and socks5 proxies. Other
 * proxy schemes fail, and the window's own argument text replaces everything. It also checks the
 * UI language tag drawn from a locale string.
 */
#include "main/app/window_layer/browser_arguments.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// parse_url's result is dereferenced unchecked, so only parseable addresses may be passed.
WindowSettings with_proxy(const char* proxy) {
  WindowSettings window;
  window.proxy_url = *parse_url(proxy);
  return window;
}

TEST(BrowserArguments, DefaultAutoplayAndProxySwitches) {
  struct Case {
    const char* proxy;  // null: none
    const char* text;
  } cases[] = {
      {nullptr,
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required"},
      {"http://proxy.local:3128",
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required --proxy-server=http://proxy.local:3128"},
      // The scheme's default port is not stored, so the port stays empty.
      {"http://proxy.local:80/",
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required --proxy-server=http://proxy.local:"},
      {"socks5://127.0.0.1:1080",
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required --proxy-server=socks5://127.0.0.1:1080"},
  };
  for (const auto& c : cases) {
    // A null proxy leaves the default settings with no proxy at all.
    WindowSettings window = c.proxy ? with_proxy(c.proxy) : WindowSettings{};
    auto text = browser_arguments(window);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(BrowserArguments, OwnArgumentsReplaceEverything) {
  WindowSettings window = with_proxy("http://proxy.local:3128");
  window.additional_browser_args = "--lang=de";
  // The proxy switch is dropped along with the defaults.
  EXPECT_EQ(*browser_arguments(window), "--lang=de");
}

TEST(BrowserArguments, ProxyOfAnotherSchemeFails) {
  // Only http and socks5 proxies are accepted; https and socks4 both fail.
  EXPECT_FALSE(browser_arguments(with_proxy("https://proxy.local:3128")));
  EXPECT_FALSE(browser_arguments(with_proxy("socks4://proxy.local:1080")));
}

TEST(BrowserArguments, UiLanguageFromTheLocale) {
  struct Case {
    const char* locale;
    const char* tag;
  } cases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"ru_RU", "ru-RU"},
      {"pt_BR@euro", "pt-BR"},
      {"fr", "fr"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
  };
  // The region after "_" is joined with "-" and anything from "." or "@" on is dropped. "C",
  // "POSIX" and empty give no tag.
  for (const auto& c : cases) EXPECT_EQ(ui_language_from_locale(c.locale), c.tag) << c.locale;
  // A 40-letter locale comes back cut to 32 characters.
  EXPECT_EQ(ui_language_from_locale(std::string(40, 'a')).size(), 32u);
}

}  // namespace
}  // namespace kavrin
