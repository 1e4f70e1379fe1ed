/*
 * Turns an update manifest and the running version into the ordered JSON answer of a check that
 * offers a release; the only way the call can fail is a publish date that cannot be formatted.
 */
#include "main/plugins/updater/check_answer.hpp"

namespace kavrin::updater {

Result<nlohmann::ordered_json> check_answer(std::uint32_t rid, const SemVer& running,
                                            const UpdateManifest& manifest) {
  // Stays null when the manifest has no date, so the "date" member is present in every answer.
  nlohmann::ordered_json date = nullptr;
  if (manifest.pub_date) {
    auto text = format_rfc3339(*manifest.pub_date);
    if (!text) return std::move(text).take_error();
    date = std::move(*text);
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["rid"] = rid;
  answer["currentVersion"] = running.to_string();
  answer["version"] = manifest.version.to_string();
  answer["date"] = std::move(date);
  answer["body"] = manifest.notes ? nlohmann::ordered_json(*manifest.notes) : nullptr;
  // The raw value's members are already in name order; the copy keeps it.
  answer["rawJson"] = nlohmann::ordered_json(manifest.raw_json);
  return answer;
}

}  // namespace kavrin::updater
