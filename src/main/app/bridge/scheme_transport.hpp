// The preferred transport: the page POSTs each call to the bridge scheme and
// reads the answer from the HTTP response. The window layer hands over the
// web view's requests in the bridge's form of each platform
// (is_bridge_request): "ipc://localhost/<command>" from WebKitGTK,
// "http://ipc.localhost/<command>" (https with "useHttpsScheme") from
// WebView2. Either way the command is the URL's path.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_call.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

// The scheme handler of the web view `label`. Answers exactly once, unless
// the call is dropped by the access check (wrong invoke key).
void handle_scheme_request(Bridge& bridge, std::string_view label, platform::WebRequest request,
                           platform::WebRespond send);

// Parses a POST into a call; the error is the text that the page gets with
// status 500. Checks run in a fixed order and the first failure wins.
Result<BridgeCall> parse_scheme_request(platform::WebRequest request);

// The HTTP form of an answer (status 200, "Kavrin-Response" "ok" or "error").
platform::WebResponse scheme_answer(BridgeAnswer answer);

// The responder of the scheme transport; does nothing once `webview` has gone.
std::shared_ptr<Responder> make_scheme_responder(const std::shared_ptr<WebView>& webview,
                                                 platform::WebRespond send);

}  // namespace kavrin
