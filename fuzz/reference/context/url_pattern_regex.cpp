// Frozen copy of src/context/url_pattern_regex.cpp at c84fc29, made by fuzz/reference/freeze.sh.
#include "reference/context/url_pattern_regex.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "reference/context/utf8.hpp"

namespace kavrin::reference::url_pattern {
namespace {

using Range = Regex::Range;
using Op = Regex::Op;

// Marks a repeat with no upper bound, from "*", "+" or "{n,}". No written count reaches it,
// because number() saturates at 1,000,000, so emit can treat it as "loop back" rather than "copy
// this many times".
constexpr std::uint32_t unbounded = std::numeric_limits<std::uint32_t>::max();
// Groups nest by recursion while parsing and emitting; far beyond any real pattern.
constexpr int max_depth = 200;
// Emitting a repetition copies its body; an empty body repeated by huge
// counts emits nothing yet would still loop, so the calls are counted too.
constexpr std::size_t max_emit_calls = 1'000'000;

// These are the characters that "." (Op::any) refuses: line feed, carriage return, and the two
// Unicode line and paragraph separators.
bool is_line_terminator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

// ASCII only. It decides both sides of "\b" and "\B" in full_match, and which characters a group
// name may hold.
bool is_word(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         c == U'_';
}

// Each table is listed in ascending, disjoint order. For example, "_" (0x5F) sits between "Z" and
// "a". That order lets complement() take them directly for "\D", "\W" and "\S" inside a class.
const std::vector<Range> digit_ranges{{U'0', U'9'}};
const std::vector<Range> word_ranges{{U'0', U'9'}, {U'A', U'Z'}, {U'_', U'_'}, {U'a', U'z'}};
const std::vector<Range> space_ranges{
    {0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};

// Sorts by start, then folds overlapping or touching ranges, so in_set's binary search sees
// sorted, disjoint ranges. For example, {a-c},{d-f},{x-x} becomes {a-f},{x-x}, because "d" is
// "c"+1.
std::vector<Range> normalised(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    if (!out.empty() && r.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Takes sorted, disjoint ranges and returns the gaps between them over 0..0x10FFFF. The digit
// range {0x30-0x39} gives {0-0x2F},{0x3A-0x10FFFF}. A class member such as "\D" needs its ranges
// inverted here, because the set's own negated flag belongs to the whole class.
std::vector<Range> complement(const std::vector<Range>& sorted) {
  std::vector<Range> out;
  char32_t next = 0;
  for (const Range& r : sorted) {
    if (r.first > next) out.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  // When the last range ends at 0x10FFFF, next is 0x110000 and no tail range is added.
  if (next <= 0x10FFFF) out.push_back({next, 0x10FFFF});
  return out;
}

// upper_bound finds the first range starting after c, so only the range before it can hold c. For
// word_ranges and "`" (0x60), that range is {_,_}, which ends at 0x5F, so c is outside. The result
// is then flipped when the set is negated.
bool in_set(const Regex::Set& set, char32_t c) {
  auto it = std::upper_bound(set.ranges.begin(), set.ranges.end(), c,
                             [](char32_t value, const Range& r) { return value < r.first; });
  const bool inside = it != set.ranges.begin() && c <= std::prev(it)->last;
  return inside != set.negated;
}

// Parse tree of the pattern. A concat (the default) holds a sequence, possibly empty. An
// alternation holds its alternatives. A repeat holds exactly one body.
struct Node {
  enum class Kind { concat, alternation, repeat, instruction } kind = Kind::concat;
  Regex::Instruction instruction{Op::match};  // for Kind::instruction
  std::uint32_t min = 0, max = 0;             // for Kind::repeat
  std::vector<Node> children;
};

// The target is left at 0. emit patches targets only for the jumps and splits it builds itself.
Node leaf(Op op, std::uint32_t value = 0) {
  Node n;
  n.kind = Node::Kind::instruction;
  n.instruction = {op, value, 0};
  return n;
}

}  // namespace

// Parses the source into a tree, then emits the tree as a Thompson program.
class RegexCompiler {
 public:
  explicit RegexCompiler(std::u32string source) : source_(std::move(source)) {}

  // disjunction(0) stops at a ")" it cannot close, so leftover input means a stray ")". The match
  // instruction goes last, so a thread can reach it only after passing every emitted instruction.
  Result<Regex> run() {
    auto tree = disjunction(0);
    if (tree && !at_end()) tree = error("unmatched \")\"");
    if (!tree) return fail(error_);
    if (!emit(*tree)) return fail(error_);
    // Jumps and splits after the last check may pass the limit by a few.
    if (regex_.program_.size() > Regex::max_program_size) {
      return fail("regular expression too large");
    }
    regex_.program_.push_back({Op::match});
    return std::move(regex_);
  }

 private:
  bool at_end() const { return at_ >= source_.size(); }
  // Past the end this reads as 0. No quantifier, bracket or hex digit equals 0, so a lookahead
  // near the end fails instead of reading out of bounds.
  char32_t peek(std::size_t ahead = 0) const {
    return at_ + ahead < source_.size() ? source_[at_ + ahead] : 0;
  }
  bool consume(char32_t c) {
    if (at_end() || source_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Keeps only the first message, since later failures come from unwinding it. It returns nullopt
  // so that any optional-returning parser can write "return error(...)".
  std::nullopt_t error(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::nullopt;
  }
  // "{" counts as a quantifier, so a bare "{" where an atom is expected is "nothing to repeat",
  // not a literal.
  static bool is_quantifier(char32_t c) { return c == U'*' || c == U'+' || c == U'?' || c == U'{'; }

  // The instruction's value is the index of the set just appended to sets_. Sets are never
  // removed, so the index stays valid.
  Node set_node(std::vector<Range> ranges, bool negated) {
    regex_.sets_.push_back({normalised(std::move(ranges)), negated});
    return leaf(Op::set, static_cast<std::uint32_t>(regex_.sets_.size() - 1));
  }

  // Each alternative is a concat read up to "|" or ")". "a|" therefore gets an empty second
  // alternative that emits nothing and matches the empty text. A lone alternative is unwrapped so
  // that no split is emitted for it.
  std::optional<Node> disjunction(int depth) {
    if (depth > max_depth) return error("groups nested too deeply");
    Node alternatives;
    alternatives.kind = Node::Kind::alternation;
    do {
      Node sequence;
      while (!at_end() && peek() != U'|' && peek() != U')') {
        auto term_node = term(depth);
        if (!term_node) return std::nullopt;
        sequence.children.push_back(std::move(*term_node));
      }
      alternatives.children.push_back(std::move(sequence));
    } while (consume(U'|'));
    if (alternatives.children.size() == 1) return std::move(alternatives.children.front());
    return alternatives;
  }

  // Assertions are returned before quantified() runs, which is why "^*" or "\b+" fails.
  // Look-around is caught here, before atom() could read "(?" as a group.
  std::optional<Node> term(int depth) {
    std::optional<Node> assertion;
    if (consume(U'^')) {
      assertion = leaf(Op::assert_begin);
    } else if (consume(U'$')) {
      assertion = leaf(Op::assert_end);
    } else if (peek() == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
      assertion = leaf(Op::word_boundary, peek(1) == U'b' ? 1 : 0);
      at_ += 2;
    } else if (peek() == U'(' && peek(1) == U'?' &&
               (peek(2) == U'=' || peek(2) == U'!' ||
                (peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!')))) {
      return error("look-around is not supported");
    }
    if (assertion) {
      if (is_quantifier(peek())) return error("nothing to repeat");
      return assertion;
    }
    auto atom_node = atom(depth);
    if (!atom_node) return std::nullopt;
    return quantified(std::move(*atom_node));
  }

  // Returns nullopt when no digit is present, so "{,3}" fails as incomplete. For example,
  // "{99999999}" reads as 1,000,000, which emit then refuses as too large.
  std::optional<std::uint32_t> number() {
    if (peek() < U'0' || peek() > U'9') return std::nullopt;
    std::uint32_t value = 0;
    while (peek() >= U'0' && peek() <= U'9') {
      // Saturates: the program size limit refuses such counts anyway.
      value = std::min<std::uint32_t>(value * 10 + (peek() - U'0'), 1'000'000);
      ++at_;
    }
    return value;
  }

  // "a{2,4}" gives min 2 and max 4. "a{2,}" gives min 2 and no upper bound. "a{2}" gives min and
  // max both 2.
  std::optional<Node> quantified(Node atom_node) {
    Node repeat;
    repeat.kind = Node::Kind::repeat;
    if (consume(U'*')) {
      repeat.min = 0, repeat.max = unbounded;
    } else if (consume(U'+')) {
      repeat.min = 1, repeat.max = unbounded;
    } else if (consume(U'?')) {
      repeat.min = 0, repeat.max = 1;
    } else if (consume(U'{')) {
      auto low = number();
      if (!low) return error("incomplete quantifier");
      repeat.min = repeat.max = *low;
      if (consume(U',')) {
        auto high = number();
        repeat.max = high ? *high : unbounded;
      }
      if (!consume(U'}')) return error("incomplete quantifier");
      if (repeat.max < repeat.min) return error("numbers out of order in quantifier");
    } else {
      return atom_node;
    }
    consume(U'?');  // lazy or greedy: the same for a whole-text match
    repeat.children.push_back(std::move(atom_node));
    return repeat;
  }

  // A group returns its inner tree with no marker node, since captures are not kept. The group's
  // depth is passed on so that deep nesting stops in disjunction.
  std::optional<Node> atom(int depth) {
    const char32_t c = peek();
    if (is_quantifier(c)) return error("nothing to repeat");
    if (c == U'}' || c == U']') return error("lone quantifier bracket");
    ++at_;
    if (c == U'.') return leaf(Op::any);
    if (c == U'[') return char_class();
    if (c == U'\\') return escape();
    if (c != U'(') return leaf(Op::character, c);
    if (consume(U'?')) {
      if (consume(U'<')) {
        // A named group is a plain group here: nothing reads captures.
        while (!at_end() && (is_word(peek()) || peek() == U'$')) ++at_;
        if (!consume(U'>')) return error("invalid group name");
      } else if (!consume(U':')) {
        return error("invalid group");
      }
    }
    auto inner = disjunction(depth + 1);
    if (!inner) return std::nullopt;
    if (!consume(U')')) return error("unterminated group");
    return inner;
  }

  // Reads exactly count hex digits. On a non-hex character it fails with at_ already past the
  // digits read. With "\x4G", escaped() then reports "invalid escape".
  std::optional<char32_t> hex_digits(std::size_t count) {
    char32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t h = peek();
      int digit = h >= U'0' && h <= U'9'   ? static_cast<int>(h - U'0')
                  : h >= U'a' && h <= U'f' ? static_cast<int>(h - U'a' + 10)
                  : h >= U'A' && h <= U'F' ? static_cast<int>(h - U'A' + 10)
                                           : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
      ++at_;
    }
    return value;
  }

  // "\u" forms: four hex digits (a surrogate pair joins), or "{...}".
  std::optional<char32_t> unicode_escape() {
    // The braced form needs at least one digit and stops as soon as the value passes 0x10FFFF.
    if (consume(U'{')) {
      char32_t value = 0;
      std::size_t digits = 0;
      while (!at_end() && peek() != U'}') {
        auto digit = hex_digits(1);
        if (!digit || (value = value * 16 + *digit) > 0x10FFFF) return std::nullopt;
        ++digits;
      }
      if (digits == 0 || !consume(U'}')) return std::nullopt;
      return value;
    }
    auto value = hex_digits(4);
    if (value && *value >= 0xD800 && *value <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
      const std::size_t back = at_;
      at_ += 2;
      auto low = hex_digits(4);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        return 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00);
      }
      at_ = back;
    }
    return value;
  }

  // After a backslash. Either a single character or a class escape (\d, \w,
  // \s and their negations), which comes back in `ranges` with `negated`.
  struct Escaped {
    // When ranges is set it points into the static tables, and character is unused.
    char32_t character = 0;
    const std::vector<Range>* ranges = nullptr;
    bool negated = false;
  };
  // in_class changes only "\b" (backspace inside a class) and "\-". Outside a class, term() has
  // already taken "\b" and "\B" as assertions.
  std::optional<Escaped> escaped(bool in_class) {
    if (at_end()) return error("\\ at end of pattern");
    const char32_t c = source_[at_++];
    switch (c) {
      case U'd':
        return Escaped{0, &digit_ranges, false};
      case U'D':
        return Escaped{0, &digit_ranges, true};
      case U'w':
        return Escaped{0, &word_ranges, false};
      case U'W':
        return Escaped{0, &word_ranges, true};
      case U's':
        return Escaped{0, &space_ranges, false};
      case U'S':
        return Escaped{0, &space_ranges, true};
      case U't':
        return Escaped{U'\t'};
      case U'n':
        return Escaped{U'\n'};
      case U'v':
        return Escaped{U'\v'};
      case U'f':
        return Escaped{U'\f'};
      case U'r':
        return Escaped{U'\r'};
      case U'b':
        if (in_class) return Escaped{U'\b'};
        break;
      case U'-':
        if (in_class) return Escaped{U'-'};
        break;
      case U'0':
        // "\0" is NUL only when no digit follows. "\01" falls to "invalid escape".
        if (peek() < U'0' || peek() > U'9') return Escaped{0};
        break;
      case U'c':
        if ((peek() >= U'a' && peek() <= U'z') || (peek() >= U'A' && peek() <= U'Z')) {
          // The letter modulo 32: "J" (0x4A) and "j" (0x6A) both give 10.
          return Escaped{source_[at_++] % 32};
        }
        break;
      case U'x':
        if (auto value = hex_digits(2)) return Escaped{*value};
        break;
      case U'u':
        if (auto value = unicode_escape()) return Escaped{*value};
        break;
      case U'k':
        return error("back-references are not supported");
      case U'p':
      case U'P':
        return error("property escapes are not supported");
      default:
        if (c >= U'1' && c <= U'9') return error("back-references are not supported");
        // Only syntax characters and "/" escape to themselves. Any other letter is an error.
        if (std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos) {
          return Escaped{c};
        }
        break;
    }
    return error("invalid escape");
  }

  std::optional<Node> escape() {
    auto e = escaped(false);
    if (!e) return std::nullopt;
    if (e->ranges) return set_node(*e->ranges, e->negated);
    return leaf(Op::character, e->character);
  }

  // "[]" yields an empty set that matches nothing, and "[^]" a negated empty set that matches any
  // character.
  std::optional<Node> char_class() {
    const bool negated = consume(U'^');
    std::vector<Range> ranges;
    // One member: a character, or the ranges of a class escape.
    auto member = [&]() -> std::optional<Escaped> {
      if (at_end()) return error("unterminated character class");
      if (consume(U'\\')) return escaped(true);
      return Escaped{source_[at_++]};
    };
    while (!consume(U']')) {
      auto first = member();
      if (!first) return std::nullopt;
      // A "-" right before "]", or at the very end, is not a range. It is read as a literal member
      // on the next pass.
      if (peek() == U'-' && peek(1) != U']' && at_ + 1 < source_.size()) {
        ++at_;
        auto last = member();
        if (!last) return std::nullopt;
        // A class escape cannot bound a range, so "[\d-z]" fails.
        if (first->ranges || last->ranges) return error("invalid character class");
        if (first->character > last->character) return error("range out of order in class");
        ranges.push_back({first->character, last->character});
      } else if (first->ranges) {
        const auto add = first->negated ? complement(*first->ranges) : *first->ranges;
        ranges.insert(ranges.end(), add.begin(), add.end());
      } else {
        ranges.push_back({first->character, first->character});
      }
    }
    return set_node(std::move(ranges), negated);
  }

  std::uint32_t push(Regex::Instruction instruction) {
    regex_.program_.push_back(instruction);
    return static_cast<std::uint32_t>(regex_.program_.size() - 1);
  }
  // The index the next pushed instruction will get, used to patch forward targets.
  std::uint32_t here() const { return static_cast<std::uint32_t>(regex_.program_.size()); }

  // Both limits are checked on every call, because repeats copy their body and an empty body emits
  // nothing yet still recurses.
  bool emit(const Node& node) {
    if (++emit_calls_ > max_emit_calls || regex_.program_.size() >= Regex::max_program_size) {
      error("regular expression too large");
      return false;
    }
    auto& program = regex_.program_;
    switch (node.kind) {
      case Node::Kind::instruction:
        push(node.instruction);
        return true;
      case Node::Kind::concat:
        for (const Node& child : node.children) {
          if (!emit(child)) return false;
        }
        return true;
      // The layout for A|B|C is: split→L1, A, jump→end, L1: split→L2, B, jump→end, L2: C, end.
      // Each split's target is patched once its alternative's jump is emitted.
      case Node::Kind::alternation: {
        std::vector<std::uint32_t> exits;
        for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
          const auto split = push({Op::split});
          if (!emit(node.children[i])) return false;
          exits.push_back(push({Op::jump}));
          program[split].target = here();
        }
        if (!emit(node.children.back())) return false;
        for (auto exit : exits) program[exit].target = here();
        return true;
      }
      // The body is emitted min times, followed by either a loop or (max − min) optional copies.
      // For example, "a{1,3}" gives a, split→end, a, split→end, a, end. Taking one skip therefore
      // skips every later copy.
      case Node::Kind::repeat: {
        const Node& body = node.children.front();
        for (std::uint32_t i = 0; i < node.min; ++i) {
          if (!emit(body)) return false;
        }
        if (node.max == unbounded) {
          // The split runs the body or exits; the jump returns to the split, so the body may
          // repeat any number of times.
          const auto loop = push({Op::split});
          if (!emit(body)) return false;
          push({Op::jump, 0, loop});
          program[loop].target = here();
          return true;
        }
        std::vector<std::uint32_t> skips;
        for (std::uint32_t i = node.min; i < node.max; ++i) {
          skips.push_back(push({Op::split}));
          if (!emit(body)) return false;
        }
        for (auto skip : skips) program[skip].target = here();
        return true;
      }
    }
    // Reached only for a kind the switch does not list.
    return false;
  }

  std::u32string source_;
  std::size_t at_ = 0;
  std::size_t emit_calls_ = 0;
  std::string error_;
  Regex regex_;
};

// The whole source is decoded to code points first, so the compiler indexes characters rather than
// bytes. Invalid UTF-8 fails before parsing starts.
Result<Regex> Regex::compile(std::string_view source) {
  std::u32string chars;
  for (std::size_t at = 0; at < source.size();) {
    auto c = next_utf8_char(source, at);
    if (!c) return fail("invalid UTF-8");
    chars += *c;
  }
  return RegexCompiler(std::move(chars)).run();
}

bool Regex::full_match(std::string_view text) const {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto c = next_utf8_char(text, at);
    if (!c) ++at;  // a stray byte reads as one replacement character
    chars += c.value_or(0xFFFD);
  }

  // Every instruction enters a list at most once per text position: `seen`
  // holds the position at which it last did.
  const std::size_t size = program_.size();
  // seen is shared by both lists. That works because current is filled at position at and next at
  // position at+1, so the stamps never clash.
  std::vector<std::size_t> seen(size, std::numeric_limits<std::size_t>::max());
  std::vector<std::uint32_t> current, next, stack;
  current.reserve(size), next.reserve(size);

  // Follows jumps, splits and assertions from `start` at position `at`, and
  // adds the instructions that read a character (or the match) to `list`.
  auto add = [&](std::vector<std::uint32_t>& list, std::uint32_t start, std::size_t at) {
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t pc = stack.back();
      stack.pop_back();
      if (seen[pc] == at) continue;
      seen[pc] = at;
      const Instruction& in = program_[pc];
      switch (in.op) {
        case Op::jump:
          stack.push_back(in.target);
          break;
        case Op::split:
          stack.push_back(in.target);
          stack.push_back(pc + 1);
          break;
        case Op::assert_begin:
          if (at == 0) stack.push_back(pc + 1);
          break;
        case Op::assert_end:
          if (at == chars.size()) stack.push_back(pc + 1);
          break;
        case Op::word_boundary: {
          const bool before = at > 0 && is_word(chars[at - 1]);
          const bool after = at < chars.size() && is_word(chars[at]);
          // The test passes when the boundary state equals what the instruction asks for: value 1
          // needs a word character on exactly one side, value 0 on neither or both sides.
          if ((before != after) == (in.value == 1)) stack.push_back(pc + 1);
          break;
        }
        default:
          list.push_back(pc);
      }
    }
  };

  // For empty text the loop never runs. The result is then whether the program reaches match
  // without reading any character, as "a*" does.
  add(current, 0, 0);
  for (std::size_t at = 0; at < chars.size(); ++at) {
    // With no live state left, no later character can revive one, so the walk stops early.
    if (current.empty()) return false;
    next.clear();
    const char32_t c = chars[at];
    for (const std::uint32_t pc : current) {
      const Instruction& in = program_[pc];
      const bool accepted = (in.op == Op::character && in.value == c) ||
                            (in.op == Op::any && !is_line_terminator(c)) ||
                            (in.op == Op::set && in_set(sets_[in.value], c));
      if (accepted) add(next, pc + 1, at + 1);
    }
    std::swap(current, next);
  }
  // The whole text has been read, so only a match state in the last list counts.
  return std::any_of(current.begin(), current.end(),
                     [&](std::uint32_t pc) { return program_[pc].op == Op::match; });
}

}  // namespace kavrin::reference::url_pattern
