// The options reader of the menu's `new` command on the arguments the page
// sends ({"kind": ..., "options": {...}}): any options read or give the
// command's error text, and what reads is what the options said.
#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "main/commands/menu/accelerator.hpp"
#include "main/commands/menu/menu_options.hpp"

namespace {

using json = nlohmann::json;

const json* option(const json& options, const char* name) {
  auto found = options.find(name);
  return found == options.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto given_args = kavrin::fuzz::argument_of(kavrin::fuzz::text_of(data, size));
  if (!given_args) return 0;
  const json& args = *given_args;
  if (!args.is_object() || !args.contains("kind") || !args["kind"].is_string()) return 0;
  const auto kind = kavrin::find_menu_kind(args["kind"].get<std::string>());
  // The command takes a missing or null `options` as no options.
  const json* given = option(args, "options");
  const json options = given ? *given : json::object();
  if (!kind || !options.is_object()) return 0;

  kavrin::MenuNode node(*kind);
  const auto document = kavrin::json::Document::from_json(options);
  FUZZ_CHECK(document.ok());
  auto items = kavrin::read_menu_options(node, document->root());
  if (!items) {
    FUZZ_CHECK(items.error().starts_with("invalid args `options` for command `new`: "));
    return 0;
  }
  if (const json* text = option(options, "accelerator")) {
    FUZZ_CHECK(node.accelerator == *kavrin::parse_accelerator(text->get<std::string>()));
  }
  if (const json* icon = option(options, "icon")) {
    FUZZ_CHECK(node.icon && node.icon->width >= 1 && node.icon->width <= 512);
    FUZZ_CHECK(node.icon->height >= 1 && node.icon->height <= 512);
    FUZZ_CHECK(node.icon->rgba.size() == std::size_t{node.icon->width} * node.icon->height * 4);
    FUZZ_CHECK(node.icon->rgba == (*icon)["rgba"].get<std::vector<std::uint8_t>>());
  }
  if (const json* rids = option(options, "items")) {
    FUZZ_CHECK(*items == rids->get<std::vector<kavrin::ResourceId>>());
  } else {
    FUZZ_CHECK(items->empty());
  }
  if (*kind == kavrin::MenuKind::predefined && !option(options, "text")) {
    FUZZ_CHECK(node.text == kavrin::predefined_item_text(node.predefined));
  }
  return 0;
}
