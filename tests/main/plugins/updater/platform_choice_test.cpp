/*
 * Tests choose_platform_entry, which picks a manifest's download address and signature for a
 * build. The choice depends on the build's target, whether that target was given, its arch and its
 * bundle type. Also tests bundle_type_name, which keeps the five lowercase names shown and turns
 * others, such as "NSIS" or "", into "unknown".
 */
#include "main/plugins/updater/platform_choice.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

// Wraps platforms_json in a manifest whose top-level url and signature "top" show through when
// platforms is not used.
UpdateManifest manifest_with(std::string_view platforms_json) {
  const std::string body =
      R"({"version": "1.6.0", "url": "https://dl.example/top", "signature": "top", "platforms": )" +
      std::string(platforms_json) + "}";
  auto m = read_manifest(body);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error());
  return std::move(*m);
}

std::string chosen_signature(const UpdateManifest& m, const PlatformValues& p) {
  auto chosen = choose_platform_entry(m, p);
  return chosen.ok() ? chosen->signature : "error: " + chosen.error();
}

// The build's target-arch-bundle key is tried first, then target-arch, and an entry for another
// bundle is ignored. With bundle type "unknown" only the target-arch key is tried. The error lists
// every key it tried.
TEST(PlatformChoice, TriesTheBundleKeyThenTheArchKey) {
  const PlatformValues build;
  EXPECT_EQ(chosen_signature(manifest_with(R"({"windows-x86_64": ["https://a/", "arch"],
      "windows-x86_64-nsis": ["https://a/", "nsis"]})"),
                             build),
            "nsis");
  EXPECT_EQ(chosen_signature(manifest_with(R"({"windows-x86_64": ["https://a/", "arch"],
      "windows-x86_64-msi": ["https://a/", "msi"]})"),
                             build),
            "arch");
  EXPECT_EQ(chosen_signature(manifest_with(R"({"windows-x86_64-nsis": ["https://a/", "nsis"]})"),
                             {"windows", false, "x86_64", "unknown"}),
            "error: None of the fallback platforms `[\"windows-x86_64\"]` were found in the "
            "response `platforms` object");
  EXPECT_EQ(chosen_signature(manifest_with(R"({"linux-x86_64": ["https://a/", "l"]})"), build),
            "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` "
            "were found in the response `platforms` object");
  // Without "platforms", the top-level address and signature.
  EXPECT_EQ(chosen_signature(manifest_with("null"), build), "top");
}

TEST(PlatformChoice, AGivenTargetIsLookedUpAlone) {
  // A given target (second field true) is looked up as that exact key, with no arch suffix and no
  // case folding.
  const PlatformValues custom{"custom", true, "x86_64", "nsis"};
  EXPECT_EQ(chosen_signature(manifest_with(R"({"custom": ["https://a/", "c"]})"), custom), "c");
  EXPECT_EQ(chosen_signature(manifest_with(R"({"custom-x86_64": ["https://a/", "c"],
      "Custom": ["https://a/", "C"]})"),
                             custom),
            "error: the platform `custom` was not found in the response `platforms` object");
}

TEST(PlatformChoice, BundleTypeNames) {
  for (const char* name : {"deb", "rpm", "appimage", "msi", "nsis"})
    EXPECT_EQ(bundle_type_name(name), name);
  EXPECT_EQ(bundle_type_name("NSIS"), "unknown");
  EXPECT_EQ(bundle_type_name(""), "unknown");
}

}  // namespace
}  // namespace kavrin::updater
