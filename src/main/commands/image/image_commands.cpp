#include "main/commands/image/image_commands.hpp"

#include <span>

#include "main/app/app.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/commands/image/image_file.hpp"
#include "main/commands/image/rgba_image.hpp"

namespace kavrin {
namespace {

// Keeps the image for the calling page and answers its rid. A page that has
// gone gets no image and hears nothing.
void store(const Invocation& invocation, Result<RgbaImage> image) {
  if (!image) return invocation.reject(image.error());
  auto webview = invocation.webview();
  if (!webview) return;
  ResourceId rid =
      webview->resources().add(std::make_shared<ImageResource>(std::move(image).value()));
  invocation.resolve(nlohmann::json(rid));
}

Result<std::shared_ptr<ImageResource>> find_image(const Invocation& invocation) {
  auto rid = invocation.arg<ResourceId>("rid");
  if (!rid) return std::move(rid).take_error();
  auto webview = invocation.webview();
  if (!webview) return fail("resource id " + std::to_string(*rid) + " is not in the table");
  return webview->resources().get<ImageResource>(*rid);
}

void new_image(const Invocation& invocation) {
  auto rgba = invocation.arg<Bytes>("rgba");
  if (!rgba) return invocation.reject(rgba.error());
  auto width = invocation.arg<std::uint32_t>("width");
  if (!width) return invocation.reject(width.error());
  auto height = invocation.arg<std::uint32_t>("height");
  if (!height) return invocation.reject(height.error());
  store(invocation, make_rgba_image(std::move(rgba).value(), *width, *height));
}

// The encoded bytes come as the whole raw body (an ArrayBuffer or typed array
// from the page) or as the "bytes" member, an array of numbers.
void image_from_bytes(const Invocation& invocation) {
  if (const auto* raw = std::get_if<Bytes>(&invocation.call().body))
    return store(invocation, decode_rgba_image(*raw));
  auto bytes = invocation.arg<Bytes>("bytes");
  if (!bytes) return invocation.reject(bytes.error());
  store(invocation, decode_rgba_image(*bytes));
}

void image_from_path(const Invocation& invocation) {
  auto path = invocation.arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  auto bytes = read_image_file(*path);
  if (!bytes) return invocation.reject(bytes.error());
  store(invocation, decode_rgba_image(*bytes));
}

void image_rgba(const Invocation& invocation) {
  auto image = find_image(invocation);
  if (!image) return invocation.reject(image.error());
  invocation.resolve_bytes((*image)->image().rgba);
}

void image_size(const Invocation& invocation) {
  auto image = find_image(invocation);
  if (!image) return invocation.reject(image.error());
  const RgbaImage& pixels = (*image)->image();
  invocation.resolve(nlohmann::json{{"width", pixels.width}, {"height", pixels.height}});
}

// The commands need nothing of the application but its workers.
struct NoContext {};

template <void (*command)(const Invocation& invocation)>
void run_image_command(const NoContext&, const Invocation& invocation) {
  command(invocation);
}

// Decoding takes a while for a large picture: not on the event loop.
constexpr Command<NoContext> image_commands[] = {
    {"new", run_image_command<new_image>},
    {"from_bytes", run_image_command<image_from_bytes>, CommandThread::worker},
    {"from_path", run_image_command<image_from_path>, CommandThread::worker},
    {"rgba", run_image_command<image_rgba>},
    {"size", run_image_command<image_size>},
};

}  // namespace

CommandHandler image_command_handler(App& app) {
  return table_command_handler<NoContext>(
      image_commands, NoContext{},
      [&app](std::function<void()> task) { app.workers().spawn(std::move(task)); });
}

std::vector<std::string_view> image_command_words() {
  return command_words<NoContext>(image_commands);
}

}  // namespace kavrin
