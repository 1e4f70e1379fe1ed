// What a second start tells the running instance: the names of the
// single-instance objects, the hand-over text it sends, and how the receiver
// reads a copy-data message back into a working directory and arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// The dwData that marks a hand-over; other copy-data messages are ignored.
inline constexpr std::uintptr_t kHandOverDwData = 1542;

struct SingleInstanceNames {
  std::string mutex;         // identifier + "-sim"
  std::string window_class;  // identifier + "-sic"
  std::string window_title;  // identifier + "-siw"
};

SingleInstanceNames single_instance_names(std::string_view identifier);

// The working directory, "|", the arguments (the program path first) joined by
// "|", then one NUL byte, which the message's size counts. Nothing is escaped:
// a "|" inside a part reaches the receiver as a separator. Arguments that are
// not UTF-8 are sent with U+FFFD in place of the bad bytes.
std::string hand_over_text(std::string_view working_directory,
                           const std::vector<std::string>& arguments);

struct HandOver {
  std::vector<std::string> arguments;
  std::string working_directory;

  friend bool operator==(const HandOver&, const HandOver&) = default;
};

// The hand-over in a received message: nothing unless `dw_data` is 1542; the
// text runs to the first NUL within `data` (all of it without one), decoded with
// U+FFFD for invalid UTF-8, and is cut at every "|": the working directory
// first, then the arguments.
std::optional<HandOver> read_hand_over(std::uintptr_t dw_data, std::span<const std::uint8_t> data);

}  // namespace kavrin
