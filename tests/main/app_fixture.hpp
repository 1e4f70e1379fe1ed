// A built application on the real compiled-in context, with a fake web view
// "main" registered, and calls made the way the page makes them: over the
// scheme transport from the service's origin.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "main/app/app.hpp"
#include "main/app/bridge/scheme_transport.hpp"
#include "main/bridge_readers.hpp"
#include "main/commands/core_commands.hpp"
#include "main/fake_webview.hpp"

namespace kavrin::testing {

// ok is true only when the Kavrin-Response header reads "ok". value is the body parsed as JSON, or
// the raw body as a string when it is not JSON.
struct CallAnswer {
  bool ok = false;
  nlohmann::json value;
};

struct AppFixture {
  // The core plug-ins are set before the build so that the page's command families exist. The fake
  // web view is registered after the build under the label "main", which is the label that call
  // uses by default.
  explicit AppFixture(AppBuilder builder = AppBuilder("0123456789abcdefghij", "")) {
    builder.core_plugins(make_core_plugins);
    auto built = build_app(std::move(builder), build_app_context(AssetTable()));
    if (!built) ADD_FAILURE() << built.error();
    app = std::move(built).value();
    app->webviews().add(webview);
  }

  CallAnswer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
                  const std::string& webview_label = "main") {
    platform::WebRequest request;
    request.method = "POST";
    request.url = "ipc://localhost/" + command;
    request.headers = {{"Content-Type", "application/json"},
                       {"Kavrin-Invoke-Key", app->invoke_key()},
                       {"Origin", "https://app.kavrin.example"},
                       {"Kavrin-Callback", "1"},
                       {"Kavrin-Error", "2"}};
    std::string body = args.dump();
    request.body.assign(body.begin(), body.end());
    CallAnswer answer;
    bool answered = false;
    // The answer is read inside the callback, so call expects handle_scheme_request to respond
    // before it returns. An answer that comes later is reported as a failure by the check below.
    handle_scheme_request(
        app->bridge(), webview_label, std::move(request), [&](platform::WebResponse r) {
          answered = true;
          const std::string* status = response_header(r, "Kavrin-Response");
          answer.ok = status && *status == "ok";
          // With exceptions turned off, a body that is not JSON yields a discarded value instead
          // of throwing.
          answer.value = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
          if (answer.value.is_discarded()) answer.value = std::string(r.body.begin(), r.body.end());
        });
    EXPECT_TRUE(answered) << command;
    return answer;
  }

  std::shared_ptr<FakeWebView> webview = std::make_shared<FakeWebView>("main", "main");
  std::shared_ptr<App> app;
};

}  // namespace kavrin::testing
