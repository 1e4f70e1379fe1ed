// The glob compiler and matcher of window labels: any text compiles or gives a
// positioned error, and matching any label is safe (and bounded, which the
// run's time limit watches). A pattern of literals only matches its own text.
#include "base/window_pattern.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [text, label] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));

  auto pattern = kavrin::compile_window_pattern(text);
  if (!pattern) {
    const std::string& error = pattern.error();
    FUZZ_CHECK(error == "invalid UTF-8" || error.find(" at position ") != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(pattern->text == text);
  (void)kavrin::label_matches(*pattern, label);
  (void)kavrin::label_matches(*pattern, text);
  if (pattern->literal_only) FUZZ_CHECK(kavrin::label_matches(*pattern, text));
  return 0;
}
