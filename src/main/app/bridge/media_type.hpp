// Media types of the scheme transport's "Content-Type".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// The bare type ("type/subtype", lower case) of a media type such as
// "application/json; charset=utf-8", or nothing when `text` is not a media
// type. Parameters are checked for form and then set aside: a value with
// parameters counts as its bare type, since the bridge reads every JSON body
// as UTF-8 and every other body as bytes whatever a charset says.
std::optional<std::string> media_type_essence(std::string_view text);

}  // namespace kavrin
