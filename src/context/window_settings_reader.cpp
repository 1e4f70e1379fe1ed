/*
 * Turns a parsed JSON value into WindowSettings, either from an object keyed by field names or
 * from an array holding the fields' values by position. Text is first parsed into a document, and
 * its root goes to read_object or read_array. Both walk one table, rows, whose entry i pairs field
 * i's keys with a setter built from set or set_optional and a value-form reader. fields() is built
 * from that same table, so the field index read_members reports always picks the matching row. The
 * top-level object refuses unknown keys, while the nested colour, overflow, position and effects
 * objects ignore them; the first error ends the reading.
 */
#include "context/window_settings_reader.hpp"

#include <array>
#include <utility>

#include "base/ascii.hpp"

namespace kavrin {
namespace {

using json::Value;

// Moves the error out of a failed Result of one type so it can be returned as a Result of another.
// Callers first check that the result failed.
template <class T>
Error error_of(Result<T>&& result) {
  return std::move(result).take_error();
}

// --- value forms -------------------------------------------------------------

Result<PageAddress> read_page_address(const Value& value) {
  // Any text parse_url accepts becomes a URL page; other text, such as "settings/index.html", is
  // kept as an application path.
  auto text = json::read<std::string>(value);
  if (!text) return error_of(std::move(text));
  PageAddress address;
  if (auto url = parse_url(*text); url) {
    const bool web = url->scheme == "https" || url->scheme == "http";
    address.kind = web ? PageKind::external : PageKind::custom_scheme;
    // Drops the default "index.html", so a URL address does not also carry an application path.
    address.app_path.clear();
    address.url = std::move(url).value();
  } else {
    address.app_path = std::move(text).value();
  }
  return address;
}

Result<Theme> read_theme(const Value& value) {
  auto text = json::read<std::string>(value);
  if (!text) return error_of(std::move(text));
  // The word is compared without regard to case, and any word but dark, such as "Dark" giving dark
  // or "blue" giving light, yields light rather than an error.
  return ascii_lower(*text) == "dark" ? Theme::dark : Theme::light;
}

Result<TitleBarStyle> read_title_bar_style(const Value& value) {
  auto text = json::read<std::string>(value);
  if (!text) return error_of(std::move(text));
  // As with the theme, case is ignored, and every word but transparent and overlay falls back to
  // visible.
  const auto lower = ascii_lower(*text);
  if (lower == "transparent") return TitleBarStyle::transparent;
  if (lower == "overlay") return TitleBarStyle::overlay;
  return TitleBarStyle::visible;
}

Result<ScrollBarStyle> read_scroll_bar_style(const Value& value) {
  auto word = json::read_unit_variant(value, {"default", "fluentOverlay"});
  if (!word) return error_of(std::move(word));
  // read_unit_variant gives the index of the matched word in the list, so index 0 is "default" and
  // any other is "fluentOverlay".
  return *word == 0 ? ScrollBarStyle::standard : ScrollBarStyle::fluent_overlay;
}

Result<BackgroundThrottling> read_background_throttling(const Value& value) {
  auto word = json::read_unit_variant(value, {"disabled", "suspend", "throttle"});
  if (!word) return error_of(std::move(word));
  // Indexed by the word's position in the list above, so the two orders must stay the same.
  constexpr std::array policies{BackgroundThrottling::disabled, BackgroundThrottling::suspend,
                                BackgroundThrottling::throttle};
  return policies[*word];
}

// Builds the byte one hex digit at a time, most significant first: "1f" gives 1 * 16 + 15 = 31.
// Any character outside 0-9, a-f or A-F fails, upper and lower case alike.
Result<std::uint8_t> hex_byte(std::string_view digits) {
  std::uint8_t byte = 0;
  for (const char c : digits) {
    int nibble;
    if (c >= '0' && c <= '9')
      nibble = c - '0';
    else if (c >= 'a' && c <= 'f')
      nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      nibble = c - 'A' + 10;
    else
      return fail("invalid digit in hex color");
    // Callers always pass exactly two digits, so the value stays within 0-255 and the cast never
    // wraps.
    byte = static_cast<std::uint8_t>(byte * 16 + nibble);
  }
  return byte;
}

// "#fff", "#ffffff" or "#ffffffff"; the "#" may be left out.
Result<Color> read_hex_color(std::string_view text) {
  // Only one leading "#" is removed; the length check that follows counts the remaining digits.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) {
    return fail(
        "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
        "#ffffffff");
  }
  // Alpha starts at 255, so the 3- and 6-digit forms give an opaque colour and only the 8-digit
  // form sets alpha.
  std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
  // Three digits give three channels with each digit doubled; six or eight give three or four
  // pairs. Example: "#f80" reads "ff", "88", "00" as 255, 136, 0 with alpha 255.
  for (std::size_t i = 0; i < text.size() / (text.size() == 3 ? 1 : 2); ++i) {
    const auto digits =
        text.size() == 3 ? std::string(2, text[i]) : std::string(text.substr(2 * i, 2));
    auto byte = hex_byte(digits);
    if (!byte) return error_of(std::move(byte));
    channels[i] = *byte;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

Result<Color> read_color(const Value& value) {
  // Three forms are accepted: hex text, an array of channel numbers, or an object with named
  // channels. Each number must fit in an unsigned byte.
  if (value.is_string()) return read_hex_color(value.string());
  if (value.is_array()) {
    // In the array form alpha may be left out, giving 255; [10, 20, 30] is opaque.
    if (value.size() != 3 && value.size() != 4)
      return json::invalid_length(value.size(), "an array of 3 or 4 numbers");
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto channel = json::read<std::uint8_t>(value.element(i));
      if (!channel) return error_of(std::move(channel));
      channels[i] = *channel;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
  }
  if (value.is_object()) {
    // In the object form all four keys are needed, alpha included, unlike the array form; unknown
    // keys are skipped.
    static const json::FieldSet fields({{"red"}, {"green"}, {"blue"}, {"alpha"}});
    std::array<std::optional<std::uint8_t>, 4> channels;
    auto read = json::read_members(value, fields, json::UnknownFields::ignore,
                                   [&](std::size_t field, const Value& v) {
                                     auto channel = json::read<std::uint8_t>(v);
                                     if (!channel)
                                       return Result<void>(error_of(std::move(channel)));
                                     channels[field] = *channel;
                                     return Result<void>();
                                   });
    if (!read) return std::move(read).take_error();
    for (std::size_t i = 0; i < channels.size(); ++i) {
      // Reports the first absent key in the order red, green, blue, alpha.
      if (!channels[i]) return json::missing_field(fields.key(i));
    }
    return Color{*channels[0], *channels[1], *channels[2], *channels[3]};
  }
  return json::invalid_type(
      value,
      "a hex color text, an array of 3 or 4 numbers or an object with red, green, blue and alpha");
}

Result<PreventOverflow> read_prevent_overflow(const Value& value) {
  // A boolean is kept as the bool alternative; only an object gives a margin.
  if (value.kind() == json::Kind::boolean) return PreventOverflow(value.boolean());
  if (!value.is_object())
    return json::invalid_type(value, "a boolean or an object with width and height");
  // Both width and height must be given, each as an unsigned 32-bit number.
  static const json::FieldSet fields({{"width"}, {"height"}});
  std::array<std::optional<std::uint32_t>, 2> sides;
  auto read = json::read_members(value, fields, json::UnknownFields::ignore,
                                 [&](std::size_t field, const Value& v) {
                                   auto side = json::read<std::uint32_t>(v);
                                   if (!side) return Result<void>(error_of(std::move(side)));
                                   sides[field] = *side;
                                   return Result<void>();
                                 });
  if (!read) return std::move(read).take_error();
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (!sides[i]) return json::missing_field(fields.key(i));
  }
  return PreventOverflow(OverflowMargin{*sides[0], *sides[1]});
}

Result<Position> read_position(const Value& value) {
  // Both x and y are required; other keys in the object are ignored.
  if (!value.is_object()) return json::invalid_type(value, "struct Position");
  static const json::FieldSet fields({{"x"}, {"y"}});
  std::array<std::optional<double>, 2> coordinates;
  auto read = json::read_members(value, fields, json::UnknownFields::ignore,
                                 [&](std::size_t field, const Value& v) {
                                   auto coordinate = json::read<double>(v);
                                   if (!coordinate)
                                     return Result<void>(error_of(std::move(coordinate)));
                                   coordinates[field] = *coordinate;
                                   return Result<void>();
                                 });
  if (!read) return std::move(read).take_error();
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!coordinates[i]) return json::missing_field(fields.key(i));
  }
  return Position{*coordinates[0], *coordinates[1]};
}

// No key is required here: an absent key leaves the member empty.
Result<WindowEffects> read_window_effects(const Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "struct WindowEffects");
  static const json::FieldSet fields({{"effects"}, {"state"}, {"radius"}, {"color"}});
  WindowEffects effects;
  auto read = json::read_members(value, fields, json::UnknownFields::ignore,
                                 [&](std::size_t field, const Value& v) -> Result<void> {
                                   // Field 0 is the effects list, which takes no null; a null
                                   // there fails in the list reader.
                                   if (field == 0) {
                                     auto names = json::read<std::vector<std::string>>(v);
                                     if (!names) return error_of(std::move(names));
                                     effects.effects = std::move(names).value();
                                     return {};
                                   }
                                   // For state, radius and color, null leaves the member unset
                                   // rather than failing.
                                   if (v.is_null()) return {};
                                   if (field == 1) {
                                     auto state = json::read<std::string>(v);
                                     if (!state) return error_of(std::move(state));
                                     effects.state = std::move(state).value();
                                   } else if (field == 2) {
                                     auto radius = json::read<double>(v);
                                     if (!radius) return error_of(std::move(radius));
                                     effects.radius = *radius;
                                   } else {
                                     auto color = read_color(v);
                                     if (!color) return error_of(std::move(color));
                                     effects.color = *color;
                                   }
                                   return {};
                                 });
  if (!read) return std::move(read).take_error();
  return effects;
}

// The scheme is not checked here; any text parse_url accepts is kept, and a refusal carries the
// parser's own message.
Result<Url> read_proxy_url(const Value& value) {
  auto text = json::read<std::string>(value);
  if (!text) return error_of(std::move(text));
  auto url = parse_url(*text);
  if (!url) return json::invalid_value(value, "an absolute URL (" + url.error() + ")");
  return std::move(url).value();
}

// Any text is taken as a path without checking that it exists or is absolute.
Result<std::filesystem::path> read_path(const Value& value) {
  auto text = json::read<std::string>(value);
  if (!text) return error_of(std::move(text));
  return std::filesystem::path(std::move(text).value());
}

// Requires exactly 16 elements, each a number that fits in an unsigned byte.
Result<std::array<std::uint8_t, 16>> read_data_store_identifier(const Value& value) {
  if (!value.is_array()) return json::invalid_type(value, "an array of length 16");
  if (value.size() != 16) return json::invalid_length(value.size(), "an array of length 16");
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = json::read<std::uint8_t>(value.element(i));
    if (!byte) return error_of(std::move(byte));
    bytes[i] = *byte;
  }
  return bytes;
}

// --- the field table -----------------------------------------------------------

using FieldReader = Result<void> (*)(const Value&, WindowSettings&);

// Member is a pointer to a WindowSettings data member and Read a value-form reader. The value is
// stored only when the read succeeds, so a failed read leaves the member at its old value.
// Assigning to an optional member wraps the value.
template <auto Member, auto Read>
Result<void> set(const Value& value, WindowSettings& settings) {
  auto read = Read(value);
  if (!read) return error_of(std::move(read));
  settings.*Member = std::move(read).value();
  return {};
}

// An optional field: null leaves it unset.
template <auto Member, auto Read>
Result<void> set_optional(const Value& value, WindowSettings& settings) {
  // Null clears the member, so a later key or element can unset an option an earlier one set.
  if (value.is_null()) {
    (settings.*Member).reset();
    return {};
  }
  // Any value other than null goes through the plain setter.
  return set<Member, Read>(value, settings);
}

// One table entry: the keys a field answers to (camelCase first, then aliases), whether an array
// must reach it, and the setter that stores its value.
struct Row {
  json::FieldKey names;
  // An array must hold this field's element: it has no default.
  bool needed_in_array;
  FieldReader read;
};

using W = WindowSettings;
// Short names for the plain readers, passed as template arguments to set and set_optional.
constexpr auto boolean = json::read<bool>;
constexpr auto text = json::read<std::string>;
constexpr auto number = json::read<double>;

// In field order; an array's element i is the value of row i.
constexpr std::array<Row, 61> rows{{
    {{"label"}, false, set<&W::label, text>},
    {{"create"}, false, set<&W::create, boolean>},
    {{"url"}, false, set<&W::url, read_page_address>},
    {{"userAgent", "user-agent"}, true, set_optional<&W::user_agent, text>},
    {{"dragDropEnabled", "drag-drop-enabled"}, false, set<&W::drag_drop_enabled, boolean>},
    {{"center"}, false, set<&W::center, boolean>},
    {{"x"}, true, set_optional<&W::x, number>},
    {{"y"}, true, set_optional<&W::y, number>},
    {{"width"}, false, set<&W::width, number>},
    {{"height"}, false, set<&W::height, number>},
    {{"minWidth", "min-width"}, true, set_optional<&W::min_width, number>},
    {{"minHeight", "min-height"}, true, set_optional<&W::min_height, number>},
    {{"maxWidth", "max-width"}, true, set_optional<&W::max_width, number>},
    {{"maxHeight", "max-height"}, true, set_optional<&W::max_height, number>},
    {{"preventOverflow", "prevent-overflow"},
     true,
     set_optional<&W::prevent_overflow, read_prevent_overflow>},
    {{"resizable"}, false, set<&W::resizable, boolean>},
    {{"maximizable"}, false, set<&W::maximizable, boolean>},
    {{"minimizable"}, false, set<&W::minimizable, boolean>},
    {{"closable"}, false, set<&W::closable, boolean>},
    {{"title"}, false, set<&W::title, text>},
    {{"fullscreen"}, false, set<&W::fullscreen, boolean>},
    {{"focus"}, false, set<&W::focus, boolean>},
    {{"focusable"}, false, set<&W::focusable, boolean>},
    {{"transparent"}, false, set<&W::transparent, boolean>},
    {{"maximized"}, false, set<&W::maximized, boolean>},
    {{"visible"}, false, set<&W::visible, boolean>},
    {{"decorations"}, false, set<&W::decorations, boolean>},
    {{"alwaysOnBottom", "always-on-bottom"}, false, set<&W::always_on_bottom, boolean>},
    {{"alwaysOnTop", "always-on-top"}, false, set<&W::always_on_top, boolean>},
    {{"visibleOnAllWorkspaces", "visible-on-all-workspaces"},
     false,
     set<&W::visible_on_all_workspaces, boolean>},
    {{"contentProtected", "content-protected"}, false, set<&W::content_protected, boolean>},
    {{"skipTaskbar", "skip-taskbar"}, false, set<&W::skip_taskbar, boolean>},
    {{"windowClassname"}, true, set_optional<&W::window_classname, text>},
    {{"theme"}, true, set_optional<&W::theme, read_theme>},
    {{"titleBarStyle", "title-bar-style"}, false, set<&W::title_bar_style, read_title_bar_style>},
    {{"trafficLightPosition", "traffic-light-position"},
     false,
     set_optional<&W::traffic_light_position, read_position>},
    {{"hiddenTitle", "hidden-title"}, false, set<&W::hidden_title, boolean>},
    {{"acceptFirstMouse", "accept-first-mouse"}, false, set<&W::accept_first_mouse, boolean>},
    {{"tabbingIdentifier", "tabbing-identifier"},
     false,
     set_optional<&W::tabbing_identifier, text>},
    {{"additionalBrowserArgs", "additional-browser-args"},
     false,
     set_optional<&W::additional_browser_args, text>},
    {{"shadow"}, false, set<&W::shadow, boolean>},
    {{"windowEffects", "window-effects"},
     false,
     set_optional<&W::window_effects, read_window_effects>},
    {{"incognito"}, false, set<&W::incognito, boolean>},
    {{"parent"}, true, set_optional<&W::parent, text>},
    {{"proxyUrl", "proxy-url"}, true, set_optional<&W::proxy_url, read_proxy_url>},
    {{"zoomHotkeysEnabled", "zoom-hotkeys-enabled"}, false, set<&W::zoom_hotkeys_enabled, boolean>},
    {{"browserExtensionsEnabled", "browser-extensions-enabled"},
     false,
     set<&W::browser_extensions_enabled, boolean>},
    {{"useHttpsScheme", "use-https-scheme"}, false, set<&W::use_https_scheme, boolean>},
    {{"devtools"}, true, set_optional<&W::devtools, boolean>},
    {{"backgroundColor", "background-color"}, true, set_optional<&W::background_color, read_color>},
    {{"backgroundThrottling", "background-throttling"},
     false,
     set_optional<&W::background_throttling, read_background_throttling>},
    {{"javascriptDisabled", "javascript-disabled"}, false, set<&W::javascript_disabled, boolean>},
    {{"allowLinkPreview", "allow-link-preview"}, false, set<&W::allow_link_preview, boolean>},
    {{"disableInputAccessoryView", "disable-input-accessory-view", "disable_input_accessory_view"},
     false,
     set<&W::disable_input_accessory_view, boolean>},
    {{"dataDirectory", "data-directory"}, false, set_optional<&W::data_directory, read_path>},
    {{"dataStoreIdentifier", "data-store-identifier"},
     false,
     set_optional<&W::data_store_identifier, read_data_store_identifier>},
    {{"scrollBarStyle", "scroll-bar-style"},
     false,
     set<&W::scroll_bar_style, read_scroll_bar_style>},
    {{"activityName", "activity-name"}, false, set_optional<&W::activity_name, text>},
    {{"createdByActivityName", "created-by-activity-name"},
     false,
     set_optional<&W::created_by_activity_name, text>},
    {{"requestedBySceneIdentifier", "requested-by-scene-identifier"},
     false,
     set_optional<&W::requested_by_scene_identifier, text>},
    {{"generalAutofillEnabled", "general-autofill-enabled"},
     false,
     set<&W::general_autofill_enabled, boolean>},
}};

// Built once on first use. The keys are pushed in row order, so the index read_members reports for
// a key is that row's index.
const json::FieldSet& fields() {
  static const json::FieldSet set = [] {
    std::vector<json::FieldKey> keys;
    for (const auto& row : rows) keys.push_back(row.names);
    return json::FieldSet(std::move(keys));
  }();
  return set;
}

// Starts from the defaults and calls the row's setter for each key found in the object; keys not
// in the table are refused here, unlike in nested objects.
Result<WindowSettings> read_object(const Value& object) {
  WindowSettings settings;
  auto read = json::read_members(
      object, fields(), json::UnknownFields::refuse,
      [&](std::size_t field, const Value& value) { return rows[field].read(value, settings); });
  if (!read) return std::move(read).take_error();
  return settings;
}

// Element i goes to row i. Rows past the end of the array keep their defaults unless marked as
// needed. Example: 55 elements leave rows 55 to 60 at their defaults, while an array of 3 fails at
// row 3, userAgent.
Result<WindowSettings> read_array(const Value& array) {
  WindowSettings settings;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i < array.size()) {
      if (auto read = rows[i].read(array.element(i), settings); !read)
        return std::move(read).take_error();
    } else if (rows[i].needed_in_array) {
      // Reports the index of the first needed row that is missing, not the array's length.
      return json::invalid_length(i, "struct WindowSettings with 61 elements");
    }
  }
  // Checked only after the first 61 elements have been read, so a bad element among them is
  // reported before an overlong array.
  if (array.size() > rows.size())
    return json::invalid_length(array.size(), "fewer elements in array");
  return settings;
}

}  // namespace

// Text, numbers, booleans and null at the top level are refused as the wrong type.
Result<WindowSettings> read_window_settings(const json::Value& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return json::invalid_type(value, "struct WindowSettings");
}

Result<WindowSettings> read_window_settings(std::string_view json_text) {
  // A parse failure returns the parser's error; otherwise the root is read while the document is
  // still alive, and the settings hold their own strings.
  auto document = json::Document::parse(json_text);
  if (!document) return std::move(document).take_error();
  return read_window_settings(document->root());
}

}  // namespace kavrin
