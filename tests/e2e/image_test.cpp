// The image family in the real web engine: the page turns PNG bytes and a
// file into images, reads their size and pixels, and closes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/image_decoder.hpp"
#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The test reads its PNG bytes from the 32x32 icon here and passes the page the path of the
// 128x128 icon, so the two sizes tell the byte and file routes apart.
const std::filesystem::path icons = std::filesystem::path(KAVRIN_SOURCE_DIR) / "icons";

// Reads the whole file as raw bytes; if the file cannot be opened, the stream yields nothing and
// the vector comes back empty.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `png` and `path` are filled in before the page is served.
constexpr const char* image_script = R"js(
  const image = (command, args) => K.invoke('plugin:image|' + command, args)
  const bytes = new Uint8Array(png)
  // A typed array inside the arguments travels as numbers, on its own as raw bytes.
  const fromArray = await image('from_bytes', { bytes })
  const fromRaw = await image('from_bytes', bytes.buffer)
  await report('sizes', [await image('size', { rid: fromArray }), await image('size', { rid: fromRaw })])
  const pixels = new Uint8Array(await image('rgba', { rid: fromRaw }))
  await report('pixels', Array.from(pixels))

  const made = await image('new', { rgba: new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]), width: 2, height: 1 })
  await report('made', Array.from(new Uint8Array(await image('rgba', { rid: made }))))
  const file = await image('from_path', { path })
  await report('file', await image('size', { rid: file }))
  await report('bad', await outcome(image('new', { rgba: [1, 2, 3], width: 1, height: 1 })))

  await K.invoke('plugin:resources|close', { rid: fromArray })
  await report('closed', { rid: fromArray, after: await outcome(image('size', { rid: fromArray })),
                           other: await image('size', { rid: fromRaw }) })
  await report('done', true)
)js";

TEST(ImageEndToEnd, ThePageMakesReadsAndClosesImages) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-image-data");

  const auto png = read_file(icons / "32x32.png");
  // The platform decoder's RGBA output is the reference that the page's "pixels" report must match
  // byte for byte.
  auto expected = platform::decode_image(platform::ImageFormat::png, png);
  ASSERT_TRUE(expected) << expected.error();
  // `png` goes in as a JSON array of numbers and `path` as a JSON string, so the dump handles any
  // quoting the path needs before the page script that uses them.
  const std::string script = "const png = " + json(png).dump() +
                             "\nconst path = " + json((icons / "128x128.png").string()).dump() +
                             "\n" + image_script;

  PageServer server([&](int) { return test_page(script); });
  ASSERT_GT(server.port(), 0);
  Reports& reports = server.reports();
  auto app = build_window_app({.service = server.url(), .identifier = "app.kavrin.e2e"});
  ASSERT_TRUE(app) << app.error();

  // The event loop has to own this thread, so a second thread waits up to 60 s for "done" and then
  // posts the exit request. Exit is posted even after a timeout, so the loop always returns and
  // the checks below report what arrived.
  std::thread driver([&] {
    reports.wait("done", 60s);
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  // Both argument shapes must decode to the same 32x32 image.
  EXPECT_EQ(reports.get("sizes"),
            json::parse(R"([{"width":32,"height":32},{"width":32,"height":32}])"));
  EXPECT_EQ(reports.get("pixels"), json(expected->rgba));
  // A 2x1 image needs 2 * 1 * 4 = 8 RGBA bytes, so the eight numbers given come back unchanged.
  EXPECT_EQ(reports.get("made"), json({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(reports.get("file"), json({{"width", 128}, {"height", 128}}));
  // A 1x1 image needs 1 * 1 * 4 = 4 bytes; the page sent 3, so creation is refused with this
  // message.
  EXPECT_EQ(reports.get("bad"), json({{"err", "expected 4 RGBA bytes for a 1x1 image, got 3"}}));
  json closed = reports.get("closed");
  ASSERT_TRUE(closed["rid"].is_number()) << closed;
  // After `fromArray` is closed, its id no longer resolves, while `fromRaw` still answers. Closing
  // one resource leaves the others in place.
  EXPECT_EQ(closed["after"],
            json({{"err", "resource id " + std::to_string(closed["rid"].get<ResourceId>()) +
                              " is not in the table"}}));
  EXPECT_EQ(closed["other"], json({{"width", 32}, {"height", 32}}));
}

}  // namespace
}  // namespace kavrin::testing
