/*
 * Drives the notification plug-in through a built application with a fake toast notifier. The
 * tests check what notify answers the page and which toast documents reach the notifier. Toasts
 * reach the notifier asynchronously, so tests wait on its count instead of reading it at once.
 * Tests that expect no toast sleep briefly before checking that the list stayed empty. The fixture
 * also checks that the plug-in carries the page script that routes the page's notifications to it.
 */
#include "main/plugins/notification/notification_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "main/app/bridge/page_scripts.hpp"
#include "main/app_fixture.hpp"
#include "main/plugin_call.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "platform/fake/notifier_fake.hpp"
#include "platform/os_error.hpp"

namespace kavrin {
namespace {

using json = nlohmann::json;
using platform::FakeToastNotifier;
using testing::answer_error;
using testing::answer_ok;
using testing::call_plugin;

constexpr auto kWait = std::chrono::seconds(5);

struct NotificationFixture {
  // By default the executable lies outside any target folder, so toasts carry the application's
  // identifier instead of the development identity.
  explicit NotificationFixture(std::function<Result<std::string>()> executable_path =
                                   [] { return Result<std::string>("/opt/kavrin/kavrin"); })
      : fixture(
            builder(std::make_shared<NotificationPlugin>(notifier, std::move(executable_path)))) {}

  static AppBuilder builder(std::shared_ptr<NotificationPlugin> plugin) {
    AppBuilder b("0123456789abcdefghij", "");
    auto built = build_plugin(notification_plugin(std::move(plugin)));
    EXPECT_TRUE(built) << built.error();
    // The plug-in brings the page script that routes the page's notifications to it.
    EXPECT_EQ(built->page_script, fill_notification_init_script());
    b.add_plugin(std::move(built).value());
    return b;
  }

  std::optional<testing::PluginAnswer> notify(const json& options) {
    // The options object is wrapped under the options key, the argument name notify reads.
    return call_plugin(*fixture.app, "plugin:notification|notify", {{"options", options}});
  }
  const std::string& identifier() const { return fixture.app->context().settings.identifier; }

  // Declared before fixture because the constructor hands it to the plug-in, and fields initialise
  // in declaration order.
  std::shared_ptr<FakeToastNotifier> notifier = std::make_shared<FakeToastNotifier>();
  testing::AppFixture fixture;
};

// Builds the document the test expects with the same toast_xml and the running system's major
// version, leaving the last field empty.
std::string expected_document(std::string title, std::string body,
                              std::optional<std::string> sound) {
  ToastParameters toast{std::move(title), std::move(body), std::move(sound), ""};
  return toast_xml(toast, platform::os_major_version());
}

TEST(NotificationPlugin, NotifyAnswersNullAndShowsTheToastUnderTheIdentifier) {
  NotificationFixture f;
  EXPECT_EQ(f.notify({{"title", "Счёт оплачен"}, {"body", "№42"}, {"sound", "Mail"}}),
            answer_ok(nullptr));
  ASSERT_TRUE(f.notifier->wait_for(1, kWait));
  EXPECT_EQ(
      f.notifier->toasts().front(),
      (FakeToastNotifier::Toast{f.identifier(), expected_document("Счёт оплачен", "№42", "Mail")}));

  // No title: the product name; a schedule does not delay the toast.
  EXPECT_EQ(f.notify(json::parse(R"({"schedule": {"at": {"date": "2099-01-01T00:00:00Z",
                                                          "repeating": false,
                                                          "allowWhileIdle": false}}})")),
            answer_ok(nullptr));
  ASSERT_TRUE(f.notifier->wait_for(2, kWait));
  EXPECT_EQ(f.notifier->toasts().back().document, expected_document("Kavrin", "", std::nullopt));
}

TEST(NotificationPlugin, ARefusedToastIsDroppedAfterThePageHasItsNull) {
  NotificationFixture f;
  // Even when the notifier refuses, the page is answered null, and the notifier still records the
  // attempt, which wait_for(1) confirms.
  f.notifier->set_failure("the notification platform is unavailable");
  EXPECT_EQ(f.notify({{"title", "t"}}), answer_ok(nullptr));
  EXPECT_TRUE(f.notifier->wait_for(1, kWait));
}

TEST(NotificationPlugin, BadOptionsFailWithTheArgumentErrorAndShowNothing) {
  NotificationFixture f;
  const std::string prefix = "invalid args `options` for command `notify`: ";
  // Each text is first run through read_notification_record, so the expected message is that
  // reader's own error after the command's prefix. A text the reader accepted would stop the test.
  for (const char* text :
       {"null", "[]", R"({"silent": null})", R"({"id": 2147483648})", R"({"title": 5})",
        R"({"attachments": [{"id": "a", "url": "no url"}]})"}) {
    const json options = json::parse(text);
    auto reader = read_notification_record(options);
    ASSERT_FALSE(reader) << options;
    EXPECT_EQ(f.notify(options), answer_error(prefix + reader.error())) << options;
  }
  // Leaving out options altogether gives a different, fixed message.
  EXPECT_EQ(call_plugin(*f.fixture.app, "plugin:notification|notify"),
            answer_error("command notify missing required key options"));
  // The short sleep gives any worker time to reach the notifier before the test checks that
  // nothing was shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(f.notifier->toasts().empty());
}

TEST(NotificationPlugin, TheIdentityFollowsTheExecutablesFolder) {
  struct Case {
    std::string executable;
    bool development;
  };
  // Only an executable directly inside target/release or target/debug gets the development
  // identity. One folder deeper, or Target with a capital letter, falls back to the application's
  // identifier.
  const Case cases[] = {
      {"/home/u/app/target/release/kavrin", true},
      {"/home/u/app/target/debug/kavrin", true},
      {"/home/u/app/target/release/bin/kavrin", false},
      {"/home/u/app/Target/release/kavrin", false},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so each case checks the first toast of its own notifier.
    NotificationFixture f([&] { return Result<std::string>(c.executable); });
    EXPECT_EQ(f.notify({{"title", "t"}}), answer_ok(nullptr));
    ASSERT_TRUE(f.notifier->wait_for(1, kWait)) << c.executable;
    EXPECT_EQ(f.notifier->toasts().front().app_id,
              c.development ? std::string(kDevelopmentToastIdentity) : f.identifier())
        << c.executable;
  }
}

TEST(NotificationPlugin, WithoutTheExecutablesPathNotifyFailsWithTheSystemError) {
  NotificationFixture f([] { return Result<std::string>(fail(platform::os_error_text(5))); });
  // notify needs the executable path, and its failure reaches the page as the system's text.
  EXPECT_EQ(f.notify({{"title", "t"}}), answer_error(platform::os_error_text(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(f.notifier->toasts().empty());
}

TEST(NotificationPlugin, GrantsPermissionWithoutAskingAndLeavesTheOtherCommandsUnhandled) {
  NotificationFixture f;
  // Both permission commands are answered without the notifier: true, and then "granted".
  EXPECT_EQ(call_plugin(*f.fixture.app, "plugin:notification|is_permission_granted"),
            answer_ok(true));
  EXPECT_EQ(call_plugin(*f.fixture.app, "plugin:notification|request_permission"),
            answer_ok("granted"));
  // The plug-in does not handle these commands, so each falls through to the not-found answer and
  // no toast is shown.
  for (std::string name :
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "list_channels", "permission_state", "register_action_types",
        "register_listener", "remove_active", "show"}) {
    EXPECT_EQ(call_plugin(*f.fixture.app, "plugin:notification|" + name),
              answer_error("Command " + name + " not found"));
  }
  EXPECT_TRUE(f.notifier->toasts().empty());
}

}  // namespace
}  // namespace kavrin
