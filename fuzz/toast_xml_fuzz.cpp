// The toast document: a title and a body round-trip through it unchanged, in
// both templates, whatever their bytes.
//
// Input: title NUL body NUL sound.
#include "fuzz_check.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "toast_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [title, rest] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));
  const auto [body, sound] = kavrin::fuzz::split_at_nul(rest);

  kavrin::ToastParameters toast;
  toast.title = title;
  toast.body = body;
  if (!sound.empty()) toast.sound = std::string(sound);
  for (unsigned version : {6u, 10u}) {
    const std::string xml = kavrin::toast_xml(toast, version);
    FUZZ_CHECK(kavrin::fuzz::toast_text_element(xml, "1") == toast.title);
    FUZZ_CHECK(kavrin::fuzz::toast_text_element(xml, "3") == toast.body);
  }
  return 0;
}
