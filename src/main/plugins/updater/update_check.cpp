/*
 * Runs one update check. The configured endpoints are tried in order, each with its placeholders
 * filled from the running version and the platform values, until one answers 2xx with a manifest
 * that reads; a 204 ends the check with no update. The manifest found is then matched to this
 * platform's entry and compared with the running version. Finally the check's client settings,
 * headers and the application's hooks are copied into the `Update` record that later downloads and
 * installs start from.
 */
#include "main/plugins/updater/update_check.hpp"

#include <filesystem>

#include "main/plugins/updater/endpoint_address.hpp"
#include "main/plugins/updater/request_headers.hpp"
#include "main/plugins/updater/version_rule.hpp"
#include "platform/process.hpp"

namespace kavrin::updater {

Result<std::filesystem::path> package_extract_folder(const Result<std::string>& executable) {
  if (!executable) return fail(executable.error());
  std::filesystem::path folder = std::filesystem::path(*executable).parent_path();
  // A bare file name with no folder part has an empty parent, so it fails here.
  if (folder.empty()) return fail("Failed to determine updater package extract path.");
  return folder;
}

Result<std::optional<OfferedUpdate>> check_for_update(const UpdaterConfig& config,
                                                      const CheckOptions& options) {
  const UpdaterSettings& settings = config.settings;
  PlatformValues platform = config.platform;
  // A target given to this check replaces the configured one for both the endpoint placeholders
  // and the platform choice.
  if (options.target) {
    platform.target = *options.target;
    platform.target_given = true;
  }
  if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  // Only the failure matters here; the folder itself is not used by the check.
  if (auto folder = package_extract_folder(platform::executable_path()); !folder)
    return std::move(folder).take_error();

  const std::string current = config.running.to_string();
  const EndpointValues values{current, platform.target, platform.arch, platform.bundle_type};
  HttpClientOptions client;
  client.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
  client.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;
  client.timeout = options.timeout;
  client.proxy = options.proxy;
  client.extra_ca_file = config.extra_ca_file;
  client.internet_settings = config.internet_settings;

  std::optional<std::string> last_error;
  std::optional<UpdateManifest> found;
  for (const Url& endpoint : settings.endpoints) {
    auto url = parse_url(fill_endpoint_placeholders(endpoint.serialize(), values));
    // A URL that no longer parses once filled ends the whole check rather than moving on to the
    // next endpoint.
    if (!url) return std::move(url).take_error();

    std::string body;
    HttpOutcome outcome = http_get(
        client, *url, request_headers(*url, options.headers, "application/json"),
        [](const HttpHead& head) {
          // Accepts 2xx apart from 204, the same statuses the code below treats as a body to read.
          return head.status >= 200 && head.status < 300 && head.status != 204;
        },
        [&](std::span<const std::uint8_t> piece) {
          body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
          return true;
        });

    // A failure to build the request ends the check at once, whereas a send failure only moves on
    // to the next endpoint.
    if (outcome.failure && outcome.failure->kind == HttpFailureKind::builder)
      return fail(outcome.failure->text);
    if (!outcome.head) {
      last_error = outcome.failure ? outcome.failure->text : "error sending request";
      continue;
    }
    const long status = outcome.head->status;
    // A non-2xx status skips the endpoint without touching `last_error`. If the first endpoint
    // fails to send and the second answers 404, the first one's error is reported. If every
    // endpoint answers 404, the "Could not fetch" failure is reported instead.
    if (status < 200 || status > 299) continue;
    if (status == 204) return std::optional<OfferedUpdate>();
    // A head that arrived together with a failure means the body broke off.
    if (outcome.failure) return fail("error decoding response body");
    auto document = parse_response_json(body);
    // Body text that is not JSON ends the check, but a manifest that does not read tries the next
    // endpoint.
    if (!document) return std::move(document).take_error();
    auto manifest = read_manifest(document->root());
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    // Clears errors from earlier endpoints so they do not turn this success into a failure.
    last_error.reset();
    found = std::move(manifest).value();
    break;
  }
  if (last_error) return fail(*last_error);
  if (!found) return fail("Could not fetch a valid release JSON from the remote");

  const bool newer = counts_as_newer(found->version, config.running, settings.allow_downgrades);
  // The platform entry is chosen before the version test, so a manifest lacking this platform's
  // entry fails even when the release is not newer.
  auto chosen = choose_platform_entry(*found, platform);
  if (!chosen) return std::move(chosen).take_error();
  if (!newer) return std::optional<OfferedUpdate>();

  Update update;
  update.current_version = current;
  update.version = found->version.to_string();
  update.body = found->notes;
  update.raw_json = found->raw_json;
  update.download_url = chosen->url;
  update.signature = chosen->signature;
  update.target = platform.target;
  update.headers = options.headers;
  update.client = client;
  update.client.timeout.reset();
  update.product_name = config.product_name;
  update.launch_arguments = config.launch_arguments;
  update.installer_arguments = settings.windows.installer_args;
  update.install_mode = settings.windows.install_mode;
  update.pubkey = settings.pubkey;
  update.require_signed_version = settings.require_signed_version;
  update.pre_exit_hook = config.pre_exit_hook;
  return std::optional<OfferedUpdate>(OfferedUpdate{std::move(update), std::move(*found)});
}

}  // namespace kavrin::updater
