/*
 * Turns a POST from the page into a bridge call, and the call's answer into an HTTP response.
 * handle_scheme_request answers OPTIONS preflights, refuses other methods and finds the web view.
 * It then parses the request with parse_scheme_request and hands the call and a responder to
 * check_access. The responder later formats the answer with scheme_answer and sends it through the
 * platform callback. Every response carries the CORS headers, errors included.
 */
#include "main/app/bridge/scheme_transport.hpp"

#include "base/json_reader.hpp"
#include "base/percent_encoding.hpp"
#include "base/utf8.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/decimal.hpp"
#include "main/app/bridge/media_type.hpp"

namespace kavrin {

namespace lit = bridge_literals;

namespace {

void add_cors_headers(platform::WebResponse& response) {
  // Any origin may read the response, and the response header is exposed so that page script can
  // read the ok or error status.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(lit::response_header));
}

platform::WebResponse text_response(int status, std::string_view text) {
  platform::WebResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(text.begin(), text.end());
  add_cors_headers(response);
  return response;
}

// The path of an absolute URL as the engine serialised it: after the
// authority, up to the query or fragment.
std::string_view url_path(std::string_view url) {
  std::size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : url.find('/', start + 3);
  if (start == std::string_view::npos) return {};
  std::string_view path = url.substr(start);
  return path.substr(0, path.find_first_of("?#"));
}

// The text of a header that must be present and visible ASCII.
Result<std::string> text_header(std::span<const std::pair<std::string, std::string>> headers,
                                std::string_view name, std::string_view not_text) {
  const std::string* value = find_header(headers, name);
  if (!value) return fail("missing " + std::string(name) + " header");
  if (!is_visible_ascii(*value)) return fail(std::string(not_text));
  return *value;
}

Result<std::uint32_t> id_header(std::span<const std::pair<std::string, std::string>> headers,
                                std::string_view name, std::string_view which) {
  // The prefix forms messages such as "<prefix> callback header value must be a numeric string";
  // an absent header gives "missing <name> header" from text_header.
  std::string prefix = std::string(lit::prefix_word) + " " + std::string(which);
  auto text = text_header(headers, name, prefix + " header value must be a string");
  if (!text) return std::move(text).take_error();
  auto id = parse_decimal_u32(*text);
  if (!id) return fail(prefix + " header value must be a numeric string");
  return *id;
}

}  // namespace

Result<BridgeCall> parse_scheme_request(platform::WebRequest request) {
  BridgeCall call;
  std::string_view path = url_path(request.url);
  // Drops the leading slash; the rest is percent-decoded and invalid UTF-8 is replaced, so
  // "/plugin%3Aevent%7Clisten" becomes "plugin:event|listen".
  if (!path.empty()) path.remove_prefix(1);
  call.command = utf8_lossy(percent_decode(path), Utf8Replacement::maximal_subpart);

  // A missing Content-Type, or one that is not visible ASCII, falls back to raw bytes; a readable
  // one must parse to a media-type essence.
  std::string content_type = "application/octet-stream";
  if (const std::string* value = find_header(request.headers, "Content-Type");
      value && is_visible_ascii(*value)) {
    auto essence = media_type_essence(*value);
    if (!essence) return fail("unknown content type");
    content_type = std::move(*essence);
  }

  auto key =
      text_header(request.headers, lit::invoke_key_header,
                  std::string(lit::prefix_word) + " invoke key header value must be a string");
  if (!key) return std::move(key).take_error();
  call.invoke_key = std::move(*key);

  // The Origin header, not the request URL, becomes the call's URL.
  const std::string* origin = find_header(request.headers, "Origin");
  if (!origin) return fail("missing Origin header");
  if (!is_visible_ascii(*origin)) return fail("Origin header value must be a string");
  auto url = parse_url(*origin);
  if (!url) return fail("Origin header is not a valid URL");
  call.url = std::move(*url);

  auto callback = id_header(request.headers, lit::callback_header, "callback");
  if (!callback) return std::move(callback).take_error();
  call.callback = *callback;
  auto error = id_header(request.headers, lit::error_header, "error");
  if (!error) return std::move(error).take_error();
  call.error = *error;

  if (content_type == "application/octet-stream") {
    call.body = std::move(request.body);
  } else if (content_type == "application/json") {
    // An empty JSON body counts as an empty object.
    if (request.body.empty()) {
      call.body = nlohmann::json::object();
    } else {
      std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                            request.body.size());
      auto body = json::Document::parse(text);
      if (!body) return std::move(body).take_error();
      call.body = body->root().to_json();
    }
  } else {
    // Any other type, such as text/plain, is refused with its name.
    return fail("content type " + content_type + " is not implemented");
  }

  // The headers move in last, after every lookup above has read them.
  call.headers = std::move(request.headers);
  return call;
}

platform::WebResponse scheme_answer(BridgeAnswer answer) {
  platform::WebResponse response;
  std::string_view status = "ok";
  std::string_view type = "application/json";
  // JSON text is sent as it stands, without re-parsing, under application/json; a failure is also
  // sent as JSON but flagged "error".
  if (auto* json = std::get_if<JsonText>(&answer)) {
    response.body.assign(json->text.begin(), json->text.end());
  } else if (auto* bytes = std::get_if<Bytes>(&answer)) {
    type = "application/octet-stream";
    response.body = std::move(*bytes);
  } else {
    status = "error";
    std::string text = std::get<BridgeFailure>(answer).value.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.body.assign(text.begin(), text.end());
  }
  response.headers.emplace_back(std::string(lit::response_header), std::string(status));
  response.headers.emplace_back("Content-Type", std::string(type));
  add_cors_headers(response);
  return response;
}

std::shared_ptr<Responder> make_scheme_responder(const std::shared_ptr<WebView>& webview,
                                                 platform::WebRespond send) {
  return Responder::make(
      [weak = std::weak_ptr<WebView>(webview), send = std::move(send)](BridgeAnswer answer) {
        // The web view is only checked here, not held during the send.
        if (weak.expired()) return;
        send(scheme_answer(std::move(answer)));
      });
}

void handle_scheme_request(Bridge& bridge, std::string_view label, platform::WebRequest request,
                           platform::WebRespond send) {
  // A preflight gets the CORS headers and permission for any request header, without parsing a
  // call or looking up the web view.
  if (request.method == "OPTIONS") {
    platform::WebResponse response;
    response.headers.emplace_back("Access-Control-Allow-Headers", "*");
    add_cors_headers(response);
    return send(std::move(response));
  }
  if (request.method != "POST")
    return send(text_response(405, "only POST and OPTIONS are allowed"));

  auto webview = bridge.webviews().find(label);
  if (!webview) return send(text_response(500, "failed to acquire webview reference"));

  auto call = parse_scheme_request(std::move(request));
  // Parse failures reach the page as status 500, with the error's text as the body.
  if (!call) return send(text_response(500, call.error()));

  check_access(bridge, webview, std::move(call).value(),
               make_scheme_responder(webview, std::move(send)));
}

}  // namespace kavrin
