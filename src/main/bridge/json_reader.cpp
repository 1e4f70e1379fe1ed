/*
 * Builds a nlohmann DOM from SAX events itself, so that a caller's policy can decide, object by
 * object, whether a repeated key fails the parse. A stack of frames follows the open containers.
 * start_object and start_array place a new container in its parent and push a frame, key records
 * the name the next value goes under, and the end events pop. Scalars are placed into the top
 * frame's container, and the first value with an empty stack becomes the root.
 */
#include "main/bridge/json_reader.hpp"

#include <set>
#include <string>
#include <vector>

namespace kavrin {

namespace {

using nlohmann::json;

class DomBuilder : public nlohmann::json_sax<json> {
 public:
  explicit DomBuilder(const DuplicateKeyPolicy& policy) : policy_(policy) {}

  json root;
  std::string error;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    bool check = false;
    if (policy_) {
      // The policy sees the parent's pending key only when the parent is an object, and an index
      // only when the parent is an array. The index is the array's current size, the place the new
      // object is about to take; for example, the third element gets 2.
      std::string_view key = stack_.empty() || !stack_.back().value->is_object() ? std::string_view()
                                                                                : stack_.back().key;
      std::size_t index = stack_.empty() || !stack_.back().value->is_array()
                              ? 0
                              : stack_.back().value->size();
      check = policy_(stack_.size(), key, index);
    }
    json* slot = place(json::object());
    stack_.push_back(Frame{slot, {}, check, {}});
    return true;
  }
  bool key(string_t& k) override {
    Frame& frame = stack_.back();
    // Names are only remembered when the policy asked for a check. A second insert of the same
    // name returns false, which stops sax_parse and fails the whole read.
    if (frame.check && !frame.seen.insert(k).second) {
      error = "duplicate field `" + k + "`";
      return false;
    }
    frame.key = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    json* slot = place(json::array());
    // Arrays have no keys, so their frames never check.
    stack_.push_back(Frame{slot, {}, false, {}});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag.
    if (error.starts_with("[json.exception.")) {
      // For example, "[json.exception.parse_error.101] parse error at ..." keeps only "parse error
      // at ...".
      if (auto end = error.find("] "); end != std::string::npos) error.erase(0, end + 2);
    }
    return false;
  }

 private:
  struct Frame {
    json* value;
    std::string key;
    bool check;
    std::set<std::string> seen;
  };

  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // Later members win for objects whose duplicates are allowed.
    json& member = parent[stack_.back().key];
    member = std::move(value);
    return &member;
  }
  bool put(json value) {
    place(std::move(value));
    return true;
  }

  const DuplicateKeyPolicy& policy_;
  std::vector<Frame> stack_;
};

}  // namespace

Result<nlohmann::json> read_json(std::string_view text, const DuplicateKeyPolicy& policy) {
  DomBuilder builder(policy);
  bool ok = json::sax_parse(text, &builder);
  // An empty message falls back to "invalid JSON".
  if (!ok) return fail(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

}  // namespace kavrin
