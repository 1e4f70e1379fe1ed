// The program's own command families as the page meets them: over the bridge,
// through the real grants of the compiled-in context.
#include <gtest/gtest.h>

#include "main/app_fixture.hpp"

namespace kavrin {
namespace {

using nlohmann::json;
using testing::AppFixture;
using testing::CallAnswer;

// The version and name are those of the compiled-in context, and the identifier is compared with
// the context's settings. For bundle_type only success is checked, not the value.
TEST(AppCommands, AnswerTheContextsIdentity) {
  AppFixture f;
  EXPECT_EQ(f.call("plugin:app|version").value, "1.5.0");
  EXPECT_EQ(f.call("plugin:app|name").value, "Kavrin");
  EXPECT_EQ(f.call("plugin:app|identifier").value, f.app->context().settings.identifier);
  EXPECT_EQ(f.call("plugin:app|shell_version").value, "1.5.0");
  EXPECT_EQ(f.call("plugin:app|supports_multiple_windows").value, true);
  EXPECT_TRUE(f.call("plugin:app|bundle_type").ok);
}

// Two refusals are told apart. A granted word with no handler gets "Command close not found". An
// ungranted command is refused by the ACL under its full identifier, and exit is refused even
// though its arguments are well formed.
TEST(CoreFamilies, UnbuiltCommandsAreNotFoundAndUngrantedOnesRefused) {
  AppFixture f;
  EXPECT_EQ(f.call("plugin:window|close").value, "Command close not found");
  EXPECT_EQ(f.call("plugin:app|app_hide").value, "Command plugin:app|app_hide not allowed by ACL");
  EXPECT_EQ(f.call("plugin:process|exit", {{"code", 1}}).value,
            "Command plugin:process|exit not allowed by ACL");
}

TEST(ResourcesClose, ClosesTheWebViewsOrTheApplicationsResource) {
  // Counts its close calls through a reference to the test's counter.
  struct Closing : Resource {
    explicit Closing(int& closed) : closed(closed) {}
    void close() override { ++closed; }
    int& closed;
  };
  AppFixture f;
  int closed = 0;
  // One resource is held in the web view's table and one in the application's. Both closes
  // succeed, so the command finds an id in either table.
  ResourceId page_owned = f.webview->resources().add(std::make_shared<Closing>(closed));
  ResourceId app_owned = f.app->resources().add(std::make_shared<Closing>(closed));
  EXPECT_TRUE(f.call("plugin:resources|close", {{"rid", page_owned}}).ok);
  EXPECT_TRUE(f.call("plugin:resources|close", {{"rid", app_owned}}).ok);
  EXPECT_EQ(closed, 2);
  // The first close removed the resource, so closing it again fails, and the error names the id.
  CallAnswer again = f.call("plugin:resources|close", {{"rid", app_owned}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "resource id " + std::to_string(app_owned) + " is not in the table");
  // Without arguments, the missing rid is reported before any table is searched.
  EXPECT_EQ(f.call("plugin:resources|close").value, "command close missing required key rid");
}

// Each listen call answers with a new listener id, which is why the two values must differ.
TEST(EventCommands, DeliverEmittedEventsToTheListenersThroughThePageScript) {
  AppFixture f;
  CallAnswer first = f.call("plugin:event|listen",
                            {{"event", "saved"}, {"target", {{"kind", "Any"}}}, {"handler", 11}});
  CallAnswer second = f.call(
      "plugin:event|listen",
      {{"event", "saved"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 12}});
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_NE(first.value, second.value);

  // The scripts are cleared so that at(0) is the script produced by this emit and not an earlier
  // one.
  f.webview->clear_scripts();
  EXPECT_TRUE(f.call("plugin:event|emit", {{"event", "saved"}, {"payload", {{"n", 1}}}}).ok);
  // The page script gets the event and the ids of the listeners that hear it, in the order they
  // were registered: first, then second.
  EXPECT_EQ(f.webview->scripts().at(0),
            "window.__KAVRIN_EMIT_EVENT__({\"event\":\"saved\",\"payload\":{\"n\":1}}, [" +
                first.value.dump() + "," + second.value.dump() + "])");

  // Only the listener for any target hears an event sent to another window.
  f.webview->clear_scripts();
  // The target is AnyLabel "other". The Any listener hears it, but the one bound to window "main"
  // does not. With no payload given, the script passes null.
  EXPECT_TRUE(f.call("plugin:event|emit_to",
                     {{"event", "saved"}, {"target", {{"kind", "AnyLabel"}, {"label", "other"}}}})
                  .ok);
  EXPECT_EQ(f.webview->scripts().at(0),
            "window.__KAVRIN_EMIT_EVENT__({\"event\":\"saved\",\"payload\":null}, [" +
                first.value.dump() + "])");
  // Both listeners are still registered, so window "main" still counts as listening for "saved".
  EXPECT_TRUE(f.app->events().listens_on_window("saved", "main"));

  // unlisten takes the id that listen returned. Once both are gone, emit writes no script and the
  // window stops listening.
  EXPECT_TRUE(f.call("plugin:event|unlisten", {{"event", "saved"}, {"eventId", first.value}}).ok);
  EXPECT_TRUE(f.call("plugin:event|unlisten", {{"event", "saved"}, {"eventId", second.value}}).ok);
  f.webview->clear_scripts();
  EXPECT_TRUE(f.call("plugin:event|emit", {{"event", "saved"}}).ok);
  EXPECT_TRUE(f.webview->scripts().empty());
  EXPECT_FALSE(f.app->events().listens_on_window("saved", "main"));
}

// Each case gives the full error text. Errors name the argument and the command, an unknown kind
// lists the accepted kinds, and a negative handler is refused as not being a u32.
TEST(EventCommands, RefuseBadArguments) {
  AppFixture f;
  struct Case {
    json args;
    std::string text;
  };
  const Case cases[] = {
      {{{"target", {{"kind", "Any"}}}, {"handler", 1}},
       "command listen missing required key event"},
      {{{"event", "e"}, {"target", {{"kind", "Nowhere"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: unknown variant `Nowhere`, expected one of "
       "`Any`, `AnyLabel`, `Window`, `Webview`, `WebviewWindow`"},
      {{{"event", "e"}, {"target", {{"kind", "Window"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `label`"},
      {{{"event", "e"}, {"target", {{"kind", "Window"}, {"label", 7}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: invalid type: integer `7`, expected a string"},
      {{{"event", "e"}, {"target", {{"label", "main"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `kind`"},
      {{{"event", "e"}, {"target", "Any"}, {"handler", 1}},
       "invalid args `target` for command `listen`: invalid type: string \"Any\", expected an "
       "event target"},
      {{{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.call("plugin:event|listen", c.args).value, c.text);
}

// join resolves "b/../c" so the result is "a/c". "/" has no parent folder, directory 99 is
// unknown, and a number given as a path is refused with a type error.
TEST(PathCommands, AnswerOverTheBridge) {
  AppFixture f;
  EXPECT_EQ(f.call("plugin:path|join", {{"paths", {"a", "b/../c"}}}).value, "a/c");
  EXPECT_EQ(f.call("plugin:path|is_absolute", {{"path", "/x"}}).value, true);
  EXPECT_EQ(f.call("plugin:path|dirname", {{"path", "/"}}).value, "the path has no parent folder");
  EXPECT_EQ(f.call("plugin:path|resolve_directory", {{"directory", 99}}).value, "unknown path");
  EXPECT_EQ(
      f.call("plugin:path|basename", {{"path", 3}}).value,
      "invalid args `path` for command `basename`: invalid type: integer `3`, expected a string");
}

}  // namespace
}  // namespace kavrin
