// What the application holds for its pages between calls: bodies parked in the
// channel data store and the resource tables of the application, of each
// window and of each web view. Once every call has its answer and every
// channel its end, all of them are empty. Per-call state outside these
// tables lives only in the call's own responder.
#pragma once

#include <nlohmann/json.hpp>

#include "main/app/app.hpp"

namespace kavrin::testing {

inline nlohmann::json app_tables(App& app) {
  nlohmann::json tables{{"app resources", app.resources().size()}};
  for (auto& window : app.windows().all())
    tables["window resources " + window->label()] = window->resources().size();
  for (auto& webview : app.webviews().all()) {
    tables["channel data " + webview->label()] = app.bridge().channels()->pending(webview->label());
    tables["webview resources " + webview->label()] = webview->resources().size();
  }
  return tables;
}

// The tables of an application with the one window "main", all empty.
inline nlohmann::json empty_app_tables() {
  return {{"app resources", 0},
          {"window resources main", 0},
          {"channel data main", 0},
          {"webview resources main", 0}};
}

}  // namespace kavrin::testing
