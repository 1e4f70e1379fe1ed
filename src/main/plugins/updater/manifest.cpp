/*
 * Turns an update endpoint's JSON body into an UpdateManifest. parse_response_json parses the
 * text. read_manifest then passes each member of the root to ManifestReader::read through
 * json::read_record, which gives the field's index in manifest_fields. finish applies the checks
 * that span several fields, and a successful result gets a JSON copy of the root. Platform entries
 * go through read_entry the same way, with their own two-field set.
 */
#include "main/plugins/updater/manifest.hpp"

#include "base/json_reader.hpp"

namespace kavrin::updater {
namespace {

using json::Value;

// The indexes json::read_record reports follow the order of manifest_fields, so the two lists must
// change together.
enum Field : std::size_t { version, notes, pub_date, platforms, url, signature };

const json::FieldSet& manifest_fields() {
  static const json::FieldSet fields(
      {{"version", {}, "name"}, {"notes"}, {"pub_date"}, {"platforms"}, {"url"}, {"signature"}});
  return fields;
}

const json::FieldSet& entry_fields() {
  static const json::FieldSet fields({{"url"}, {"signature"}});
  return fields;
}

// Fails with the JSON type text when the value is not a string, and otherwise with whatever
// parse_url reports.
Result<Url> read_url(const Value& value) {
  auto text = json::read<std::string>(value);
  if (!text) return std::move(text).take_error();
  return parse_url(*text);
}

Result<PlatformEntry> read_entry(const Value& value) {
  std::optional<Url> entry_url;
  std::optional<std::string> entry_signature;
  auto read_field = [&](std::size_t field, const Value& v) -> Result<void> {
    // Index 0 is "url" and 1 is "signature", in the order of entry_fields.
    if (field == 0) {
      auto parsed = read_url(v);
      if (!parsed) return std::move(parsed).take_error();
      entry_url = std::move(*parsed);
    } else {
      auto text = json::read<std::string>(v);
      if (!text) return std::move(text).take_error();
      entry_signature = std::move(*text);
    }
    return {};
  };

  if (auto read = json::read_record(value, entry_fields(), "a platform entry",
                                    "a platform entry of two elements", read_field);
      !read)
    return std::move(read).take_error();
  // Both members are required in every entry; url is checked first, so an entry missing both
  // reports `url`.
  if (!entry_url) return json::missing_field("url");
  if (!entry_signature) return json::missing_field("signature");
  return PlatformEntry{std::move(*entry_url), std::move(*entry_signature)};
}

class ManifestReader {
 public:
  // Reads one field; null stands for an absent optional field.
  Result<void> read(std::size_t field, const Value& v) {
    // version is read before the null check, so a null version is not taken as absent but goes to
    // the string reader.
    if (field == version) return read_version(v);
    if (v.is_null()) return {};
    switch (field) {
      case notes:
        return read_text(v, m_.notes);
      case signature:
        return read_text(v, m_.signature);
      case pub_date: {
        auto text = json::read<std::string>(v);
        if (!text) return std::move(text).take_error();
        auto parsed = parse_rfc3339(*text);
        if (!parsed) return fail("invalid value for `pub_date`: " + parsed.error());
        m_.pub_date = *parsed;
        return {};
      }
      case url: {
        auto parsed = read_url(v);
        if (!parsed) return std::move(parsed).take_error();
        m_.url = std::move(*parsed);
        return {};
      }
      case platforms:
        return read_platforms(v);
    }
    return {};
  }

  // Called after every member has been read. A manifest with a "platforms" map needs neither the
  // top-level url nor signature; without the map, url is checked before signature.
  Result<UpdateManifest> finish() && {
    if (!has_version_) return json::missing_field("version");
    if (!m_.platforms) {
      if (!m_.url) return fail("the `url` field was not set on the updater response");
      if (!m_.signature) return fail("the `signature` field was not set on the updater response");
    }
    return std::move(m_);
  }

 private:
  Result<void> read_version(const Value& v) {
    auto text = json::read<std::string>(v);
    if (!text) return std::move(text).take_error();
    std::string_view rest = *text;
    while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    auto parsed = SemVer::parse(rest);
    if (!parsed) return std::move(parsed).take_error();
    m_.version = std::move(*parsed);
    has_version_ = true;
    return {};
  }

  static Result<void> read_text(const Value& v, std::optional<std::string>& out) {
    auto text = json::read<std::string>(v);
    if (!text) return std::move(text).take_error();
    out = std::move(*text);
    return {};
  }

  Result<void> read_platforms(const Value& v) {
    if (!v.is_object()) return json::invalid_type(v, "a map");
    // Entries are built in a local map and stored only after every one reads, so a failing entry
    // leaves platforms unset. A key repeated in the object keeps its last entry.
    std::map<std::string, PlatformEntry> entries;
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto entry = read_entry(v.member(i));
      if (!entry) return std::move(entry).take_error();
      entries.insert_or_assign(std::string(v.key(i)), std::move(*entry));
    }
    m_.platforms = std::move(entries);
    return {};
  }

  UpdateManifest m_;
  bool has_version_ = false;
};

}  // namespace

Result<json::Document> parse_response_json(std::string_view body) {
  auto document = json::Document::parse(body);
  // The parser's own error is dropped, and every failure gives this one text.
  if (!document) return fail("error decoding response body");
  return document;
}

Result<UpdateManifest> read_manifest(const Value& root) {
  ManifestReader reader;
  auto read_field = [&reader](std::size_t field, const Value& v) { return reader.read(field, v); };
  if (auto read = json::read_record(root, manifest_fields(), "an update manifest",
                                    "an update manifest of six elements", read_field);
      !read)
    return std::move(read).take_error();

  auto manifest = std::move(reader).finish();
  // The JSON copy is attached only to a manifest that passed finish.
  if (manifest) manifest->raw_json = root.to_json();
  return manifest;
}

Result<UpdateManifest> read_manifest(std::string_view body) {
  auto document = parse_response_json(body);
  if (!document) return std::move(document).take_error();
  return read_manifest(document->root());
}

}  // namespace kavrin::updater
