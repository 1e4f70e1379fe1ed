// The "image" family: images the page makes from RGBA pixels, encoded bytes
// or a file, kept in the calling web view's resource table and released with
// resources|close.
#pragma once

#include <string_view>
#include <vector>

#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// new {rgba, width, height}, from_bytes {bytes} (or the bytes as the whole
// body), from_path {path}: each answers the new image's rid. rgba {rid}
// answers the pixels as raw bytes, size {rid} answers {width, height}.
// Decoding and file reading run on the application's workers.
CommandHandler image_command_handler(App& app);
std::vector<std::string_view> image_command_words();

}  // namespace kavrin
