// The package download: one GET to the record's address, progress events as
// the body arrives, and the signature check over the whole package before any
// of it is handed out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/plugins/updater/minisign.hpp"
#include "main/plugins/updater/update_record.hpp"

namespace kavrin::updater {

// Receives each `DownloadEvent` as compact JSON text, in order:
// {"event":"Started","data":{"contentLength":N|null}} with the first piece,
// {"event":"Progress","data":{"chunkLength":N}} for every piece, and
// {"event":"Finished"} once the body has ended.
using DownloadEventSink = std::function<void(std::string json_text)>;

// The standard reason phrase of an HTTP status, if it has one.
std::optional<std::string_view> reason_phrase(long status);

// A Content-Length value: visible ASCII (or TAB) that reads as an unsigned
// 64-bit decimal, with an optional leading '+'.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Downloads and verifies the package of `update` (the caller's copy, with
// this call's headers and time limit already applied). The bytes stream into
// the verifier, which holds the only copy and releases it once verified.
Result<Bytes> download_package(const Update& update, const DownloadEventSink& send);

}  // namespace kavrin::updater
