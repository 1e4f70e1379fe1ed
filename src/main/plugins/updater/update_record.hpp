// The resources the updater keeps in a web view's resource table: the offered
// update and the verified package bytes.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"
#include "context/updater_settings.hpp"
#include "main/app/bridge/resource_table.hpp"
#include "main/plugins/updater/http_client.hpp"
#include "main/plugins/updater/minisign.hpp"

namespace kavrin::updater {

struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json raw_json;
  Url download_url;
  std::string signature;
  std::string target;
  HeaderList headers;
  // The check's client: its certificate and host-name switches, its proxy and
  // the system's proxy settings; never its time limit.
  HttpClientOptions client;
  std::string product_name;
  std::vector<std::string> launch_arguments;  // program path first
  std::vector<std::string> installer_arguments;
  InstallMode install_mode = InstallMode::passive;
  std::string pubkey;
  bool require_signed_version = false;
  std::function<void()> pre_exit_hook;
  bool relaunch = true;
};

// The stored record; commands copy it before changing anything.
struct UpdateResource final : Resource {
  explicit UpdateResource(Update u) : update(std::move(u)) {}
  const Update update;
};

struct DownloadedBytes final : Resource {
  explicit DownloadedBytes(Bytes b) : bytes(std::move(b)) {}
  const Bytes bytes;
};

}  // namespace kavrin::updater
