// The preferred transport: the page POSTs each call to the bridge scheme and
// reads the answer from the HTTP response. The web view hands over requests
// of the form "ipc://localhost/<command>" (WebKitGTK's); the form that
// WebView2 gives a custom scheme, "http://ipc.localhost/<command>", is not
// routed here yet.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

// A request as the web view delivers it, free of any engine's types.
struct SchemeRequest {
  std::string method;
  std::string url;
  HeaderMap headers;
  Bytes body;
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

// Sends the one HTTP answer; callable from any thread.
using SchemeSend = std::function<void(SchemeResponse)>;

// The scheme handler of the web view `label`. Answers exactly once, unless
// the call is dropped by the access check (wrong invoke key).
void handle_scheme_request(Bridge& bridge, std::string_view label, SchemeRequest request,
                           SchemeSend send);

// Parses a POST into a call; the error is the text that the page gets with
// status 500. Checks run in a fixed order and the first failure wins.
Result<BridgeCall> parse_scheme_request(SchemeRequest request);

// The HTTP form of an answer (status 200, "Kavrin-Response" "ok" or "error").
SchemeResponse scheme_answer(BridgeAnswer answer);

// The responder of the scheme transport; does nothing once `webview` has gone.
std::shared_ptr<Responder> make_scheme_responder(const std::shared_ptr<WebView>& webview,
                                                 SchemeSend send);

}  // namespace kavrin
