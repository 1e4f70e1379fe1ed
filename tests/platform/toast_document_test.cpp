/*
 * Tests reading a toast document back into its title, body and audio choice, and mapping event
 * sound names to sound-theme names. The helper document() builds text in the builder's layout, so
 * each test changes only the title, the body and the audio element.
 */
#include "platform/linux/toast_document.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::platform {
namespace {

// A document in the layout the toast builder writes.
std::string document(const std::string& title, const std::string& body, const std::string& audio) {
  // The title goes in text 1, text 2 stays empty and the body goes in text 3. The audio element,
  // if given, follows the visual element.
  return "<toast duration=\"short\" >\n"
         "                <visual>\n"
         "                    <binding template=\"ToastGeneric\">\n"
         "                        \n"
         "                        <text id=\"1\">" +
         title + "</text><text id=\"2\"></text><text id=\"3\">" + body +
         "</text>\n"
         "                        \n"
         "                    </binding>\n"
         "                </visual>\n"
         "                " +
         audio +
         "\n"
         "                \n"
         "            </toast>";
}

TEST(ToastDocument, ReadsTheTextsWithTheirEntitiesDecodedAndLineFeedsKept) {
  // The title holds all five XML entities and should come back decoded. The body holds non-ASCII
  // text and a line feed and should come back unchanged.
  auto content = read_toast_document(
      document("&quot;A&quot; &amp; &apos;B&apos; &lt;c&gt;", "Счёт №7\nоплачен", ""));
  // Stops the test on failure and prints the error, since the lines below dereference the result.
  ASSERT_TRUE(content) << content.error();
  EXPECT_EQ(content->title, "\"A\" & 'B' <c>");
  EXPECT_EQ(content->body, "Счёт №7\nоплачен");
  EXPECT_EQ(content->audio, ToastAudio::system_default);
}

TEST(ToastDocument, ReadsTheAudioChoice) {
  struct Case {
    std::string element;
    ToastAudio audio;
    std::string event;
  };
  // The text after the ms-winsoundevent: prefix becomes sound_event. With no audio element or a
  // silent one, sound_event is empty.
  const Case cases[] = {
      {"", ToastAudio::system_default, ""},
      {"<audio silent=\"true\" />", ToastAudio::silent, ""},
      {"<audio src=\"ms-winsoundevent:Notification.Mail\" />", ToastAudio::named,
       "Notification.Mail"},
      {"<audio src=\"ms-winsoundevent:Notification.Looping.Alarm3\" />", ToastAudio::named,
       "Notification.Looping.Alarm3"},
  };
  for (const Case& c : cases) {
    auto content = read_toast_document(document("t", "b", c.element));
    ASSERT_TRUE(content) << c.element << ": " << content.error();
    EXPECT_EQ(content->audio, c.audio) << c.element;
    EXPECT_EQ(content->sound_event, c.event) << c.element;
  }
}

TEST(ToastDocument, RefusesWhatIsNotAWellFormedToast) {
  // Empty text, text with no markup, mismatched tags, a bare ampersand, the wrong root element,
  // and a valid document cut to 60 characters each give an error.
  for (const std::string& text :
       {std::string(), std::string("plain text"), std::string("<toast><visual></toast>"),
        std::string(
            "<toast><visual><binding><text id=\"1\">a & b</text></binding></visual></toast>"),
        std::string("<notification><text>x</text></notification>"),
        document("t", "b", "").substr(0, 60)}) {
    EXPECT_FALSE(read_toast_document(text)) << text;
  }
}

// IM and SMS share a name, as do Reminder and a looping alarm. An event that matches nothing gives
// an empty name.
TEST(ToastDocument, MapsWindowsSoundEventsToSoundThemeNames) {
  EXPECT_EQ(freedesktop_sound_name("Notification.Mail"), "message-new-email");
  EXPECT_EQ(freedesktop_sound_name("Notification.IM"), "message-new-instant");
  EXPECT_EQ(freedesktop_sound_name("Notification.SMS"), "message-new-instant");
  EXPECT_EQ(freedesktop_sound_name("Notification.Reminder"), "alarm-clock-elapsed");
  EXPECT_EQ(freedesktop_sound_name("Notification.Looping.Alarm10"), "alarm-clock-elapsed");
  EXPECT_EQ(freedesktop_sound_name("Notification.Looping.Call2"), "phone-incoming-call");
  EXPECT_EQ(freedesktop_sound_name("Notification.Other"), "");
}

}  // namespace
}  // namespace kavrin::platform
