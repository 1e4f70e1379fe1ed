// One running instance of the real program: a second start hands over and
// ends with 0, and the running window comes back from minimised with focus;
// starts at the same moment leave one first instance; a lock held with no
// hand-over socket leaves an ordinary instance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "support/page_server.hpp"
#include "support/test_program.hpp"
#include "support/virtual_display.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The page minimises its window and then waits for the hand-over to bring it back.
const std::string minimise_and_wait = R"js(
  await K.invoke('plugin:window|minimize')
  await report('minimized', await until(() => K.invoke('plugin:window|is_minimized'), 5000))
  const back = await until(async () => {
    const minimized = await K.invoke('plugin:window|is_minimized')
    const focused = await K.invoke('plugin:window|is_focused')
    return !minimized && focused && { minimized, focused }
  }, 20000)
  await report('restored', back)
)js";

TEST(ProgramSingleInstance, ASecondStartEndsWithZeroAndTheFirstWindowComesBackFocused) {
  VirtualDisplay desktop;
  PageServer server([](int) { return test_page(minimise_and_wait); });
  ProgramRun run(desktop, unique_identifier("hand-over"), server.url());

  const pid_t first = run.start();
  ASSERT_EQ(server.reports().wait("minimized", 60s), json(true))
      << server.reports().get("page-error");

  const pid_t second = run.start({"--from", "the second start"});
  EXPECT_EQ(ProgramRun::wait_exit(second, 20s), 0);
  EXPECT_EQ(server.reports().wait("restored", 25s),
            json({{"minimized", false}, {"focused", true}}));
  // The second start never opened a window of its own, so its page never loaded.
  EXPECT_EQ(server.loads(), 1);
  EXPECT_EQ(run.lock_holders(), std::vector<pid_t>{first});

  auto png = std::filesystem::path(KAVRIN_BINARY_DIR) / "screenshots" / "program-restored.png";
  std::filesystem::create_directories(png.parent_path());
  std::this_thread::sleep_for(700ms);  // let the restored page paint, for the picture only
  EXPECT_TRUE(desktop.screenshot(png.string()));
}

// The lock is held but nobody serves the hand-over socket (a first instance
// still starting, or one that hangs): the new start finds no window to hand
// over to, so it goes on as an ordinary instance with its own window and page,
// takes nothing, and ends with 0 when its window closes.
TEST(ProgramSingleInstance, AHeldLockWithoutAHandOverWindowLeavesAnOrdinaryInstance) {
  VirtualDisplay desktop;
  PageServer server([](int) {
    return test_page(R"js(
  await report('ordinary', await K.invoke('plugin:window|is_visible'))
  await K.invoke('plugin:window|close')
)js");
  });
  ProgramRun run(desktop, unique_identifier("held-lock"), server.url());
  const auto lock_path = run.folder() / "runtime" / (run.identifier() + "-sim");
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  const pid_t ordinary = run.start();
  EXPECT_EQ(server.reports().wait("ordinary", 60s), json(true))
      << server.reports().get("page-error");
  EXPECT_EQ(ProgramRun::wait_exit(ordinary, 30s), 0)
      << "the window's close ends the ordinary instance cleanly";
  EXPECT_EQ(server.loads(), 1);
  EXPECT_EQ(run.lock_holders(), std::vector<pid_t>{::getpid()}) << "the lock stays with its holder";
  for (const auto& entry : std::filesystem::directory_iterator(run.folder() / "runtime"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(run.identifier() + "-sic"))
        << "no hand-over socket";
  ::close(lock);
}

// Two starts at once: one takes the lock; the other hands over and ends with
// 0, or (when it looked before the first had its hand-over window) goes on as
// an ordinary instance that holds nothing. Never two first instances. Pairs
// of different identifiers run side by side to keep the fifty rounds short.
TEST(ProgramSingleInstance, TwoStartsAtTheSameMomentGiveExactlyOneFirstInstance) {
  constexpr int rounds = 50, side_by_side = 5;
  VirtualDisplay desktop;
  int handed_over = 0, ordinary = 0;
  for (int batch = 0; batch < rounds / side_by_side; ++batch) {
    struct Round {
      std::unique_ptr<PageServer> server;
      std::unique_ptr<ProgramRun> run;
      pid_t a = -1, b = -1;
    };
    std::vector<Round> batch_rounds;
    for (int i = 0; i < side_by_side; ++i) {
      auto server = std::make_unique<PageServer>([](int) { return test_page(""); });
      auto run = std::make_unique<ProgramRun>(
          desktop, unique_identifier("race-" + std::to_string(batch * side_by_side + i)),
          server->url());
      const pid_t a = run->start(), b = run->start();
      batch_rounds.push_back({std::move(server), std::move(run), a, b});
    }
    for (std::size_t i = 0; i < batch_rounds.size(); ++i) {
      const Round& round = batch_rounds[i];
      const std::string name = "round " + std::to_string(batch * side_by_side + int(i));
      std::vector<pid_t> holders;
      ASSERT_TRUE(ProgramRun::eventually(
          [&] { return !(holders = round.run->lock_holders()).empty(); }, 30s))
          << name << ": nobody took the lock";
      ASSERT_EQ(holders.size(), 1u) << name << ": held by " << ::testing::PrintToString(holders)
                                    << ", started " << round.a << " and " << round.b;
      ASSERT_TRUE(holders[0] == round.a || holders[0] == round.b) << name;
      const pid_t other = holders[0] == round.a ? round.b : round.a;

      std::optional<int> code;
      // An ordinary instance shows its own window: then both have loaded the page.
      ASSERT_TRUE(ProgramRun::eventually(
          [&] { return (code = ProgramRun::wait_exit(other, 0ms)) || round.server->loads() >= 2; },
          30s))
          << name << ": the other start neither ended nor went on";
      if (code) {
        EXPECT_EQ(*code, 0) << name;
        ++handed_over;
      } else {
        ++ordinary;
      }
      EXPECT_EQ(round.run->lock_holders(), std::vector<pid_t>{holders[0]}) << name;
    }
  }
  std::printf("hand-overs %d, ordinary instances %d\n", handed_over, ordinary);
}

}  // namespace
}  // namespace kavrin::testing
