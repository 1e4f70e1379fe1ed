// The registry hive file of the Linux stand-in for the registry, on any file
// bytes: a file that does not load is the corrupt-database error, one that
// loads holds every key and value it lists, and a loaded hive written back
// loads to the same keys and values and writes the same file again.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "platform/linux/registry_hive.hpp"
#include "platform/os_error.hpp"
#include "platform/registry_tree.hpp"

namespace fs = std::filesystem;
using namespace kavrin::platform;

namespace {

// One folder for the whole run, removed at its end.
struct Folder {
  Folder() {
    std::string name = (fs::temp_directory_path() / "kavrin-hive-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
    path = name;
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path path;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> hex_bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Every key and value the document lists reads back through the hive.
void check_holds(RegistryHive& hive, const nlohmann::json& document) {
  for (const auto& key : document["keys"]) {
    auto read = hive.open_key(key["path"].get<std::string>(), KeyAccess::read);
    FUZZ_CHECK(read.ok());
    for (const auto& value : key["values"]) {
      auto queried = (*read)->query_value(value["name"].get<std::string>());
      FUZZ_CHECK(queried.ok());
      FUZZ_CHECK(static_cast<std::uint32_t>(queried->type) == value["type"].get<std::uint32_t>());
      FUZZ_CHECK(queried->data == hex_bytes(value["data"].get<std::string>()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  const std::string text(kavrin::fuzz::text_of(data, size));
  std::ofstream(folder.path / "hive", std::ios::binary | std::ios::trunc) << text;

  RegistryHive hive(folder.path);
  auto opened = hive.open_key(kRunKeyPath, KeyAccess::read);
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (!opened && opened.error() == os_error_text(kErrorBadDb)) {
    FUZZ_CHECK(file_bytes(folder.path / "hive") == text);
    return 0;
  }
  FUZZ_CHECK(!document.is_discarded());
  check_holds(hive, document);

  // Making a key that is there already writes the loaded hive back.
  std::string path(kRunKeyPath);
  if (!document["keys"].empty()) path = document["keys"][0]["path"].get<std::string>();
  FUZZ_CHECK(hive.create_key(path).ok());
  const std::string written = file_bytes(folder.path / "hive");
  check_holds(hive, document);
  FUZZ_CHECK(hive.create_key(path).ok());
  FUZZ_CHECK(file_bytes(folder.path / "hive") == written);
  return 0;
}
