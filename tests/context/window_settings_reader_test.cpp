/*
 * Checks read_window_settings, which turns JSON text into a WindowSettings record or an error
 * text. Each test feeds text through read_ok or read_error. Both record a failure without stopping
 * the test, then return a default record or an empty string so later checks still run. The tests
 * pin down the accepted key spellings and their defaults, the exact wording of each refusal, and
 * the positional array form read in field order. They also cover the several shapes a color, a
 * variant word or an overflow margin may take, and show that deep or broken text ends in an error.
 */
#include "context/window_settings_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "support/nested_json.hpp"

namespace kavrin {
namespace {

// Expects the text to be accepted. On refusal the failure message shows the text and the reader's
// error, and a default-built record is returned, so the caller's field checks fail visibly instead
// of reading an absent value.
WindowSettings read_ok(std::string_view text) {
  auto read = read_window_settings(text);
  EXPECT_TRUE(read.ok()) << text << ": " << read.error();
  return read.ok() ? std::move(read).value() : WindowSettings{};
}

// Expects a refusal and returns its message for exact comparison. If the text is wrongly accepted,
// the empty string returned makes any following equality check fail as well.
std::string read_error(std::string_view text) {
  const auto read = read_window_settings(text);
  EXPECT_FALSE(read.ok()) << text;
  return read.ok() ? std::string() : read.error();
}

// Every accepted name, in the order the refusal lists them.
constexpr std::string_view all_names =
    "`label`, `create`, `url`, `user-agent`, `userAgent`, `drag-drop-enabled`, `dragDropEnabled`, "
    "`center`, "
    "`x`, `y`, `width`, `height`, `min-width`, `minWidth`, `min-height`, `minHeight`, `max-width`, "
    "`maxWidth`, "
    "`max-height`, `maxHeight`, `prevent-overflow`, `preventOverflow`, `resizable`, `maximizable`, "
    "`minimizable`, `closable`, `title`, `fullscreen`, `focus`, `focusable`, `transparent`, "
    "`maximized`, "
    "`visible`, `decorations`, `always-on-bottom`, `alwaysOnBottom`, `always-on-top`, "
    "`alwaysOnTop`, "
    "`visible-on-all-workspaces`, `visibleOnAllWorkspaces`, `content-protected`, "
    "`contentProtected`, "
    "`skip-taskbar`, `skipTaskbar`, `windowClassname`, `theme`, `title-bar-style`, "
    "`titleBarStyle`, "
    "`traffic-light-position`, `trafficLightPosition`, `hidden-title`, `hiddenTitle`, "
    "`accept-first-mouse`, "
    "`acceptFirstMouse`, `tabbing-identifier`, `tabbingIdentifier`, `additional-browser-args`, "
    "`additionalBrowserArgs`, `shadow`, `window-effects`, `windowEffects`, `incognito`, `parent`, "
    "`proxy-url`, "
    "`proxyUrl`, `zoom-hotkeys-enabled`, `zoomHotkeysEnabled`, `browser-extensions-enabled`, "
    "`browserExtensionsEnabled`, `use-https-scheme`, `useHttpsScheme`, `devtools`, "
    "`background-color`, "
    "`backgroundColor`, `background-throttling`, `backgroundThrottling`, `javascript-disabled`, "
    "`javascriptDisabled`, `allow-link-preview`, `allowLinkPreview`, "
    "`disable-input-accessory-view`, "
    "`disableInputAccessoryView`, `disable_input_accessory_view`, `data-directory`, "
    "`dataDirectory`, "
    "`data-store-identifier`, `dataStoreIdentifier`, `scroll-bar-style`, `scrollBarStyle`, "
    "`activity-name`, "
    "`activityName`, `created-by-activity-name`, `createdByActivityName`, "
    "`requested-by-scene-identifier`, "
    "`requestedBySceneIdentifier`, `general-autofill-enabled`, `generalAutofillEnabled`";

// An empty object must equal a default-built WindowSettings. The listed values spell out which
// defaults are true, which are false or unset, and the fixed label, page, size and title.
TEST(WindowSettingsReader, EmptyObjectGivesTheDefaults) {
  const auto settings = read_ok("{}");
  EXPECT_EQ(settings, WindowSettings{});
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.url.kind, PageKind::app);
  EXPECT_EQ(settings.url.app_path, "index.html");
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.height, 600);
  EXPECT_EQ(settings.title, "KavrinApp");
  EXPECT_TRUE(settings.create && settings.visible && settings.resizable && settings.focus &&
              settings.decorations && settings.shadow && settings.drag_drop_enabled &&
              settings.allow_link_preview && settings.general_autofill_enabled);
  EXPECT_FALSE(settings.min_width || settings.x || settings.theme || settings.proxy_url ||
               settings.devtools || settings.background_color || settings.data_directory ||
               settings.prevent_overflow);
}

// Each key's hyphenated and camelCase spellings write the same field. disable_input_accessory_view
// is the one snake_case spelling that is accepted, as the refusal list also shows.
TEST(WindowSettingsReader, AliasesSetTheSameFieldAsTheKey) {
  const struct {
    const char* json;
    bool (*check)(const WindowSettings&);
  } cases[] = {
      {R"({"min-width": 900})", [](const WindowSettings& s) { return s.min_width == 900.0; }},
      {R"({"minWidth": 900})", [](const WindowSettings& s) { return s.min_width == 900.0; }},
      {R"({"max-height": 5.5})", [](const WindowSettings& s) { return s.max_height == 5.5; }},
      {R"({"user-agent": "UA"})", [](const WindowSettings& s) { return s.user_agent == "UA"; }},
      {R"({"skip-taskbar": true})", [](const WindowSettings& s) { return s.skip_taskbar; }},
      {R"({"always-on-top": true})", [](const WindowSettings& s) { return s.always_on_top; }},
      {R"({"additional-browser-args": "--x"})",
       [](const WindowSettings& s) { return s.additional_browser_args == "--x"; }},
      {R"({"use-https-scheme": true})", [](const WindowSettings& s) { return s.use_https_scheme; }},
      {R"({"data-directory": "/tmp/d"})",
       [](const WindowSettings& s) { return s.data_directory == "/tmp/d"; }},
      {R"({"general-autofill-enabled": false})",
       [](const WindowSettings& s) { return !s.general_autofill_enabled; }},
      {R"({"disable-input-accessory-view": true})",
       [](const WindowSettings& s) { return s.disable_input_accessory_view; }},
      {R"({"disable_input_accessory_view": true})",
       [](const WindowSettings& s) { return s.disable_input_accessory_view; }},
  };
  // Each case is read on its own, so one failing spelling names its JSON without hiding the
  // others.
  for (const auto& c : cases) EXPECT_TRUE(c.check(read_ok(c.json))) << c.json;
}

// Key matching is exact. A snake_case spelling of another key, or a change of letter case, is
// refused, and the message lists every accepted name in one fixed order.
TEST(WindowSettingsReader, RefusesUnknownKeysListingEveryName) {
  EXPECT_EQ(read_error(R"({"min_width": 900})"),
            "unknown field `min_width`, expected one of " + std::string(all_names));
  EXPECT_EQ(read_error(R"({"Label": "main"})"),
            "unknown field `Label`, expected one of " + std::string(all_names));
}

// Two spellings of one field count as a duplicate, and the message names the camelCase spelling
// even when the kebab one came first. Faults are checked key by key as met, so a type fault in the
// first "width" wins over the duplicate that follows.
TEST(WindowSettingsReader, RefusesAFieldGivenTwice) {
  EXPECT_EQ(read_error(R"({"min-width": 1, "minWidth": 2})"), "duplicate field `minWidth`");
  EXPECT_EQ(read_error(R"({"label": "a", "label": "a"})"), "duplicate field `label`");
  EXPECT_EQ(
      read_error(R"({"disable_input_accessory_view": true, "disable-input-accessory-view": true})"),
      "duplicate field `disableInputAccessoryView`");
  // Keys are taken in order: the first fault met is the one reported.
  EXPECT_EQ(read_error(R"({"width": "wide", "width": 1})"),
            R"(invalid type: string "wide", expected f64)");
}

// Each wrong value is refused with a message naming what was found and what was wanted. Integers,
// floating point values, null and sequences are each named differently. A nested record reports
// its own missing field, and the top level must be a record, so a bare string or null is refused
// too.
TEST(WindowSettingsReader, RefusesWrongTypes) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"create": "x"})", R"(invalid type: string "x", expected a boolean)"},
      {R"({"create": null})", "invalid type: null, expected a boolean"},
      {R"({"label": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"width": true})", "invalid type: boolean `true`, expected f64"},
      {R"({"url": []})", "invalid type: sequence, expected a string"},
      {R"({"devtools": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"titleBarStyle": null})", "invalid type: null, expected a string"},
      {R"({"theme": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"windowEffects": []})", "invalid type: sequence, expected struct WindowEffects"},
      {R"({"trafficLightPosition": {"x": 1}})", "missing field `y`"},
      {R"({"proxyUrl": "no scheme"})",
       R"(invalid value: string "no scheme", expected an absolute URL (relative URL without a base))"},
      {R"("main")", R"(invalid type: string "main", expected struct WindowSettings)"},
      {"null", "invalid type: null, expected struct WindowSettings"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(c.json), c.error) << c.json;
  }
}

// The scheme decides the kind: http or https in any letter case gives external, any other scheme
// gives custom_scheme, and text without a scheme is an app path kept exactly as written, even with
// a leading slash.
TEST(WindowSettingsReader, PageAddressKinds) {
  const struct {
    const char* url;
    PageKind kind;
  } cases[] = {
      {"https://app.example/path?q", PageKind::external},
      {"http://localhost:8080/", PageKind::external},
      {"HTTPS://APP.EXAMPLE/", PageKind::external},
      {"kavrin://localhost/index.html", PageKind::custom_scheme},
      {"ipc://localhost/x", PageKind::custom_scheme},
      {"index.html", PageKind::app},
      {"pages/settings.html", PageKind::app},
      {"/absolute/path.html", PageKind::app},
  };
  for (const auto& c : cases) {
    const auto settings = read_ok(std::string(R"({"url": ")") + c.url + "\"}");
    EXPECT_EQ(settings.url.kind, c.kind) << c.url;
    if (c.kind == PageKind::app) {
      EXPECT_EQ(settings.url.app_path, c.url);
    }
  }
  // An external address serializes back to the text it was read from.
  const auto external = read_ok(R"({"url": "https://app.example/a"})").url;
  EXPECT_EQ(external.url.serialize(), "https://app.example/a");
}

// Theme matching ignores letter case, and any word other than dark, the empty one included, falls
// back to light. Title bar style likewise ignores case and turns an unknown word such as "hidden"
// into visible.
TEST(WindowSettingsReader, ThemeAndTitleBarStyleIgnoreLetterCase) {
  const struct {
    const char* theme;
    Theme expected;
  } themes[] = {{"dark", Theme::dark},   {"DARK", Theme::dark}, {"Dark", Theme::dark},
                {"light", Theme::light}, {"red", Theme::light}, {"", Theme::light}};
  for (const auto& c : themes) {
    EXPECT_EQ(read_ok(std::string(R"({"theme": ")") + c.theme + "\"}").theme, c.expected)
        << c.theme;
  }
  const struct {
    const char* style;
    TitleBarStyle expected;
  } styles[] = {{"Overlay", TitleBarStyle::overlay},
                {"overlay", TitleBarStyle::overlay},
                {"TRANSPARENT", TitleBarStyle::transparent},
                {"visible", TitleBarStyle::visible},
                {"hidden", TitleBarStyle::visible}};
  for (const auto& c : styles) {
    EXPECT_EQ(read_ok(std::string(R"({"title-bar-style": ")") + c.style + "\"}").title_bar_style,
              c.expected)
        << c.style;
  }
}

// A color may be hex text, an array or an object. Hex text takes an optional # and 3, 6 or 8
// digits, and a 3-digit form doubles each digit, so "#0a0" reads as 00aa00, which is 0, 170, 0.
// Six digits leave alpha at 255, while eight supply it, so "10203040" ends in 0x40 = 64. An array
// of three also gives alpha 255, and the object form needs all four channels.
TEST(WindowSettingsReader, ColorForms) {
  const struct {
    const char* json;
    Color expected;
  } accepted[] = {
      {R"("#fff")", {255, 255, 255, 255}},
      {R"("#0a0")", {0, 170, 0, 255}},
      {R"("#102030")", {16, 32, 48, 255}},
      {R"("10203040")", {16, 32, 48, 64}},
      {R"("#AbCdEf")", {171, 205, 239, 255}},
      {"[1, 2, 3]", {1, 2, 3, 255}},
      {"[1, 2, 3, 0]", {1, 2, 3, 0}},
      {R"({"red": 1, "green": 2, "blue": 3, "alpha": 4})", {1, 2, 3, 4}},
  };
  // Each form is wrapped as the backgroundColor field, so it goes through the full record reader.
  for (const auto& c : accepted) {
    EXPECT_EQ(read_ok(std::string(R"({"backgroundColor": )") + c.json + "}").background_color,
              c.expected)
        << c.json;
  }
  // The digit count is judged before the digits themselves, so the empty text, a bare # and 4 or 7
  // digits all give the length message. "#ggg" passes the length check and then fails on its
  // digits.
  const std::string length_error =
      "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
      "#ffffffff";
  const struct {
    const char* json;
    std::string error;
  } refused[] = {
      {R"("#ffff")", length_error},
      {R"("")", length_error},
      {R"("#")", length_error},
      {R"("#fffffff")", length_error},
      {R"("#ggg")", "invalid digit in hex color"},
      {"[1, 2]", "invalid length 2, expected an array of 3 or 4 numbers"},
      {"[1, 2, 3, 4, 5]", "invalid length 5, expected an array of 3 or 4 numbers"},
      {"[1, 2, 256]", "invalid value: integer `256`, expected u8"},
      {"[1, 2, -1]", "invalid value: integer `-1`, expected u8"},
      {R"({"red": 1, "green": 2, "blue": 3})", "missing field `alpha`"},
      {R"({"red": 1, "red": 1, "green": 2, "blue": 3, "alpha": 4})", "duplicate field `red`"},
      {"true",
       "invalid type: boolean `true`, expected a hex color text, an array of 3 or 4 numbers "
       "or an object with red, green, blue and alpha"},
  };
  // Array channels must fit in an unsigned byte, 0 to 255, and the array must hold 3 or 4 numbers.
  // The object form refuses a repeated channel and a missing alpha.
  for (const auto& c : refused) {
    EXPECT_EQ(read_error(std::string(R"({"backgroundColor": )") + c.json + "}"), c.error) << c.json;
  }
}

// An enumerated word may be written as text or as an object with that word as its one key and null
// as its value. Words match exactly: "default" selects standard, a capitalised "Suspend" is
// refused, and a number is refused as being neither string nor map.
TEST(WindowSettingsReader, VariantWordsAsTextOrSingleKeyObject) {
  EXPECT_EQ(read_ok(R"({"scrollBarStyle": "fluentOverlay"})").scroll_bar_style,
            ScrollBarStyle::fluent_overlay);
  EXPECT_EQ(read_ok(R"({"scroll-bar-style": {"default": null}})").scroll_bar_style,
            ScrollBarStyle::standard);
  EXPECT_EQ(read_ok(R"({"backgroundThrottling": "suspend"})").background_throttling,
            BackgroundThrottling::suspend);
  EXPECT_EQ(read_ok(R"({"backgroundThrottling": {"throttle": null}})").background_throttling,
            BackgroundThrottling::throttle);
  EXPECT_EQ(read_error(R"({"scrollBarStyle": "fluent"})"),
            "unknown variant `fluent`, expected one of `default`, `fluentOverlay`");
  EXPECT_EQ(read_error(R"({"backgroundThrottling": {"Suspend": null}})"),
            "unknown variant `Suspend`, expected one of `disabled`, `suspend`, `throttle`");
  EXPECT_EQ(read_error(R"({"backgroundThrottling": 1})"),
            "invalid type: integer `1`, expected string or map");
}

// preventOverflow takes either a boolean or a margin object. The margin needs both width and
// height, and each must be a whole unsigned number, so 1.5 is refused.
TEST(WindowSettingsReader, PreventOverflowIsABooleanOrAMargin) {
  EXPECT_EQ(read_ok(R"({"preventOverflow": true})").prevent_overflow, PreventOverflow(true));
  EXPECT_EQ(read_ok(R"({"prevent-overflow": false})").prevent_overflow, PreventOverflow(false));
  EXPECT_EQ(read_ok(R"({"preventOverflow": {"width": 10, "height": 20}})").prevent_overflow,
            PreventOverflow(OverflowMargin{10, 20}));
  EXPECT_EQ(read_error(R"({"preventOverflow": {"width": 10}})"), "missing field `height`");
  EXPECT_EQ(read_error(R"({"preventOverflow": {"width": 1.5, "height": 2}})"),
            "invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(read_error(R"({"preventOverflow": "yes"})"),
            R"(invalid type: string "yes", expected a boolean or an object with width and height)");
}

// trafficLightPosition takes fractional coordinates, and dataStoreIdentifier must hold exactly 16
// byte values. The color inside windowEffects goes through the same color reader, so "#000" gives
// opaque black. The proxy address keeps its scheme.
TEST(WindowSettingsReader, PlatformOnlyFields) {
  const auto settings = read_ok(R"({
    "trafficLightPosition": {"x": 12, "y": 14.5},
    "dataStoreIdentifier": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255],
    "windowEffects": {"effects": ["mica"], "state": "active", "radius": 4, "color": "#000"},
    "proxyUrl": "socks5://127.0.0.1:1080"
  })");
  EXPECT_EQ(settings.traffic_light_position, (Position{12, 14.5}));
  ASSERT_TRUE(settings.data_store_identifier);
  EXPECT_EQ((*settings.data_store_identifier)[15], 255);
  ASSERT_TRUE(settings.window_effects);
  EXPECT_EQ(settings.window_effects->effects, std::vector<std::string>{"mica"});
  EXPECT_EQ(settings.window_effects->color, (Color{0, 0, 0, 255}));
  ASSERT_TRUE(settings.proxy_url);
  EXPECT_EQ(settings.proxy_url->scheme, "socks5");
  // Fewer than 16 identifier bytes are refused with the length found.
  EXPECT_EQ(read_error(R"({"dataStoreIdentifier": [1, 2, 3]})"),
            "invalid length 3, expected an array of length 16");
}

// Null on an optional field leaves it unset rather than refusing it, so this text reads the same
// as "{}".
TEST(WindowSettingsReader, OptionalFieldsTakeNullAsUnset) {
  const auto settings = read_ok(
      R"({"x": null, "theme": null, "proxyUrl": null, "backgroundColor": null, "preventOverflow": null})");
  EXPECT_EQ(settings, WindowSettings{});
}

// One valid JSON value per field, in field order (three a line); null for every
// optional one.
std::vector<std::string> row_values() {
  // The array form is positional, so index i fills the i-th field. ArrayIsReadInFieldOrder relies
  // on index 6 being x, 33 theme, 49 backgroundColor and 60 generalAutofillEnabled.
  return {R"("main")", "true",         R"("index.html")",
          "null",      "true",         "false",
          "null",      "null",         "800",
          "600",       "null",         "null",
          "null",      "null",         "null",
          "true",      "true",         "true",
          "true",      R"("t")",       "false",
          "true",      "true",         "false",
          "false",     "true",         "true",
          "false",     "false",        "false",
          "false",     "false",        "null",
          "null",      R"("visible")", "null",
          "false",     "false",        "null",
          "null",      "true",         "null",
          "false",     "null",         "null",
          "false",     "false",        "false",
          "null",      "null",         "null",
          "false",     "true",         "false",
          "null",      "null",         R"("default")",
          "null",      "null",         "null",
          "true"};
}

// Joins the first `count` entries into a JSON array; `count` must not exceed values.size().
std::string array_of(const std::vector<std::string>& values, std::size_t count) {
  std::string array = "[";
  for (std::size_t i = 0; i < count; ++i) array += (i ? ", " : "") + values[i];
  return array + "]";
}

// All 61 elements read back as the defaults except the title, which row_values sets to "t".
TEST(WindowSettingsReader, ArrayIsReadInFieldOrder) {
  ASSERT_EQ(row_values().size(), 61u);
  EXPECT_EQ(read_ok(array_of(row_values(), 61)), WindowSettings{.title = "t"});

  auto values = row_values();
  values[0] = R"("win")";
  values[1] = "false";
  values[2] = R"("https://example.com/")";
  values[6] = "10";
  values[33] = R"("dark")";
  values[49] = R"("#fff")";
  values[60] = "false";
  // Fifty elements reach as far as the color at index 49. The autofill change at index 60 is then
  // left out, which shows that trailing fields may be omitted.
  const auto settings = read_ok(array_of(values, 50));
  EXPECT_EQ(settings.label, "win");
  EXPECT_FALSE(settings.create);
  EXPECT_EQ(settings.url.kind, PageKind::external);
  EXPECT_EQ(settings.x, 10.0);
  EXPECT_EQ(settings.theme, Theme::dark);
  EXPECT_EQ(settings.background_color, (Color{255, 255, 255, 255}));
  EXPECT_TRUE(settings.general_autofill_enabled);  // a missing trailing element takes its default
  EXPECT_FALSE(read_ok(array_of(values, 61)).general_autofill_enabled);
}

// An array shorter than required is refused with the index of the first missing field that has no
// default. For example, 8 elements cover indexes 0 to 7, so index 10 is the first one still owed,
// and the message says "invalid length 10". Index 49 is the last such field, so 50 to 61 elements
// are accepted and 62 are too many.
TEST(WindowSettingsReader, ArrayLengthRules) {
  const auto values = row_values();
  const std::string expected = ", expected struct WindowSettings with 61 elements";
  // The first missing field without a default is named: rows 3, 6, 7, 10-14,
  // 32, 33, 43, 44, 48 and 49.
  const struct {
    std::size_t length;
    std::size_t named;
  } short_arrays[] = {{0, 3},  {3, 3},   {4, 6},   {6, 6},   {7, 7},
                      {8, 10}, {15, 32}, {34, 43}, {45, 48}, {49, 49}};
  for (const auto& c : short_arrays) {
    EXPECT_EQ(read_error(array_of(values, c.length)),
              "invalid length " + std::to_string(c.named) + expected)
        << c.length;
  }
  for (const std::size_t length : {50, 55, 61}) {
    EXPECT_TRUE(read_window_settings(array_of(values, length)).ok()) << length;
  }
  auto longer = values;
  longer.push_back("true");
  EXPECT_EQ(read_error(array_of(longer, 62)),
            "invalid length 62, expected fewer elements in array");
  // An element of the wrong type is met before the length is judged.
  EXPECT_EQ(read_error(R"(["main", 1])"), "invalid type: integer `1`, expected a boolean");
}

// Nesting is limited by json::max_depth. A value one level under the limit reads normally, so it
// fails only as a non-string label, while one at the limit or far beyond gives the nesting error.
// Cutting off the last `depth` characters leaves the text unfinished, yet the same error comes
// back because the depth is met before the end. The last loop checks that empty, unclosed,
// non-UTF-8 and trailing-comma texts each give some error.
TEST(WindowSettingsReader, BadTextGivesAnErrorNotACrash) {
  using testing::nested_json;
  using testing::Nesting;
  // The record is the first level, so a field's value has one less.
  for (const auto nesting : {Nesting::arrays, Nesting::objects}) {
    EXPECT_EQ(read_error(R"({"label": )" + nested_json(json::max_depth - 1, nesting) + "}"),
              nesting == Nesting::arrays ? "invalid type: sequence, expected a string"
                                         : "invalid type: map, expected a string");
    for (const std::size_t depth : {json::max_depth, std::size_t{20'000}}) {
      const auto value = nested_json(depth, nesting);
      const auto error = read_error(R"({"label": )" + value + "}");
      EXPECT_TRUE(error.starts_with("nesting deeper than 128 levels at line 1, column ")) << error;
      // Deep and truncated: the depth is met first.
      EXPECT_EQ(read_error(R"({"label": )" + value.substr(0, value.size() - depth)), error);
    }
  }

  for (const std::string text :
       {"", "{", R"({"label": "main")", "{\"title\": \"\xff\"}", R"({"width": 1,})"}) {
    EXPECT_FALSE(read_error(text).empty()) << text;
  }
}

}  // namespace
}  // namespace kavrin
