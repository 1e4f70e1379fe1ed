/*
 * Checks how a typed notification record becomes toast XML. toast_parameters picks the title, body
 * and app identity, and toast_xml lays them into a fixed text whose binding template depends on
 * its second argument. toast_audio_element maps the sound name, and escape_toast_text escapes the
 * text placed in the XML.
 */
#include "main/plugins/notification/toast_xml.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using nlohmann::json;

// Reads the options and builds parameters with a product name, an identifier and an install folder
// that is not a development folder, so the identity stays the given identifier.
ToastParameters toast_of(const char* options) {
  auto record = read_notification_record(json::parse(options));
  EXPECT_TRUE(record.ok()) << record.error();
  return toast_parameters(*record, std::string("Kavrin"), "app.kavrin.desktop", "C:\\Apps\\Kavrin",
                          '\\');
}

// The expected text is compared whole, indentation and blank lines included, so any spacing change
// in toast_xml breaks it. The body's newline passes into the text unescaped, and with no sound the
// audio element is the silent one.
TEST(ToastXml, IsTheElevenLinesByteForByte) {
  const std::string expected =
      "<toast duration=\"short\" >\n"
      "                <visual>\n"
      "                    <binding template=\"ToastGeneric\">\n"
      "                        \n"
      "                        <text id=\"1\">Paid</text><text id=\"2\"></text>"
      "<text id=\"3\">Invoice 12\nis settled</text>\n"
      "                        \n"
      "                    </binding>\n"
      "                </visual>\n"
      "                <audio silent=\"true\" />\n"
      "                \n"
      "            </toast>";
  EXPECT_EQ(toast_xml(toast_of(R"({"title": "Paid", "body": "Invoice 12\nis settled"})"), 10),
            expected);
}

TEST(ToastXml, OlderSystemsGetTheTextTemplate) {
  // Passing 6 instead of 10 switches the binding from ToastGeneric to ToastText04.
  const std::string xml = toast_xml(toast_of("{}"), 6);
  EXPECT_NE(xml.find("<binding template=\"ToastText04\">"), std::string::npos) << xml;
}

// Only &, <, >, ' and " are replaced, while newline, tab and carriage return are left raw.
// Escaping is not idempotent: "&amp;" gains a second amp, so text must be escaped exactly once.
TEST(ToastXml, EscapesExactlyFiveCharacters) {
  const std::string xml =
      toast_xml(toast_of(R"({"title": "<a & 'b' \"c\">\n\t\r x", "body": "1 > 0"})"), 10);
  EXPECT_NE(xml.find("<text id=\"1\">&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;\n\t\r x</text>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<text id=\"3\">1 &gt; 0</text>"), std::string::npos) << xml;
  EXPECT_EQ(escape_toast_text("&amp;"), "&amp;amp;");
}

// Sound names match case-sensitively, and an unknown name, lower-case "mail" included, falls back
// to silence rather than to the default sound. Alarm3 and Call10 pass, while Alarm1, Call11 and
// the zero-padded Alarm03 do not. "Default" yields no element at all.
TEST(ToastXml, AudioTable) {
  const struct {
    std::optional<std::string> sound;
    const char* element;
  } cases[] = {
      {std::nullopt, "<audio silent=\"true\" />"},
      {"Default", ""},
      {"Mail", "<audio src=\"ms-winsoundevent:Notification.Mail\" />"},
      {"SMS", "<audio src=\"ms-winsoundevent:Notification.SMS\" />"},
      {"mail", "<audio silent=\"true\" />"},
      {"Alarm", "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm\" />"},
      {"Alarm3", "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm3\" />"},
      {"Call10", "<audio src=\"ms-winsoundevent:Notification.Looping.Call10\" />"},
      {"Alarm1", "<audio silent=\"true\" />"},
      {"Call11", "<audio silent=\"true\" />"},
      {"Alarm03", "<audio silent=\"true\" />"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toast_audio_element(c.sound), c.element) << c.sound.value_or("(none)");
  }
  // "Default" leaves the audio line blank.
  EXPECT_NE(toast_xml(toast_of(R"({"sound": "Default"})"), 10)
                .find("</visual>\n" + std::string(16, ' ') + "\n"),
            std::string::npos);
}

// A missing or null title takes the product name, an empty string title is kept as it is, and a
// null body becomes empty. Without a product name the fallback title is empty.
TEST(ToastParameters, TitleFallsBackToTheProductName) {
  EXPECT_EQ(toast_of("{}").title, "Kavrin");
  EXPECT_EQ(toast_of(R"({"title": null})").title, "Kavrin");
  EXPECT_EQ(toast_of(R"({"title": ""})").title, "");
  EXPECT_EQ(toast_of(R"({"body": null})").body, "");
  auto record = read_notification_record(json::object());
  EXPECT_EQ(toast_parameters(*record, std::nullopt, "id", "/opt", '/').title, "");
}

// toast_app_id swaps in kDevelopmentToastIdentity only when the folder's last two parts, split by
// the given separator, are exactly target and then release or debug. A deeper folder, different
// letter case, a longer part name, or a path split with the wrong separator keeps the real
// identifier.
TEST(ToastParameters, DevelopmentFoldersUseTheBorrowedIdentity) {
  const std::string kId = "app.kavrin.desktop";
  const std::string kBorrowed(kDevelopmentToastIdentity);
  const struct {
    const char* folder;
    char separator;
    const std::string& identity;
  } cases[] = {
      {"C:\\src\\kavrin\\target\\release", '\\', kBorrowed},
      {"C:\\src\\kavrin\\target\\debug", '\\', kBorrowed},
      {"C:\\src\\kavrin\\target\\release\\bin", '\\', kId},
      {"C:\\src\\kavrin\\Target\\Debug", '\\', kId},  // case-sensitive
      {"C:\\src\\kavrin\\mytarget\\debug", '\\', kId},
      {"/home/u/kavrin/target/debug", '/', kBorrowed},
      {"/home/u/kavrin/target/debug", '\\', kId},
      {"C:\\Program Files\\Kavrin", '\\', kId},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toast_app_id(kId, c.folder, c.separator), c.identity) << c.folder;
  }
}

}  // namespace
}  // namespace kavrin
