// The real web view's answers from worker threads: a scheme request that a
// worker answers is handed to the loop's thread before the engine hears of
// it. A program of its own, so that the ThreadSanitizer stage can build and
// run it alone (with the thread checks of a build without NDEBUG).
#include <gtest/gtest.h>

#include <thread>

#include "main/app/worker_pool.hpp"
#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"

// Under ThreadSanitizer: the web engine and the GTK and GLib stack are not
// built with it and order their threads with locks that it sees only in part,
// so the calls they make into its interceptors are left out; every access of
// our own code is still checked.
#ifdef __SANITIZE_THREAD__
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Many calls at once, each answered on a worker; one of them fails there.
constexpr const char* hand_over_script = R"js(
const answers = await Promise.all(Array.from({ length: 200 }, (_, n) =>
  outcome(K.invoke('plugin:e2e|echo', { n }))))
const wrong = answers.filter((a, n) => a.ok !== n)
await report('echo', { answered: answers.length, wrong: wrong.length, first: answers[0] })
await report('failed', await outcome(K.invoke('plugin:e2e|echo', { n: -1 })))
)js";

// Answers `n` from one of `workers`, and refuses a negative one there.
Plugin echo_plugin(WorkerPool& workers) {
  Plugin plugin;
  plugin.name = "e2e";
  plugin.commands = [&workers](std::string_view command, Invocation invocation) {
    if (command != "echo") return false;
    workers.spawn([invocation = std::move(invocation)]() mutable {
      auto n = invocation.arg<int>("n");
      if (!n) return invocation.reject(n.error());
      if (*n < 0) return invocation.reject("negative");
      invocation.resolve(json(*n));
    });
    return true;
  };
  return plugin;
}

TEST(WebViewHandOver, AnswersFromWorkersReachThePageThroughTheLoopsThread) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-hand-over-data");

  PageServer server([](int) { return test_page(hand_over_script); });
  ASSERT_GT(server.port(), 0);
  Reports& reports = server.reports();

  WorkerPool workers(4);
  auto app = build_window_app({.service = server.url(),
                               .identifier = "app.kavrin.e2e-hand-over",
                               .plugins = {echo_plugin(workers)},
                               .local_grants = {"plugin:e2e|echo"}});
  ASSERT_TRUE(app) << app.error();
  std::thread driver([&] {
    reports.wait("failed", 300s);
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();
  workers.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  EXPECT_EQ(reports.get("echo"), json({{"answered", 200}, {"wrong", 0}, {"first", {{"ok", 0}}}}));
  EXPECT_EQ(reports.get("failed"), json({{"err", "negative"}}));
}

}  // namespace
}  // namespace kavrin::testing
