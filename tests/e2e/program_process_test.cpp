// Restart and exit of the real program asked for by its page: the restart
// resolves with null (the page keeps what it got in its storage, which the
// relaunched page reads back and reports), the old process ends with 0 after
// letting go of the single-instance lock, and exactly one new process starts
// with the same arguments as the first instance; exit is refused by the
// access table.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/page_server.hpp"
#include "support/test_program.hpp"
#include "support/virtual_display.hpp"

namespace kavrin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The first load asks for exit, then for two restarts at once, and stores
// each restart's outcome; a later load (the relaunched program, same data
// folder) reports what was stored and that it is there.
std::string restart_page(int load) {
  if (load > 1)
    return test_page(R"js(
  await report('stored', ['restart', 'restart-again'].map((name) => JSON.parse(localStorage.getItem(name))))
  await report('load-)js" +
                     std::to_string(load) + R"js(', true)
)js");
  return test_page(R"js(
  localStorage.clear()
  await report('exit', await outcome(K.invoke('plugin:process|exit', { code: 3 })))
  const keep = (name) => (answer) => {
    localStorage.setItem(name, JSON.stringify(answer))
    report(name, answer)
  }
  outcome(K.invoke('plugin:process|restart')).then(keep('restart'))
  outcome(K.invoke('plugin:process|restart')).then(keep('restart-again'))
)js");
}

TEST(ProgramProcess, ARestartFromThePageRelaunchesOnceWithTheSameArguments) {
  VirtualDisplay desktop;
  PageServer server(restart_page);
  ProgramRun run(desktop, unique_identifier("restart"), server.url());
  const std::vector<std::string> arguments{"--profile", "two words", "x|y", ""};

  const pid_t old = run.start(arguments);
  EXPECT_EQ(ProgramRun::wait_exit(old, 60s), 0)
      << "the old process ends with 0, not the restart code";
  EXPECT_EQ(server.reports().get("exit"),
            json({{"err", "Command plugin:process|exit not allowed by ACL"}}));

  // The new process starts once the old one has let go of the lock, so it is
  // the first instance: it holds the lock and takes the next start's hand-over.
  ASSERT_TRUE(server.reports().wait("load-2", 60s)) << server.reports().get("page-error");
  std::vector<pid_t> alive = run.processes();
  ASSERT_EQ(alive.size(), 1u);
  const pid_t relaunched = alive[0];
  std::vector<std::string> command_line = ProgramRun::command_line(relaunched);
  ASSERT_FALSE(command_line.empty());
  EXPECT_EQ(std::vector<std::string>(command_line.begin() + 1, command_line.end()), arguments);
  EXPECT_EQ(run.lock_holders(), std::vector<pid_t>{relaunched});
  const pid_t third = run.start();
  EXPECT_EQ(ProgramRun::wait_exit(third, 20s), 0);

  // Two restart requests, one relaunch.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.loads(), 2);
  EXPECT_EQ(run.processes(), std::vector<pid_t>{relaunched});

  // Both restarts resolved with null in the old page, before it went.
  EXPECT_EQ(server.reports().get("stored"), json({{{"ok", nullptr}}, {{"ok", nullptr}}}));
}

}  // namespace
}  // namespace kavrin::testing
