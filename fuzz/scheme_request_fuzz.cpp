// The scheme transport: a request as the web view delivers it, through
// handle_scheme_request. Whatever the method, headers and body, the page gets
// exactly one answer, unless the call carried a wrong invoke key.
//
// Input, as HTTP writes it: "<method> <url>", header lines "<name>: <value>",
// an empty line, then the body. Lines end with LF.
#include "bridge_harness.hpp"
#include "fuzz_check.hpp"

namespace {

std::string_view next_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

kavrin::platform::WebRequest read_request(std::string_view text) {
  kavrin::platform::WebRequest request;
  const std::string_view first = next_line(text);
  const std::size_t space = first.find(' ');
  request.method = first.substr(0, space);
  if (space != std::string_view::npos) request.url = first.substr(space + 1);
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kavrin::fuzz::BridgeHarness harness;
  kavrin::platform::WebRequest request = read_request(kavrin::fuzz::text_of(data, size));

  const bool is_post = request.method == "POST";
  auto parsed = kavrin::parse_scheme_request(request);
  if (!parsed) FUZZ_CHECK(!parsed.error().empty());

  int answers = 0;
  int status = 0;
  kavrin::handle_scheme_request(harness.bridge, "main", std::move(request),
                                [&](kavrin::platform::WebResponse response) {
                                  ++answers;
                                  status = response.status;
                                });
  FUZZ_CHECK(answers <= 1);
  if (!is_post || !parsed || parsed->invoke_key == kavrin::fuzz::invoke_key)
    FUZZ_CHECK(answers == 1);
  if (is_post && !parsed) FUZZ_CHECK(status == 500);
  harness.webview->clear_scripts();
  return 0;
}
