#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "main/app_fixture.hpp"
#include "main/plugin_call.hpp"
#include "main/plugins/process/process_plugin.hpp"
#include "main/plugins/single_instance/single_instance_plugin.hpp"
#include "main/plugins/updater/updater_plugin.hpp"
#include "platform/fake/single_instance_fake.hpp"

namespace kavrin {
namespace {

using nlohmann::json;

// The program's plug-ins whose commands answer at once, before set-up, while
// bound and once their application has gone; autostart and notification are
// bound the same way.
TEST(ProgramPlugins, BeforeSetUpAndOnceTheApplicationHasGoneACommandIsRefused) {
  const std::string refused = "error \"runtime error: the application has ended\"";
  auto single_instance = std::make_shared<platform::FakeSingleInstance>();
  struct Case {
    std::function<PluginBuilder()> make;
    std::string word;
    json args;
    std::string before_setup, bound, gone;
  };
  const Case cases[] = {
      {process_plugin,
       "exit",
       {{"code", "3"}},
       refused,
       R"(error "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32")",
       refused},
      {updater::updater_setup,
       "install",
       {{"updateRid", 1}, {"bytesRid", 2}},
       refused,
       R"(error "The resource id 1 is invalid.")",
       refused},
      {[&] { return single_instance_plugin(single_instance); }, "focus", json::object(),
       "not handled", "not handled", "not handled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto built = build_plugin(c.make());
    ASSERT_TRUE(built) << built.error();
    // A copy shares the plug-in's binding with the one the application keeps.
    const Plugin plugin = *built;
    EXPECT_EQ(testing::handler_answer(plugin.commands, c.word, c.args), c.before_setup);
    {
      AppBuilder builder("0123456789abcdefghij", "");
      builder.add_plugin(std::move(built).value());
      testing::AppFixture f(std::move(builder));
      EXPECT_EQ(testing::handler_answer(plugin.commands, c.word, c.args), c.bound);
    }
    EXPECT_EQ(testing::handler_answer(plugin.commands, c.word, c.args), c.gone);
  }
}

}  // namespace
}  // namespace kavrin
