// The checks every image decoder runs on the encoded bytes: they read only the
// bytes given (AddressSanitizer watches the end of libFuzzer's exact-sized
// copy), bytes after a complete image or a declared size change no answer, and
// the chosen icon entry and its data lie wholly inside the bytes.
#include <vector>

#include "fuzz_check.hpp"
#include "platform/image_bytes.hpp"

namespace {

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.data() >= whole.data() && part.size() <= whole.size() &&
         part.data() - whole.data() <= static_cast<std::ptrdiff_t>(whole.size() - part.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin::platform;
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.insert(longer.end(), {0xff, 0xd9, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});

  if (png_reaches_end(bytes)) FUZZ_CHECK(png_reaches_end(longer));
  if (jpeg_reaches_end(bytes)) FUZZ_CHECK(jpeg_reaches_end(longer));
  if (auto declared = jpeg_size(bytes)) {
    auto again = jpeg_size(longer);
    FUZZ_CHECK(again == declared);
  }
  (void)png_size(bytes);

  auto entry = best_icon_entry(bytes);
  if (!entry) return 0;
  FUZZ_CHECK(inside(entry->header, bytes) && inside(entry->data, bytes));
  FUZZ_CHECK(entry->header.size() == 16 && !entry->data.empty());
  FUZZ_CHECK(entry->header.data() == data + 6 + 16 * entry->index);
  // More bytes after the icon do not change which entry it holds.
  auto again = best_icon_entry(longer);
  FUZZ_CHECK(again && again->index == entry->index && again->data.size() == entry->data.size());
  return 0;
}
