// The image family as the page meets it: over the bridge from the service's
// page, with JSON or raw-bytes bodies, answers from the workers included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "main/app_fixture.hpp"
#include "main/bridge_readers.hpp"
#include "main/commands/image/rgba_image.hpp"
#include "support/image_samples.hpp"
#include "test_paths.hpp"

namespace kavrin {
namespace {

using testing::body_text;
using testing::response_header;

using nlohmann::json;
using namespace kavrin::testing;

// ok is read from the Kavrin-Response header. bytes is true when the Content-Type is
// application/octet-stream. value parses the body with exceptions turned off, so a body that is
// not JSON gives a discarded value.
struct Answer {
  bool ok = false;
  bool bytes = false;  // the body is raw bytes rather than JSON
  Bytes body;
  json value() const { return json::parse(body.begin(), body.end(), nullptr, false); }
};

// Sends one call with a JSON body or a raw-bytes body and waits for its answer.
Answer send(App& app, const std::string& command, const std::variant<json, Bytes>& body) {
  platform::WebRequest request;
  request.method = "POST";
  request.url = "ipc://localhost/" + command;
  // A Bytes body goes out as application/octet-stream exactly as given. A JSON body is dumped to
  // text first.
  const bool raw = std::holds_alternative<Bytes>(body);
  request.headers = {{"Content-Type", raw ? "application/octet-stream" : "application/json"},
                     {"Kavrin-Invoke-Key", app.invoke_key()},
                     {"Origin", "https://app.kavrin.example"},
                     {"Kavrin-Callback", "1"},
                     {"Kavrin-Error", "2"}};
  if (raw) {
    request.body = std::get<Bytes>(body);
  } else {
    std::string text = std::get<json>(body).dump();
    request.body.assign(text.begin(), text.end());
  }
  // The answer may come from a worker thread after handle_scheme_request returns. The callback
  // holds the promise through a shared_ptr, so a callback that runs after send has given up on a
  // timeout still has a live promise to set.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  handle_scheme_request(
      app.bridge(), "main", std::move(request), [promise](platform::WebResponse r) {
        const std::string* status = response_header(r, "Kavrin-Response");
        const std::string* type = response_header(r, "Content-Type");
        promise->set_value({status && *status == "ok", type && *type == "application/octet-stream",
                            std::move(r.body)});
      });
  // If there is no answer within ten seconds, the call fails and send returns an empty Answer with
  // ok false.
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << command << " was not answered";
    return {};
  }
  return future.get();
}

// The file is read in binary mode so the bytes are passed on unchanged. A file that cannot be
// opened yields empty bytes.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// This is the icons folder of the source tree, which holds the image files decoded below.
const std::filesystem::path icons = std::filesystem::path(KAVRIN_SOURCE_DIR) / "icons";

// Each test gets a fresh AppFixture, so resources made by one test do not reach another.
struct ImageCommands : ::testing::Test {
  // The rid of a new image, or 0 after a failure.
  ResourceId make(const std::string& command, const std::variant<json, Bytes>& body) {
    Answer made = send(*f.app, command, body);
    EXPECT_TRUE(made.ok) << command << ": " << std::string(made.body.begin(), made.body.end());
    // A new image's rid comes back as a JSON number. 0 is returned as the failure marker, which
    // the tests check with ASSERT_NE.
    return made.ok ? made.value().get<ResourceId>() : 0;
  }
  json size(ResourceId rid) {
    return send(*f.app, "plugin:image|size", json{{"rid", rid}}).value();
  }
  Bytes rgba(ResourceId rid) {
    Answer pixels = send(*f.app, "plugin:image|rgba", json{{"rid", rid}});
    // Pixels must arrive as a raw-bytes body, not as a JSON array.
    EXPECT_TRUE(pixels.ok && pixels.bytes);
    return pixels.body;
  }

  AppFixture f;
};

// A 3x2 image takes 3 * 2 * 4 = 24 RGBA bytes, the same width * height * 4 rule whose mismatch the
// bad-input cases report.
TEST_F(ImageCommands, NewKeepsThePixelsInTheCallersTableUntilClosed) {
  ResourceId rid =
      make("plugin:image|new", json{{"rgba", sample_rgba}, {"width", 3}, {"height", 2}});
  ASSERT_NE(rid, 0u);
  EXPECT_EQ(size(rid), json({{"width", 3}, {"height", 2}}));
  EXPECT_EQ(rgba(rid), sample_rgba);
  // The image is kept in the calling web view's table, not in the application's.
  EXPECT_TRUE(f.webview->resources().get<ImageResource>(rid));
  EXPECT_FALSE(f.app->resources().get<ImageResource>(rid));

  // Closing it through the resources family removes it, so a later size call finds nothing under
  // that id.
  EXPECT_TRUE(send(*f.app, "plugin:resources|close", json{{"rid", rid}}).ok);
  Answer gone = send(*f.app, "plugin:image|size", json{{"rid", rid}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.value(), "resource id " + std::to_string(rid) + " is not in the table");
}

TEST_F(ImageCommands, FromBytesTakesAnArrayOfNumbersOrTheRawBody) {
  // The same PNG bytes are sent once as a JSON array of numbers and once as the raw body. Each
  // call makes a new resource, so the rids differ.
  ResourceId from_array = make("plugin:image|from_bytes", json{{"bytes", sample_png_rgba}});
  ResourceId from_raw = make("plugin:image|from_bytes", sample_png_rgba);
  ASSERT_NE(from_array, from_raw);
  for (ResourceId rid : {from_array, from_raw}) {
    EXPECT_EQ(size(rid), json({{"width", 3}, {"height", 2}}));
    EXPECT_EQ(rgba(rid), sample_rgba);
  }

  const struct {
    const char* name;
    Bytes bytes;
    json size;
  } formats[] = {
      {"jpeg", sample_jpeg, {{"width", 8}, {"height", 8}}},
      {"bitmap icon", sample_ico, {{"width", 4}, {"height", 4}}},
      {"png icon", read_file(icons / "icon.ico"), {{"width", 256}, {"height", 256}}},
  };
  for (const auto& format : formats) {
    ResourceId rid = make("plugin:image|from_bytes", format.bytes);
    EXPECT_EQ(size(rid), format.size) << format.name;
    // The pixel length must be width * height * 4. For example, the 256x256 icon gives 256 * 256 *
    // 4 = 262144 bytes.
    EXPECT_EQ(rgba(rid).size(), format.size["width"].get<std::size_t>() *
                                    format.size["height"].get<std::size_t>() * 4)
        << format.name;
  }
}

TEST_F(ImageCommands, FromPathDecodesTheFile) {
  ResourceId from_path =
      make("plugin:image|from_path", json{{"path", (icons / "32x32.png").string()}});
  // Reading the same file by path and sending its bytes must decode to the same pixels.
  ResourceId from_bytes = make("plugin:image|from_bytes", read_file(icons / "32x32.png"));
  EXPECT_EQ(size(from_path), json({{"width", 32}, {"height", 32}}));
  EXPECT_EQ(rgba(from_path), rgba(from_bytes));
}

TEST_F(ImageCommands, BadInputAnswersWithWhatIsWrong) {
  auto folder = std::filesystem::path(KAVRIN_BINARY_DIR) / "image-commands-test";
  std::filesystem::create_directories(folder);
  // This text file is readable, but its content matches no image format.
  std::ofstream(folder / "notes.txt") << "not an image";
  // A plain Resource in the caller's table lets size meet a rid that holds something other than an
  // image.
  ResourceId other = f.webview->resources().add(std::make_shared<Resource>());
  const std::string missing = (folder / "missing.png").string();
  // The first 60 bytes of a valid PNG are still recognised as PNG but fail to decode, so only the
  // start of that error is fixed.
  Bytes truncated(sample_png_rgba.begin(), sample_png_rgba.begin() + 60);

  const struct {
    std::string command;
    std::variant<json, Bytes> body;
    std::string error;  // the whole text, or its start when it ends in "..."
  } cases[] = {
      {"new", json{{"rgba", Bytes(15)}, {"width", 2}, {"height", 2}},
       "expected 16 RGBA bytes for a 2x2 image, got 15"},
      {"new", json{{"rgba", Bytes(17)}, {"width", 2}, {"height", 2}},
       "expected 16 RGBA bytes for a 2x2 image, got 17"},
      {"new", json{{"rgba", Bytes()}, {"width", 0}, {"height", 2}},
       "image size 0x2 is empty: width and height must be at least 1"},
      {"new", json{{"rgba", Bytes()}, {"width", 4294967295u}, {"height", 4294967295u}},
       "image size 4294967295x4294967295 is too large"},
      {"new", json{{"rgba", {1, 256}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {"new", json{{"rgba", Bytes(4)}, {"width", -1}, {"height", 1}},
       "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
      {"new", json{{"rgba", Bytes(4)}, {"width", 1}}, "command new missing required key height"},
      {"new", Bytes(4),
       "command new expected a value for key rgba but the IPC call used a bytes payload"},
      {"from_bytes", json{{"bytes", {1, 2, 3}}},
       "unsupported image format: expected PNG, JPEG or ICO bytes"},
      {"from_bytes", Bytes(), "unsupported image format: expected PNG, JPEG or ICO bytes"},
      {"from_bytes", truncated, "failed to decode the image: ..."},
      {"from_bytes", json::object(), "command from_bytes missing required key bytes"},
      {"from_path", json{{"path", missing}},
       "failed to read image file " + missing + ": No such file or directory (os error 2)"},
      {"from_path", json{{"path", folder.string()}},
       "failed to read image file " + folder.string() + ": not a regular file"},
      {"from_path", json{{"path", (folder / "notes.txt").string()}},
       "unsupported image format: expected PNG, JPEG or ICO bytes"},
      {"rgba", json{{"rid", 7}}, "resource id 7 is not in the table"},
      {"size", json{{"rid", other}},
       "resource id " + std::to_string(other) + " holds another kind of resource"},
      {"size", json{{"rid", "7"}},
       "invalid args `rid` for command `size`: invalid type: string \"7\", expected u32"},
  };
  // Every case must fail. Its text is compared whole, or by its start when the expected text ends
  // in "...".
  for (const auto& c : cases) {
    Answer answer = send(*f.app, "plugin:image|" + c.command, c.body);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.error;
    std::string text = answer.value().get<std::string>();
    // "failed to decode the image: ..." is 31 characters and its prefix is 28. The answer must
    // start with the prefix and be longer than 31 characters, so it carries at least four
    // characters of detail after the colon.
    if (c.error.ends_with("..."))
      EXPECT_TRUE(text.starts_with(c.error.substr(0, c.error.size() - 3)) &&
                  text.size() > c.error.size())
          << text;
    else
      EXPECT_EQ(text, c.error);
  }
  // Failed calls must leave no resource behind, so the table still holds only the resource added
  // at the start.
  EXPECT_EQ(f.webview->resources().size(), 1u);  // only `other`: no failed call kept anything
}

TEST_F(ImageCommands, FromPathGivesTheSystemsReasonForAnUnreadableFile) {
  // Root ignores the permission bits, so for root the read would succeed and the test could not
  // see the refusal.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  auto path = std::filesystem::path(KAVRIN_BINARY_DIR) / "image-commands-locked.png";
  std::filesystem::copy_file(icons / "32x32.png", path,
                             std::filesystem::copy_options::overwrite_existing);
  // With no permission bits set, the read fails with the system's "Permission denied". The file is
  // removed right after the call, before the checks run.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  Answer answer = send(*f.app, "plugin:image|from_path", json{{"path", path.string()}});
  std::filesystem::remove(path);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value(),
            "failed to read image file " + path.string() + ": Permission denied (os error 13)");
}

}  // namespace
}  // namespace kavrin
