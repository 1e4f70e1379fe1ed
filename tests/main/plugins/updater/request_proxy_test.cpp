// The proxy text the updater hands libcurl: the "proxy" option with its port
// written out, and the choice the user's Internet settings make for an address.
// The real requests through loopback proxies are in update_proxy_test.
#include "main/plugins/updater/request_proxy.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

TEST(ProxyAddress, AlwaysNamesTheEffectivePort) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"http://proxy.test", "http://proxy.test:80/"},
      {"http://proxy.test:80", "http://proxy.test:80/"},
      {"http://proxy.test:3128", "http://proxy.test:3128/"},
      {"https://proxy.test", "https://proxy.test:443/"},
      {"socks5://proxy.test", "socks5://proxy.test:1080"},
      {"socks4a://proxy.test:9050", "socks4a://proxy.test:9050"},
      {"socks5h://proxy.test", "socks5h://proxy.test:1080"},
      {"http://user:secret@proxy.test", "http://user:secret@proxy.test:80/"},
      {"ftp://proxy.test", std::nullopt},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(proxy_address(*parse_url(given)), expected) << given;
}

TEST(InternetSettingsProxy, PicksTheServerForTheSchemeUnlessTheHostBypassesIt) {
  struct Case {
    platform::InternetSettings settings;
    std::string target;
    std::optional<std::string> proxy;  // none: a direct request
  } cases[] = {
      {{true, "proxy.test:3128", ""}, "https://updates.test/a", "http://proxy.test:3128/"},
      {{true, "proxy.test", ""}, "https://updates.test/a", "http://proxy.test:80/"},
      {{true, "http=web.test:8080;https=tls.test:8443", ""},
       "https://updates.test/",
       "http://tls.test:8443/"},
      {{true, "http=web.test:8080;https=tls.test:8443", ""},
       "http://updates.test/",
       "http://web.test:8080/"},
      {{true, " HTTPS = tls.test:8443 ; ", ""}, "https://updates.test/", "http://tls.test:8443/"},
      {{true, "https=https://tls.test", ""}, "https://updates.test/", "https://tls.test:443/"},
      {{true, "https=socks5://tls.test", ""}, "https://updates.test/", "socks5://tls.test:1080"},
      {{true, "http=web.test:8080", ""}, "https://updates.test/", std::nullopt},
      {{true, "ftp=files.test:21;socks=sock.test:1080", ""}, "https://updates.test/", std::nullopt},
      {{false, "proxy.test:3128", ""}, "https://updates.test/", std::nullopt},
      {{true, "", ""}, "https://updates.test/", std::nullopt},
      {{true, "proxy.test:3128", "*.test"}, "https://updates.test/", std::nullopt},
      {{true, "proxy.test:3128", "UPDATES.TEST"}, "https://updates.test/", std::nullopt},
      {{true, "proxy.test:3128", "10.*; 127.0.0.1"}, "https://127.0.0.1:8443/", std::nullopt},
      {{true, "proxy.test:3128", "10.*;*.corp"},
       "https://updates.test/",
       "http://proxy.test:3128/"},
      {{true, "proxy.test:3128", "<local>"}, "https://intranet/", std::nullopt},
      {{true, "proxy.test:3128", "<local>"}, "https://updates.test/", "http://proxy.test:3128/"},
      {{true, "proxy.test:3128", "<local>"}, "https://[::1]/", "http://proxy.test:3128/"},
      {{true, "proxy.test:bad", ""}, "https://updates.test/", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internet_settings_proxy(c.settings, *parse_url(c.target)), c.proxy)
        << c.settings.proxy_server << " | " << c.settings.proxy_override << " | " << c.target;
  }
}

}  // namespace
}  // namespace kavrin::updater
