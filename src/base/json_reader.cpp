#include "base/json_reader.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace kavrin::json {
namespace {

static_assert(sizeof(detail::Node) == 16);

// Where the first array or object past `max_depth` opens in `text`, as the
// parser's own messages say it ("line 2, column 5"). Only the parser's
// refusal calls it, so the text up to that point is known to be valid JSON.
std::string where_too_deep(std::string_view text) {
  std::size_t depth = 0, line = 1, line_start = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth)
        return "line " + std::to_string(line) + ", column " + std::to_string(i + 1 - line_start);
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(text.size() - line_start);
}

// Builds the flat tree from the parser's events. Open containers live on an
// explicit stack, so nesting costs heap, never call depth.
class TreeBuilder {
 public:
  // `text`, when given, is the text being parsed, to say where it is too deep.
  TreeBuilder(detail::Tree& tree, const DuplicateKeyPolicy& refuse_duplicates,
              std::optional<std::string_view> text = std::nullopt)
      : tree_(tree), refuse_duplicates_(refuse_duplicates), text_(text) {}

  bool null() { return add(detail::Node{}); }
  bool boolean(bool value) {
    detail::Node node{.kind = Kind::boolean};
    node.boolean = value;
    return add(node);
  }
  bool number_integer(std::int64_t value) {
    detail::Node node{.kind = Kind::integer};
    node.integer = value;
    return add(node);
  }
  bool number_unsigned(std::uint64_t value) {
    detail::Node node{.kind = Kind::unsigned_integer};
    node.unsigned_integer = value;
    return add(node);
  }
  bool number_float(double value, const std::string&) {
    detail::Node node{.kind = Kind::floating};
    node.floating = value;
    return add(node);
  }
  bool string(std::string& value) {
    const auto slot = static_cast<std::uint32_t>(tree_.strings.size());
    if (!add(detail::Node{.kind = Kind::string, .slot = slot})) return false;
    tree_.strings.push_back(std::move(value));
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return fail_with("binary values are not JSON"); }
  bool key(std::string& value) {
    // Refused at once, as the key is met, so a later syntax fault does not
    // hide it.
    if (auto& seen = open_.back().seen; seen && !seen->insert(value).second)
      return fail_with("duplicate field `" + value + "`");
    key_ = std::move(value);
    return true;
  }
  bool start_object(std::size_t) {
    const bool check =
        refuse_duplicates_ && refuse_duplicates_(open_.size(), parent_key(), parent_index());
    if (!open(Kind::object)) return false;
    if (check) open_.back().seen.emplace();
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view text = error.what();
    if (const auto end = text.find("] ");
        !text.empty() && text.front() == '[' && end != text.npos) {
      text.remove_prefix(end + 2);
    }
    return fail_with(std::string(text));
  }

  const std::string& error() const { return error_; }

 private:
  struct Open {
    Kind kind = Kind::null;
    std::uint32_t node = 0;
    std::optional<std::set<std::string>> seen;  // the keys so far, where repeats are refused
  };

  std::string_view parent_key() const {
    return !open_.empty() && open_.back().kind == Kind::object ? std::string_view(key_)
                                                               : std::string_view();
  }
  std::size_t parent_index() const {
    if (open_.empty() || open_.back().kind != Kind::array) return 0;
    const auto slot = tree_.nodes[open_.back().node].slot;
    return slot == detail::no_container ? 0 : tree_.containers[slot].children.size();
  }

  bool add(const detail::Node& node) {
    auto& nodes = tree_.nodes;
    if (nodes.size() >= std::numeric_limits<std::uint32_t>::max())
      return fail_with("JSON text too large");
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(node);
    if (!open_.empty()) {
      // A container gets its lists with its first child: "{}" costs none.
      auto& slot = nodes[open_.back().node].slot;
      if (slot == detail::no_container) {
        slot = static_cast<std::uint32_t>(tree_.containers.size());
        tree_.containers.emplace_back();
      }
      auto& parent = tree_.containers[slot];
      parent.children.push_back(index);
      if (open_.back().kind == Kind::object) parent.keys.push_back(std::move(key_));
    }
    return true;
  }
  bool open(Kind kind) {
    if (open_.size() == max_depth) {
      std::string text = "nesting deeper than " + std::to_string(max_depth) + " levels";
      if (text_) text += " at " + where_too_deep(*text_);
      return fail_with(std::move(text));
    }
    if (!add(detail::Node{.kind = kind, .slot = detail::no_container})) return false;
    open_.push_back(Open{kind, static_cast<std::uint32_t>(tree_.nodes.size() - 1), std::nullopt});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  bool fail_with(std::string text) {
    error_ = std::move(text);
    return false;
  }

  detail::Tree& tree_;
  const DuplicateKeyPolicy& refuse_duplicates_;
  std::optional<std::string_view> text_;
  std::vector<Open> open_;
  std::string key_;
  std::string error_;
};

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// How an error text names a value it did not expect. `text` is a scalar's own
// text: "true" or "false", the number, or the string's content.
std::string describe_value(Kind kind, std::string_view text = {}) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean `" + std::string(text) + "`";
    case Kind::integer:
    case Kind::unsigned_integer:
      return "integer `" + std::string(text) + "`";
    case Kind::floating:
      return "floating point `" + std::string(text) + "`";
    case Kind::string:
      return "string " + quoted(text);
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

}  // namespace

bool Value::is_number() const {
  const auto k = kind();
  return k == Kind::integer || k == Kind::unsigned_integer || k == Kind::floating;
}

double Value::number() const {
  switch (kind()) {
    case Kind::integer:
      return static_cast<double>(integer());
    case Kind::unsigned_integer:
      return static_cast<double>(unsigned_integer());
    case Kind::floating:
      return node().floating;
    default:
      return 0;
  }
}

std::string_view Value::string() const {
  return is_string() ? std::string_view(tree_->strings[node().slot]) : std::string_view();
}

std::size_t Value::size() const {
  if (!is_array() && !is_object()) return 0;
  return node().slot == detail::no_container ? 0 : container().children.size();
}

std::optional<Value> Value::find(std::string_view key) const {
  if (!is_object() || size() == 0) return std::nullopt;
  const auto& keys = container().keys;
  for (std::size_t i = keys.size(); i-- > 0;)
    if (keys[i] == key) return member(i);
  return std::nullopt;
}

std::string Value::unexpected() const {
  switch (kind()) {
    case Kind::boolean:
      return describe_value(kind(), boolean() ? "true" : "false");
    case Kind::integer:
      return describe_value(kind(), std::to_string(integer()));
    case Kind::unsigned_integer:
      return describe_value(kind(), std::to_string(unsigned_integer()));
    case Kind::floating:
      return describe_value(kind(), nlohmann::json(node().floating).dump());
    case Kind::string:
      return describe_value(kind(), string());
    default:
      return describe_value(kind());
  }
}

nlohmann::json Value::to_json() const {
  struct Open {
    Value value;
    nlohmann::json* target;
    std::size_t next = 0;
  };
  std::vector<Open> open;
  const auto convert = [&open](const Value& value, nlohmann::json& target) {
    switch (value.kind()) {
      case Kind::null:
        target = nullptr;
        break;
      case Kind::boolean:
        target = value.boolean();
        break;
      case Kind::integer:
        target = value.integer();
        break;
      case Kind::unsigned_integer:
        target = value.unsigned_integer();
        break;
      case Kind::floating:
        target = value.number();
        break;
      case Kind::string:
        target = value.string();
        break;
      case Kind::array:
        target = nlohmann::json::array();
        target.get_ref<nlohmann::json::array_t&>().reserve(value.size());
        if (value.size()) open.push_back(Open{value, &target});
        break;
      case Kind::object:
        target = nlohmann::json::object();
        if (value.size()) open.push_back(Open{value, &target});
        break;
    }
  };

  nlohmann::json root;
  convert(*this, root);
  while (!open.empty()) {
    auto& top = open.back();
    if (top.next == top.value.size()) {
      open.pop_back();
      continue;
    }
    const auto i = top.next++;
    // Depth first: an element is complete before the next one is added, so
    // `slot` stays valid while it is filled.
    nlohmann::json* slot;
    if (top.value.is_array()) {
      slot = &top.target->emplace_back();
    } else {
      slot = &(*top.target)[top.value.key(i)];  // a repeated key: the last value stays
    }
    convert(top.value.element(i), *slot);
  }
  return root;
}

Result<Document> Document::parse(std::string_view text,
                                 const DuplicateKeyPolicy& refuse_duplicates) {
  Document document;
  TreeBuilder builder(*document.tree_, refuse_duplicates, text);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error());
  return document;
}

Result<Document> Document::from_json(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  Document document;
  const DuplicateKeyPolicy keep_all;  // the builder holds it by reference
  TreeBuilder builder(*document.tree_, keep_all);
  // The builder gets the events a parser of the value's text would send, in
  // the same order; open containers wait on a stack of their own.
  std::vector<std::pair<const nlohmann::json*, nlohmann::json::const_iterator>> open;
  const auto enter = [&](const nlohmann::json& v) {
    switch (v.type()) {
      case Type::object:
        builder.start_object(v.size());
        open.emplace_back(&v, v.begin());
        break;
      case Type::array:
        builder.start_array(v.size());
        open.emplace_back(&v, v.begin());
        break;
      case Type::boolean:
        builder.boolean(v.get<bool>());
        break;
      case Type::number_integer:
        builder.number_integer(v.get<std::int64_t>());
        break;
      case Type::number_unsigned:
        builder.number_unsigned(v.get<std::uint64_t>());
        break;
      case Type::number_float:
        builder.number_float(v.get<double>(), {});
        break;
      case Type::string: {
        std::string text = v.get<std::string>();
        builder.string(text);
        break;
      }
      case Type::binary: {
        nlohmann::json::binary_t bytes = v.get_binary();
        builder.binary(bytes);
        break;
      }
      default:
        builder.null();
        break;
    }
  };
  enter(value);
  while (!open.empty() && builder.error().empty()) {
    auto [container, next] = open.back();
    if (next == container->end()) {
      container->is_object() ? builder.end_object() : builder.end_array();
      open.pop_back();
      continue;
    }
    ++open.back().second;
    if (container->is_object()) {
      std::string key = next.key();
      builder.key(key);
    }
    enter(*next);
  }
  if (!builder.error().empty()) return fail(builder.error());
  return document;
}

Error invalid_type(const Value& value, std::string_view expected) {
  return fail("invalid type: " + value.unexpected() + ", expected " + std::string(expected));
}

Error invalid_value(const Value& value, std::string_view expected) {
  return fail("invalid value: " + value.unexpected() + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) {
  return fail("missing field `" + std::string(key) + "`");
}

Error duplicate_field(std::string_view key) {
  return fail("duplicate field `" + std::string(key) + "`");
}

std::string backquoted_list(const std::vector<std::string_view>& names) {
  std::string list;
  for (const auto name : names) {
    if (!list.empty()) list += ", ";
    list.append("`").append(name).append("`");
  }
  return list;
}

Result<bool> Reader<bool>::read(const Value& value) {
  if (value.kind() != Kind::boolean) return invalid_type(value, "a boolean");
  return value.boolean();
}

Result<std::string> Reader<std::string>::read(const Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::string(value.string());
}

Result<std::size_t> read_unit_variant(const Value& value,
                                      const std::vector<std::string_view>& words) {
  std::string_view word;
  if (value.is_string()) {
    word = value.string();
  } else if (value.is_object()) {
    if (value.size() != 1) return invalid_value(value, "map with a single key");
    word = value.key(0);
  } else {
    return invalid_type(value, "string or map");
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != word) continue;
    if (value.is_object() && !value.member(0).is_null())
      return invalid_type(value.member(0), "null");
    return i;
  }
  return fail("unknown variant `" + std::string(word) + "`, expected one of " +
              backquoted_list(words));
}

FieldSet::FieldSet(std::vector<FieldKey> fields) {
  keys_.reserve(fields.size());
  for (std::size_t field = 0; field < fields.size(); ++field) {
    const auto& names = fields[field];
    keys_.push_back(names.key);
    for (const auto name : {names.alias, names.key, names.alias_after}) {
      if (name.empty()) continue;
      names_.push_back(name);
      by_name_.emplace(name, field);
    }
  }
}

std::optional<std::size_t> FieldSet::find(std::string_view name) const {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

Error FieldSet::unknown_field(std::string_view name) const {
  return fail("unknown field `" + std::string(name) + "`, expected one of " +
              backquoted_list(names_));
}

}  // namespace kavrin::json
