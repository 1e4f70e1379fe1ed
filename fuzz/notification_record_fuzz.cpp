// The notification record reader: any JSON value reads or gives an error text,
// and the title of a record that reads reaches the toast document unchanged.
#include "fuzz_check.hpp"
#include "main/plugins/notification/notification_record.hpp"
#include "main/plugins/notification/toast.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "toast_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto options = kavrin::fuzz::argument_of(kavrin::fuzz::text_of(data, size));
  if (!options) return 0;

  auto record = kavrin::read_notification_record(*options);
  if (!record) {
    FUZZ_CHECK(!record.error().empty());
    return 0;
  }
  const auto toast = kavrin::toast_parameters(*record, std::string("Kavrin"), "app.kavrin.desktop",
                                              "/opt/kavrin", '/');
  FUZZ_CHECK(toast.title == record->title.value_or("Kavrin"));
  const std::string xml = kavrin::toast_xml(toast, 10);
  FUZZ_CHECK(kavrin::fuzz::toast_text_element(xml, "1") == toast.title);
  return 0;
}
