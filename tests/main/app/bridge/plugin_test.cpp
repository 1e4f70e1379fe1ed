/*
 * Covers plug-in registration and two bridge tables. build_plugin refuses "core" and "kavrin" as
 * exact names. PluginList moves a re-registered name to the end. table_command_handler either runs
 * a command inside the handler call or hands it to the given scheduler, depending on the command's
 * thread. ResourceTable hands out distinct ids and checks the stored type on get, take and close.
 */
#include "main/app/bridge/plugin.hpp"

#include <gtest/gtest.h>

#include "main/app/bridge/command_table.hpp"
#include "main/app/bridge/resource_table.hpp"
#include "main/bridge_readers.hpp"

namespace kavrin {
namespace {

TEST(Plugin, ReservedNamesAreRefused) {
  for (const char* name : {"core", "kavrin"}) {
    auto plugin = build_plugin(PluginBuilder(name));
    ASSERT_FALSE(plugin);
    EXPECT_NE(plugin.error().find(std::string("\"") + name + "\""), std::string::npos);
  }
  // Only exact reserved names fail; a name that merely starts with one is accepted.
  auto ok = build_plugin(PluginBuilder("core-extra").page_script("x"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->page_script, "x");
}

TEST(Plugin, ReRegisteringMovesToTheEnd) {
  PluginList list;
  for (const char* name : {"single-instance", "notification", "updater", "process", "autostart"})
    list.add_plugin(*build_plugin(PluginBuilder(name)));
  EXPECT_EQ(testing::plugin_names(list),
            (std::vector<std::string>{"single-instance", "notification", "updater", "process",
                                      "autostart"}));
  // Adding a name already in the list drops the old entry and appends the new one, so "updater"
  // appears once, at the end.
  list.add_plugin(*build_plugin(
      PluginBuilder("updater").commands([](std::string_view, Invocation) { return true; })));
  EXPECT_EQ(testing::plugin_names(list),
            (std::vector<std::string>{"single-instance", "notification", "process", "autostart",
                                      "updater"}));
}

using Ran = std::shared_ptr<std::vector<std::string>>;

void note(const Ran& ran, const Invocation& invocation) { ran->push_back(invocation.command()); }

TEST(CommandTable, RunsEachCommandOnItsThreadAndLeavesOtherWordsUnhandled) {
  // A row without a thread argument runs inside the handler call; a worker row goes to the
  // scheduler lambda below.
  static constexpr Command<Ran> table[] = {{"now", note}, {"later", note, CommandThread::worker}};
  auto ran = std::make_shared<std::vector<std::string>>();
  std::vector<std::function<void()>> tasks;
  // The scheduler only stores tasks, so the test decides when a worker command runs.
  CommandHandler handler = table_command_handler<Ran>(
      table, ran, [&](std::function<void()> task) { tasks.push_back(std::move(task)); });
  auto call = [&](const std::string& word) {
    return handler(word, Invocation(word, BridgeCall(), nullptr,
                                    Responder::make([](BridgeAnswer) {}), nullptr));
  };

  EXPECT_TRUE(call("now"));
  EXPECT_EQ(*ran, std::vector<std::string>{"now"});
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(call("later"));
  EXPECT_EQ(*ran, std::vector<std::string>{"now"});  // not before its task runs
  ASSERT_EQ(tasks.size(), 1u);
  tasks.front()();
  EXPECT_EQ(*ran, (std::vector<std::string>{"now", "later"}));
  // Matching is exact: a different case, a trailing space and an empty word all return false and
  // queue nothing.
  for (const char* other : {"Now", "now ", ""}) EXPECT_FALSE(call(other)) << other;
  EXPECT_EQ(tasks.size(), 1u);
}

// Counts close calls through a pointer the test owns, so the closing can be observed from outside.
struct Counted : Resource {
  explicit Counted(int* closed) : closed(closed) {}
  void close() override { ++*closed; }
  int* closed;
};
struct Other : Resource {};

TEST(ResourceTable, AddGetTakeClose) {
  ResourceTable table;
  int closed = 0;
  ResourceId a = table.add(std::make_shared<Counted>(&closed));
  ResourceId b = table.add(std::make_shared<Other>());
  EXPECT_NE(a, b);
  EXPECT_TRUE(table.get<Counted>(a));
  EXPECT_FALSE(table.get<Counted>(b));
  EXPECT_FALSE(table.take<Counted>(b));  // the wrong type stays in the table
  EXPECT_TRUE(table.take<Other>(b));
  EXPECT_FALSE(table.get<Other>(b));
  // close calls the resource's close and removes it, so a second close of the same id returns
  // false.
  EXPECT_TRUE(table.close(a));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(table.close(a));
  table.add(std::make_shared<Other>());
  table.clear();
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace kavrin
