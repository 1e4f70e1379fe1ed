/*
 * Turns window settings and a locale name into the text options of the web view's browser; each
 * function works alone.
 */
#include "main/app/window_layer/browser_arguments.hpp"

namespace kavrin {

Result<std::string> proxy_server_address(const Url& proxy) {
  if (proxy.scheme != "http" && proxy.scheme != "socks5")
    return fail("unsupported proxy scheme: " + proxy.scheme);
  std::string address = proxy.scheme + "://" + proxy.host.value_or("") + ":";
  if (proxy.port) address += std::to_string(*proxy.port);
  return address;
}

Result<std::string> browser_arguments(const WindowSettings& window) {
  // Set browser arguments replace every default, the proxy switch included.
  if (window.additional_browser_args) return *window.additional_browser_args;
  std::string text(default_browser_features);
  text += autoplay_switch;
  if (window.proxy_url) {
    auto address = proxy_server_address(*window.proxy_url);
    if (!address) return std::move(address).take_error();
    text += " --proxy-server=" + *address;
  }
  return text;
}

std::string ui_language_from_locale(std::string_view locale) {
  auto end = locale.find_first_of(".@");
  std::string tag(locale.substr(0, end));
  if (tag.empty() || tag == "C" || tag == "POSIX") return {};
  for (char& c : tag)
    if (c == '_') c = '-';
  if (tag.size() > 32) tag.resize(32);
  return tag;
}

}  // namespace kavrin
