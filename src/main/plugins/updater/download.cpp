/*
 * Downloads an update package with one streaming GET and verifies it as it arrives. The head
 * callback rejects any status outside 2xx and sizes the verifier from Content-Length. The piece
 * callback sends Started once, then Progress for each piece, and appends the piece to the
 * verifier. Afterwards a non-2xx status is turned into an error first, then any transport failure;
 * otherwise Finished is sent and the verifier's result is returned. The reason-phrase table only
 * feeds the text of the status error.
 */
#include "main/plugins/updater/download.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "main/plugins/updater/request_headers.hpp"

namespace kavrin::updater {
namespace {

// Searched linearly by reason_phrase; a code missing here produces "<unknown status code>" in the
// status error.
constexpr std::pair<long, std::string_view> reasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Gives {"event":E}, or with a field {"event":E,"data":{field:value}}; the ordered JSON keeps
// "event" before "data" in the dumped text.
std::string event_text(std::string_view event, const char* field = nullptr,
                       const nlohmann::ordered_json& value = nullptr) {
  nlohmann::ordered_json message;
  message["event"] = event;
  if (field) message["data"][field] = value;
  return message.dump();
}

}  // namespace

std::optional<std::string_view> reason_phrase(long status) {
  for (const auto& [code, text] : reasons)
    if (code == status) return text;
  return std::nullopt;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // Only TAB and printable ASCII pass. For example "+1024" gives 1024, while "1024 " fails the
  // full-length check below, and "", "+" and "-1" give nothing.
  for (char c : value)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  // A value too large for 64 bits gives result_out_of_range and so no length; only one '+' is
  // stripped, so "++5" fails.
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

Result<Bytes> download_package(const Update& update, const DownloadEventSink& send) {
  // Built before the request so that every piece can be appended as it arrives; it is consumed by
  // finish at the end.
  PackageVerifier verifier(
      VerifyInput{update.pubkey, update.signature, update.version, update.require_signed_version});
  std::optional<std::uint64_t> content_length;
  bool started = false;
  HttpOutcome outcome = http_get(
      update.client, update.download_url,
      request_headers(update.download_url, update.headers, "application/octet-stream"),
      [&](const HttpHead& head) {
        // Returning false leaves the body unread, so the body of an error response never reaches
        // the verifier or the event sink.
        if (head.status < 200 || head.status > 299) return false;
        // A missing or unreadable header leaves content_length empty: nothing is reserved, and
        // Started carries a null contentLength.
        if (const std::string* length = find_header(head.headers, "Content-Length"))
          content_length = parse_content_length(*length);
        if (content_length) verifier.reserve(*content_length);
        return true;
      },
      [&](std::span<const std::uint8_t> piece) {
        // Started goes out with the first piece, not from the head handler, so an empty body
        // produces no Started or Progress events, only Finished.
        if (!started) {
          started = true;
          send(event_text("Started", "contentLength",
                          content_length ? nlohmann::ordered_json(*content_length)
                                         : nlohmann::ordered_json(nullptr)));
        }
        send(event_text("Progress", "chunkLength", piece.size()));
        verifier.append(piece);
        return true;
      });

  // The status decides before the body does: an answer outside 2xx whose
  // connection breaks before its body is still that status.
  if (outcome.head && (outcome.head->status < 200 || outcome.head->status > 299)) {
    const long status = outcome.head->status;
    return fail("`Download request failed with status: " + std::to_string(status) + " " +
                std::string(reason_phrase(status).value_or("<unknown status code>")) + "`");
  }
  // Any transport failure, including a broken body, returns the client's text and sends no
  // Finished event.
  if (outcome.failure) return fail(outcome.failure->text);
  send(event_text("Finished"));
  // Finished has already been sent, so a package the verifier rejects still ends with Finished,
  // followed by this call's error.
  return std::move(verifier).finish();
}

}  // namespace kavrin::updater
