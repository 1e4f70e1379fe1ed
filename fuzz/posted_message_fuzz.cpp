// The post-message transport: any posted text reads or gives an error text,
// and handing it to the bridge never faults (an unreadable one is dropped).
//
// Input: message text NUL document URL (the service's page when absent).
#include "base/http_header.hpp"
#include "bridge_harness.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kavrin::fuzz::BridgeHarness harness;
  const auto [text, url] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));

  auto message = kavrin::parse_posted_message(text);
  if (message) {
    for (const auto& [name, value] : message->headers) {
      FUZZ_CHECK(kavrin::is_valid_header_name(name));
      FUZZ_CHECK(kavrin::is_valid_header_value(value));
    }
  } else {
    FUZZ_CHECK(!message.error().empty());
  }

  const std::string page = std::string(kavrin::fuzz::service_origin) + "/page";
  kavrin::handle_post_message(harness.bridge, "main", text, url.empty() ? page : url);
  harness.webview->clear_scripts();
  return 0;
}
