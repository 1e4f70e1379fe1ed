// The updater plug-in behind a real bridge over a fake web view "main": calls
// go over the scheme transport the way the page makes them, commands run on a
// small worker pool, and launches go to the platform double.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "main/app/worker_pool.hpp"
#include "main/bridge_fixture.hpp"
#include "main/bridge_readers.hpp"
#include "main/plugins/updater/updater_plugin.hpp"
#include "main/update_server.hpp"
#include "main/update_signing.hpp"
#include "platform/fake/process_fake.hpp"

namespace kavrin::testing {

// Drives the updater plug-in end to end: the constructor puts an Updater behind a bridge granted
// its four commands, points its spawn, launcher, temp folder and exit at test doubles, and
// registers its command handler as "updater". call sends one scheme request and blocks until it is
// answered, and events pulls the channel 7 messages out of the scripts the fake web view ran.
// Tests set endpoints before calling; the destructor joins the workers before it removes the temp
// folder.
struct UpdateAnswer {
  bool ok = false;
  nlohmann::json value;
};

struct UpdateFixture {
  // The bridge is declared after grants, plugins and webviews, so those are constructed before its
  // initializer uses them.
  UpdateFixture()
      : webview(std::make_shared<FakeWebView>("main", "main")),
        grants(make_test_grants({"plugin:updater|check", "plugin:updater|download",
                                 "plugin:updater|install", "plugin:updater|download_and_install"})),
        bridge(BridgeFixture::settings(), grants, plugins, webviews) {
    webviews.add(webview);
    plugins.add_plugin(make_channel_plugin(bridge.channels()));
    updater->config.settings.pubkey = key.pubkey_setting();
    updater->config.running = *SemVer::parse("1.5.0");
    updater->config.product_name = "Kavrin";
    updater->config.launch_arguments = {"/opt/kavrin/kavrin"};
    updater->config.pre_exit_hook = [this] { ++pre_exit_calls; };
    updater->config.extra_ca_file = TestCertificates::get().ca_file;
    // Background work goes to the two-thread pool, which is why the destructor joins it first.
    updater->spawn = [this](std::function<void()> task) { workers.spawn(std::move(task)); };
    updater->launcher = launcher;
    updater->temp_folder = temp;
    updater->end_process = [this](int code) { exit_codes.push_back(code); };
    std::filesystem::create_directories(temp);
    Plugin plugin;
    plugin.name = "updater";
    // The lambda holds its own copy of the shared pointer, so the handler keeps the updater alive
    // as long as the plug-in does.
    plugin.commands = [u = updater](std::string_view command, Invocation invocation) {
      return updater::updater_command_handler(u, command, std::move(invocation));
    };
    plugins.add_plugin(std::move(plugin));
  }
  ~UpdateFixture() {
    // Joining first lets work still writing in temp finish before the folder goes; errors from
    // remove_all are ignored.
    workers.join();
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
  }

  void endpoints(const std::vector<std::string>& urls) {
    updater->config.settings.endpoints.clear();
    for (const auto& u : urls) updater->config.settings.endpoints.push_back(*parse_url(u));
  }

  UpdateAnswer call(const std::string& command,
                    const nlohmann::json& args = nlohmann::json::object()) {
    auto request = BridgeFixture::scheme_request("plugin:updater|" + command, args.dump());
    auto answered = std::make_shared<std::promise<UpdateAnswer>>();
    auto future = answered->get_future();
    // The callback may run on another thread; the shared promise outlives this frame if the wait
    // below gives up.
    handle_scheme_request(bridge, "main", std::move(request), [answered](platform::WebResponse r) {
      UpdateAnswer a;
      const std::string* status = response_header(r, "Kavrin-Response");
      // Any answer without the Kavrin-Response header, or with another value than "ok", counts as
      // a failure.
      a.ok = status && *status == "ok";
      // With exceptions off, a body that is not JSON yields a discarded value instead of throwing.
      a.value = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
      answered->set_value(std::move(a));
    });
    // After 60 seconds without an answer the test fails and the caller gets a default answer: ok
    // false, null value.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not answer";
      return {};
    }
    return future.get();
  }

  // The JSON messages sent over channel 7, in order of their index.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const std::string& script : webview->scripts()) {
      const std::string open = "runCallback(7, { message: ";
      auto start = script.find(open);
      // rfind takes the last ", index: ", so a message containing that text still comes out whole;
      // scripts lacking either marker are skipped.
      auto end = script.rfind(", index: ");
      if (start == std::string::npos || end == std::string::npos) continue;
      start += open.size();
      out.push_back(script.substr(start, end - start));
    }
    return out;
  }

  std::shared_ptr<FakeWebView> webview;
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  Bridge bridge;
  SigningKey key;
  std::shared_ptr<updater::Updater> updater = std::make_shared<updater::Updater>();
  std::shared_ptr<platform::FakeProcessLauncher> launcher =
      std::make_shared<platform::FakeProcessLauncher>();
  // The process id plus the fixture's address keeps parallel programs and fixtures out of each
  // other's folders.
  std::filesystem::path temp = std::filesystem::temp_directory_path() /
                               ("kavrin-update-test-" + std::to_string(::getpid()) + "-" +
                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::atomic<int> pre_exit_calls{0};
  std::vector<int> exit_codes;
  WorkerPool workers{2};
};

// A manifest for `version` whose one platform entry points at `url`.
inline std::string manifest_text(const std::string& version, const std::string& url,
                                 const std::string& signature) {
  nlohmann::ordered_json m;
  m["version"] = version;
  m["notes"] = "Faster sync";
  m["pub_date"] = "2020-06-22T19:25:57.500+00:00";
  m["platforms"]["windows-x86_64"] = {{"url", url}, {"signature", signature}};
  return m.dump();
}

}  // namespace kavrin::testing
