/*
 * Tests fill_endpoint_placeholders, which puts a build's current version, target, arch and bundle
 * type into an updater address. It handles both the {{name}} form and its uppercase
 * percent-encoded %7B%7Bname%7D%7D form.
 */
#include "main/plugins/updater/endpoint_address.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

TEST(EndpointAddress, ReplacesBothFormsInOrder) {
  // The fields are, in order, current version, target, arch and bundle type. Every occurrence is
  // replaced, and the lowercase %7b escapes of the last row are left alone.
  const EndpointValues build{"1.5.0", "windows", "x86_64", "nsis"};
  const std::pair<const char*, const char*> rows[] = {
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}",
       "https://u.example/windows/x86_64/1.5.0"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D",
       "https://u.example/windows/x86_64/nsis"},
      {"https://u.example/{{target}}-{{target}}?v={{current_version}}&b={{bundle_type}}",
       "https://u.example/windows-windows?v=1.5.0&b=nsis"},
      {"https://u.example/latest.json", "https://u.example/latest.json"},
      {"https://u.example/%7b%7btarget%7d%7d", "https://u.example/%7b%7btarget%7d%7d"},
  };
  for (const auto& [endpoint, expected] : rows)
    EXPECT_EQ(fill_endpoint_placeholders(endpoint, build), expected) << endpoint;

  // "+" of build metadata is encoded; the rest of the version stays.
  EXPECT_EQ(fill_endpoint_placeholders("https://u/{{current_version}}",
                                       {"1.5.0-rc.1+b.2", "windows", "x86_64", "nsis"}),
            "https://u/1.5.0-rc.1%2Bb.2");
  // A value holding a later placeholder is replaced again; an earlier one is not.
  EXPECT_EQ(fill_endpoint_placeholders("https://u/{{target}}/{{arch}}",
                                       {"1.5.0", "{{arch}}{{current_version}}", "x86_64", "nsis"}),
            "https://u/x86_64{{current_version}}/x86_64");
  // Traced: the encoded target becomes "{{arch}}", and the later arch pass turns that into x86_64.
  // So the passes run current version, then target, then arch.
  EXPECT_EQ(fill_endpoint_placeholders("https://u/%7B%7Btarget%7D%7D",
                                       {"1.5.0", "{{arch}}", "x86_64", "nsis"}),
            "https://u/x86_64");
}

}  // namespace
}  // namespace kavrin::updater
