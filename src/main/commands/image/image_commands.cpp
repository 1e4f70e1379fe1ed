#include "main/commands/image/image_commands.hpp"

#include <span>

#include "main/app/app.hpp"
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

}  // namespace

CommandHandler image_command_handler(App& app) {
  return [&app](std::string_view command, Invocation invocation) -> bool {
    if (command == "new") {
      new_image(invocation);
    } else if (command == "from_bytes") {
      // Decoding takes a while for a large picture: not on the event loop.
      app.workers().spawn([invocation = std::move(invocation)] { image_from_bytes(invocation); });
    } else if (command == "from_path") {
      app.workers().spawn([invocation = std::move(invocation)] { image_from_path(invocation); });
    } else if (command == "rgba") {
      auto image = find_image(invocation);
      if (!image) return invocation.reject(image.error()), true;
      invocation.resolve_bytes((*image)->image().rgba);
    } else if (command == "size") {
      auto image = find_image(invocation);
      if (!image) return invocation.reject(image.error()), true;
      const RgbaImage& pixels = (*image)->image();
      invocation.resolve(nlohmann::json{{"width", pixels.width}, {"height", pixels.height}});
    } else {
      return false;
    }
    return true;
  };
}

}  // namespace kavrin
