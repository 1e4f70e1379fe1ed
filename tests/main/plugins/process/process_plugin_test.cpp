/*
 * Checks the process plug-in's command handler. exit checks its code argument, answers null and
 * then ends the event loop with that code. If the loop has already ended, exit instead clears the
 * application's resources and ends the process through the builder's process_end hook. restart
 * answers first and waits restart_grace_time after the answer is delivered before asking the loop
 * to exit with restart_exit_code. The file also checks that relaunch_arguments drops the program
 * path.
 */
#include "main/plugins/process/process_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "main/app/relaunch.hpp"
#include "main/app_fixture.hpp"

namespace kavrin {
namespace {

using nlohmann::json;

// Records whether the responder ran and what it was given, so a test can tell a missing answer
// from a failure.
struct Answer {
  bool answered = false;
  BridgeAnswer value;
};

Invocation make_invocation(const std::string& command, json args, Answer& answer) {
  // An answer to a web view that has gone is dropped, so the call needs one.
  static auto webview = std::make_shared<testing::FakeWebView>();
  BridgeCall call;
  call.command = "plugin:process|" + command;
  call.body = std::move(args);
  // The responder captures answer by reference, so the Answer must outlive the invocation and any
  // late call of the responder.
  return Invocation(command, std::move(call), webview, Responder::make([&answer](BridgeAnswer a) {
                      answer.answered = true;
                      answer.value = std::move(a);
                    }),
                    nullptr);
}

std::string failure_text(const Answer& answer) {
  auto* failure = std::get_if<BridgeFailure>(&answer.value);
  // Reads the failure's JSON value as a string; an answer that is not a failure gives a marker
  // text that equals no expected message.
  return failure ? failure->value.get<std::string>() : "(not a failure)";
}

// For exit the handler returns true even with a bad code, because it has answered with a failure.
// The code must fit a signed 32-bit integer, so 2^31, 1.5 and the string "3" are refused. An
// unknown command returns false and leaves restart unrequested.
TEST(ProcessExit, RefusesAMissingOrUnusableCode) {
  testing::AppFixture f;
  struct Case {
    json args;
    std::string text;
  };
  const Case cases[] = {
      {json::object(), "command exit missing required key code"},
      {{{"code", 2147483648LL}},
       "invalid args `code` for command `exit`: invalid value: integer `2147483648`, expected i32"},
      {{{"code", 1.5}},
       "invalid args `code` for command `exit`: invalid type: floating point `1.5`, expected i32"},
      {{{"code", "3"}},
       "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32"},
  };
  for (const Case& c : cases) {
    Answer answer;
    EXPECT_TRUE(process_command_handler(*f.app, "exit", make_invocation("exit", c.args, answer)));
    EXPECT_EQ(failure_text(answer), c.text);
  }
  Answer unknown;
  EXPECT_FALSE(process_command_handler(*f.app, "kill", make_invocation("kill", {}, unknown)));
  EXPECT_FALSE(f.app->restart_requested());
}

TEST(ProcessExit, AnswersNullAndTheLoopEndsWithTheCode) {
  testing::AppFixture f;
  Answer answer;
  EXPECT_TRUE(
      process_command_handler(*f.app, "exit", make_invocation("exit", {{"code", -3}}, answer)));
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(std::get<JsonText>(answer.value).text, "null");
  // The loop's return value is the code given to the exit command, here -3.
  EXPECT_EQ(run_event_loop(f.app), -3);
}

TEST(ProcessExit, OnceTheLoopHasEndedCleansUpAndEndsTheProcessAtOnce) {
  // Thrown by the end, so that nothing after it runs and the test goes on.
  struct Ended {
    int code;
    std::size_t resources_left;
  };
  App* running = nullptr;
  AppBuilder builder("0123456789abcdefghij", "");
  // running is set only after the fixture is built, and the hook reads it when called, so it
  // reports the resources left at the moment the process would have ended.
  builder.process_end([&running](int code) { throw Ended{code, running->resources().size()}; });
  testing::AppFixture f(std::move(builder));
  running = f.app.get();
  // The loop is made to end first, so the later exit command takes the path for an already-ended
  // loop.
  ASSERT_TRUE(f.app->post_exit_request(0));
  ASSERT_EQ(run_event_loop(f.app), 0);

  // A resource added after the loop has ended must be gone by the time process_end runs, as a
  // resources_left of 0 shows.
  f.app->resources().add(std::make_shared<Resource>());
  Answer answer;
  try {
    process_command_handler(*f.app, "exit", make_invocation("exit", {{"code", 4}}, answer));
    ADD_FAILURE() << "the exit command returned";
  } catch (const Ended& ended) {
    EXPECT_EQ(ended.code, 4);
    EXPECT_EQ(ended.resources_left, 0u);
  }
  // The page still receives the null answer before the process ends.
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(std::get<JsonText>(answer.value).text, "null");
}

TEST(ProcessRestart, TheGraceBeforeTheExitRequestStartsOnceThePageHasTheAnswer) {
  using Clock = std::chrono::steady_clock;
  testing::AppFixture f;
  platform::EventLoop& loop = f.app->loop();
  auto webview = std::make_shared<testing::FakeWebView>();
  std::optional<Clock::time_point> delivered, exit_requested;
  // As on the posted-message transport, the answer reaches the page as a task
  // of the loop.
  BridgeCall call;
  call.command = "plugin:process|restart";
  call.body = json::object();
  Invocation invocation("restart", std::move(call), webview, Responder::make([&](BridgeAnswer) {
                          loop.post([&] { delivered = Clock::now(); });
                        }),
                        nullptr);
  // The restart comes while the loop is busy for longer than the grace: the
  // answer waits in the queue, and the grace must not run out before it is
  // handed over.
  loop.run(
      [&] {
        // The handler runs inside a loop task that then blocks for three graces, so the posted
        // delivery task runs only after it. A grace timed from the command rather than from
        // delivery would already have expired, and the check below would fail.
        EXPECT_TRUE(process_command_handler(*f.app, "restart", std::move(invocation)));
        std::this_thread::sleep_for(3 * restart_grace_time);
      },
      [&](int code) {
        EXPECT_EQ(code, restart_exit_code);
        exit_requested = Clock::now();
      });
  ASSERT_TRUE(delivered.has_value());
  ASSERT_TRUE(exit_requested.has_value());
  // The exit request must come at least one grace after the answer reached the page.
  EXPECT_GE(*exit_requested - *delivered, restart_grace_time);
  EXPECT_TRUE(f.app->restart_requested());
}

TEST(Relaunch, PassesTheArgumentsAfterTheProgramPath) {
  // The first element is the program path and is dropped. Spaces and empty strings pass through
  // unchanged, and an empty list gives no arguments.
  EXPECT_EQ(relaunch_arguments({"/usr/bin/kavrin", "a b", ""}),
            (std::vector<std::string>{"a b", ""}));
  EXPECT_TRUE(relaunch_arguments({}).empty());
}

}  // namespace
}  // namespace kavrin
