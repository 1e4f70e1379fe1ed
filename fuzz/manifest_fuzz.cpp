// The release manifest reader: any body reads or gives an error text, and what
// reads is complete (without "platforms", both url and signature are there).
#include "fuzz_check.hpp"
#include "main/plugins/updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin::updater;
  const std::string_view body = kavrin::fuzz::text_of(data, size);

  auto json = parse_response_json(body);
  if (!json) FUZZ_CHECK(!json.error().empty());

  auto manifest = read_manifest(body);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().empty());
    return 0;
  }
  FUZZ_CHECK(json.ok());
  if (!manifest->platforms) FUZZ_CHECK(manifest->url && manifest->signature);
  if (manifest->pub_date) (void)format_rfc3339(*manifest->pub_date);
  (void)manifest->raw_json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
