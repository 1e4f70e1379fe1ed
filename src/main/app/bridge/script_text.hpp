// Text helpers for putting values into page scripts. Values reach a script
// only through these, never by pasting raw text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrin {

// The JSON string of `text`: double quotes around it, the double quote, the
// backslash and control characters escaped, everything else ("/" and
// non-ASCII included) unchanged. Invalid UTF-8 becomes U+FFFD.
std::string to_json_text(std::string_view text);

// "JSON.parse('" + the JSON text with a backslash before every backslash and
// apostrophe + "')": a script expression whose value is the JSON value.
std::string json_to_script_value(std::string_view json_text);

// The bytes as a JSON array of numbers, "[1,2,3]": how a page script gets
// raw bytes where no channel carries them.
std::string bytes_as_json_array(std::span<const std::uint8_t> bytes);

// Every non-overlapping occurrence of `placeholder`, scanning from the start,
// replaced by `replacement`; the inserted text is not scanned again.
std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view replacement);

}  // namespace kavrin
