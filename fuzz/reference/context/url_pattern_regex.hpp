// Frozen copy of src/context/url_pattern_regex.hpp at c84fc29, made by fuzz/reference/freeze.sh.
// The regular expressions of URL-pattern components: the ECMAScript forms that
// the pattern syntax generates and that its regexp groups may hold, compiled
// to a state machine and matched by walking the set of live states over the
// text. The work is at most the text length times the program size, whatever
// the pattern, so a page's URL cannot make a quantified wildcard such as
// "((?:.*)*)" backtrack; nothing recurses on the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/result.hpp"

namespace kavrin::reference::url_pattern {

class Regex {
 public:
  // Fails on a syntax error, on what a state walk cannot decide
  // (back-references, look-around, property escapes) and on a program past
  // `max_program_size` instructions (repetition counts multiply it).
  static Result<Regex> compile(std::string_view source);

  // True when the whole text, read as UTF-8, matches.
  bool full_match(std::string_view text) const;

  std::size_t program_size() const { return program_.size(); }

  static constexpr std::size_t max_program_size = 20000;

  struct Range {
    char32_t first, last;
  };
  enum class Op : std::uint8_t {
    character,      // `value` is the code point
    any,            // any code point but a line terminator
    set,            // `value` indexes `sets_`
    jump,           // to `target`
    split,          // to the next instruction and to `target`
    assert_begin,   // start of the text
    assert_end,     // end of the text
    word_boundary,  // `value` 1: a boundary, 0: no boundary
    match,
  };
  struct Instruction {
    Op op;
    std::uint32_t value = 0;
    std::uint32_t target = 0;
  };
  struct Set {
    std::vector<Range> ranges;  // sorted, disjoint
    bool negated = false;
  };

 private:
  friend class RegexCompiler;
  std::vector<Instruction> program_;
  std::vector<Set> sets_;
};

}  // namespace kavrin::reference::url_pattern
