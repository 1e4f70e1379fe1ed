// The accelerator parser: any text parses or gives an error text, letter case
// never matters, and a parsed accelerator written out in its canonical form
// ("Ctrl+Shift+Alt+Super+Key") parses back to the same value.
#include <algorithm>
#include <cctype>
#include <string>

#include "fuzz_check.hpp"
#include "main/commands/menu/accelerator.hpp"

namespace {

std::string canonical_text(const kavrin::platform::MenuAccelerator& accelerator) {
  std::string text;
  if (accelerator.control) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Super+";
  return text + accelerator.key;
}

std::string with_case(std::string_view text, int (*change)(int)) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [&](unsigned char c) {
    return c < 0x80 ? static_cast<char>(change(c)) : static_cast<char>(c);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kavrin::fuzz::text_of(data, size);
  auto accelerator = kavrin::parse_accelerator(text);
  for (int (*change)(int) : {::tolower, ::toupper}) {
    auto again = kavrin::parse_accelerator(with_case(text, change));
    FUZZ_CHECK(again.ok() == accelerator.ok());
    if (again) FUZZ_CHECK(*again == *accelerator);
  }
  if (!accelerator) {
    FUZZ_CHECK(accelerator.error().starts_with("invalid accelerator `"));
    return 0;
  }
  FUZZ_CHECK(!accelerator->key.empty());
  auto again = kavrin::parse_accelerator(canonical_text(*accelerator));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *accelerator);
  return 0;
}
