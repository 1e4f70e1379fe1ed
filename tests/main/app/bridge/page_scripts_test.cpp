/*
 * Fills the page-script templates for each platform and checks what lands in them. The checks
 * cover the invoke key appearing exactly once, the OS name and path-separator literals, the order
 * of the parts in the bundle script and JSON-escaped labels. No script may keep a __TEMPLATE_ or
 * __RAW_ marker. assemble_page_scripts is checked for the order of its output list, and for
 * filling bridge names into template text while leaving label values as given.
 */
#include "main/app/bridge/page_scripts.hpp"

#include <gtest/gtest.h>

#include <array>

#include "main/app/bridge/invoke_key.hpp"

namespace kavrin {
namespace {

// Counts overlapping matches, because each search restarts one past the last match: "aa" in "aaa"
// counts 2.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A leftover marker means a template was not fully filled; the failure shows the first 200
// characters of the script.
void expect_no_placeholder(std::string_view script) {
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string_view::npos) << script.substr(0, 200);
  EXPECT_EQ(script.find("__RAW_"), std::string_view::npos) << script.substr(0, 200);
}

constexpr std::array platforms{Platform::windows, Platform::linux};

TEST(BridgeInitScript, HoldsTheKeyOnceAndNoPlaceholder) {
  const std::string key = make_invoke_key();
  for (Platform platform : platforms) {
    const std::string script = fill_bridge_init_script(platform, key);
    EXPECT_EQ(count(script, key), 1u);
    // The key is embedded as a JSON string parsed at run time, and because the count above is one,
    // this is its only place.
    EXPECT_EQ(count(script, "JSON.parse('\"" + key + "\"')"), 1u);
    EXPECT_EQ(count(script, "JSON.parse('\"plugin:__KAVRIN_CHANNEL__|fetch\"')"), 1u);
    EXPECT_NE(script.find("function processIpcMessage"), std::string::npos);
    expect_no_placeholder(script);
  }
  // Only the platform argument decides which OS literal is written.
  EXPECT_NE(fill_bridge_init_script(Platform::windows, key).find(R"(JSON.parse('"windows"'))"),
            std::string::npos);
  EXPECT_NE(fill_bridge_init_script(Platform::linux, key).find(R"(JSON.parse('"linux"'))"),
            std::string::npos);
}

TEST(PlatformFilling, EachScriptCarriesItsPlatformsLiterals) {
  struct Case {
    Platform platform;
    std::string os, sep, delimiter;
  } cases[] = {{Platform::windows, R"("windows")", R"(sep: "\\")", R"(delimiter: ";")"},
               {Platform::linux, R"("linux")", R"(sep: "/")", R"(delimiter: ":")"}};
  for (const auto& c : cases) {
    EXPECT_NE(fill_core_init_script(c.platform, "k").find("const osName = " + c.os),
              std::string::npos);
    EXPECT_NE(fill_ipc_post_script(c.platform).find(c.os), std::string::npos);
    EXPECT_NE(fill_drag_region_script(c.platform).find(c.os), std::string::npos);
    const std::string path = fill_path_plugin_script(c.platform);
    EXPECT_NE(path.find(c.sep), std::string::npos) << path;
    EXPECT_NE(path.find(c.delimiter), std::string::npos) << path;
  }
  // With the optional third argument true, the core script carries an "https" literal.
  EXPECT_NE(fill_core_init_script(Platform::windows, "k", true).find(R"("https")"),
            std::string::npos);
}

TEST(BundleInitScript, PlacesItsPartsInOrderAndFreezesOnlyWhenAsked) {
  const std::string script = fill_bundle_init_script(Platform::linux, "KEY0123456789abcdefg");
  expect_no_placeholder(script);
  // Each part must be found before positions are compared, or a comparison with npos could pass or
  // fail for the wrong reason.
  const auto pattern = script.find(R"({"pattern":"brownfield"})");
  const auto isolation = script.find("const isolationOrigin = \"\"");
  const auto core = script.find("const invokeKey = \"KEY0123456789abcdefg\"");
  const auto event = script.find("__KAVRIN_EMIT_EVENT__");
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(isolation, std::string::npos);
  ASSERT_NE(core, std::string::npos);
  ASSERT_NE(event, std::string::npos);
  EXPECT_LT(pattern, isolation);
  EXPECT_LT(isolation, core);
  EXPECT_LT(core, event);
  // Without the flag the prototype is not frozen; with it, the freeze comes before the pattern
  // part.
  EXPECT_EQ(script.find("Object.freeze(Object.prototype)"), std::string::npos);
  const std::string frozen = fill_bundle_init_script(Platform::linux, "k", true);
  EXPECT_LT(frozen.find("Object.freeze(Object.prototype)"), frozen.find("brownfield"));
}

TEST(MetadataScript, WritesLabelsAsJsonText) {
  // The double quote in the label must come out as \", so the label stays inside its string
  // literal.
  const std::string script = fill_metadata_script("main", "we\"ird");
  EXPECT_NE(script.find(R"(const windowLabel = "main")"), std::string::npos);
  EXPECT_NE(script.find(R"(const webviewLabel = "we\"ird")"), std::string::npos);
}

TEST(NotificationInitScript, DoesNotAskTheProgramAtLoad) {
  const std::string script = fill_notification_init_script();
  expect_no_placeholder(script);
  // The load-time check is the literal if (true), not a call into the program.
  EXPECT_NE(script.find("if (true)"), std::string::npos);
}

TEST(AssemblePageScripts, KeepsTheRegistrationOrder) {
  const std::string key = make_invoke_key();
  const std::string bridge = fill_bridge_init_script(Platform::linux, key);
  const std::array<std::string, 2> plugin_scripts{"one()", "two()"};
  const std::array<std::string_view, 2> context_scripts{"global()", "autostart()"};
  const std::array<std::string, 1> window_scripts{"own()"};
  PageScriptInputs inputs;
  inputs.platform = Platform::linux;
  inputs.invoke_key = key;
  inputs.bridge_init_script = bridge;
  inputs.window_label = "main";
  inputs.webview_label = "main";
  inputs.plugin_scripts = plugin_scripts;
  inputs.context_scripts = context_scripts;
  inputs.window_scripts = window_scripts;

  const std::vector<PageScript> scripts = assemble_page_scripts(inputs);
  // Five fixed scripts come first, then 2 plugin scripts, 2 context scripts and 1 window script,
  // in that order: 10 in all.
  ASSERT_EQ(scripts.size(), 10u);
  EXPECT_NE(scripts[0].text.find("window.webkit.messageHandlers.ipc"), std::string::npos);
  EXPECT_NE(scripts[1].text.find("isKavrin"), std::string::npos);
  EXPECT_EQ(scripts[2].text, bridge);
  EXPECT_NE(scripts[3].text.find(R"("main")"), std::string::npos);
  EXPECT_NE(scripts[4].text.find("brownfield"), std::string::npos);
  // Plugin scripts are wrapped in an immediately invoked function; context and window scripts go
  // in exactly as given.
  EXPECT_EQ(scripts[5].text, "(function () { one() })();");
  EXPECT_EQ(scripts[6].text, "(function () { two() })();");
  EXPECT_EQ(scripts[7].text, "global()");
  EXPECT_EQ(scripts[8].text, "autostart()");
  EXPECT_EQ(scripts[9].text, "own()");
  for (const PageScript& script : scripts) expect_no_placeholder(script.text);
  // The key stands in the bridge and the core only.
  EXPECT_EQ(count(scripts[2].text, key) + count(scripts[4].text, key), 2u);
}

TEST(AssemblePageScripts, FillsTheBridgeNamesIntoTemplatesButNotIntoValues) {
  // The context script holds __RAW_ names that must be replaced by the bridge names.
  const std::array<std::string_view, 1> context_scripts{
      "window.__RAW_internals_name__.invoke('__RAW_to_ipc_key__')"};
  PageScriptInputs inputs;
  inputs.platform = Platform::linux;
  inputs.invoke_key = "k";
  // A label equal to a marker shows that values are not filled: it comes through verbatim in the
  // metadata script.
  inputs.window_label = "__RAW_internals_name__";
  inputs.webview_label = "main";
  inputs.context_scripts = context_scripts;

  const std::vector<PageScript> scripts = assemble_page_scripts(inputs);
  // With no plugin or window scripts, only the five fixed scripts and the one context script
  // remain.
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_EQ(scripts[5].text, "window.__KAVRIN_INTERNALS__.invoke('__KAVRIN_TO_IPC_KEY__')");
  EXPECT_NE(scripts[3].text.find(R"(const windowLabel = "__RAW_internals_name__")"),
            std::string::npos);
  EXPECT_NE(scripts[3].text.find("window.__KAVRIN_INTERNALS__"), std::string::npos);
  // Script 3 is skipped because its label value keeps the marker; script 2 is the bridge init
  // script, which is not set here.
  for (std::size_t i : {0u, 1u, 4u}) expect_no_placeholder(scripts[i].text);
}

}  // namespace
}  // namespace kavrin
