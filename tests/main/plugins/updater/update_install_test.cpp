// The installer launch: package kinds, command lines, real ZIP archives, and
// download_and_install end to end with the platform's launch double.
#include <gtest/gtest.h>

#include "main/plugins/updater/installer_launch.hpp"
#include "main/update_fixture.hpp"
#include "main/update_zip.hpp"

namespace kavrin::testing {
namespace {

using namespace kavrin::updater;
using nlohmann::json;

// Borrows the string's characters as the byte span that package_kind and extract_installer take,
// so the string must outlive the call.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PackageKind, ByFirstBytes) {
  EXPECT_EQ(*package_kind(bytes_of(std::string("PK\x03\x04", 4))), PackageKind::zip);
  // The signature need not open the data: here it follows four other bytes and the package still
  // counts as a zip.
  EXPECT_EQ(*package_kind(bytes_of(std::string("PK00PK\x03\x04", 8))), PackageKind::zip);
  EXPECT_EQ(*package_kind(bytes_of("MZ")), PackageKind::nsis);
  EXPECT_EQ(*package_kind(bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")), PackageKind::msi);
  // Short inputs, and inputs with the right first letters but a different signature, all give the
  // same error.
  for (std::string bad :
       {std::string("M"), std::string("PK\x01\x02", 4), std::string("\xD0\xCF\x11")})
    EXPECT_EQ(package_kind(bytes_of(bad)).error(), "invalid updater binary format");
}

TEST(InstallerArguments, QuotingAndEscaping) {
  // Quoting does not depend on a space: "/silent" is wrapped, while a backslashed path with no
  // space stays bare.
  EXPECT_EQ(nsis_quote("/silent"), "\"/silent\"");
  EXPECT_EQ(nsis_quote("C:\\dir\\x"), "C:\\dir\\x");
  // An embedded quote is escaped with a backslash without wrapping the argument.
  EXPECT_EQ(nsis_quote("a\"b"), "a\\\"b");
  EXPECT_EQ(nsis_quote(""), "\"\"");
  // Inside quotes a trailing backslash is doubled so that it cannot escape the closing quote.
  EXPECT_EQ(nsis_quote("a b\\"), "\"a b\\\\\"");
  // A backslash just before a quote is doubled and the quote escaped, giving three backslashes
  // before it.
  EXPECT_EQ(nsis_quote("x\\\"y"), "x\\\\\\\"y");
  // For msiexec, doubled quotes wrap the text after '=', and the "say \"hi\"" row shows each
  // embedded quote becoming four quotes.
  EXPECT_EQ(msi_escape("--name=a b"), "--name=\"\"a b\"\"");
  EXPECT_EQ(msi_escape("plain"), "plain");
  EXPECT_EQ(msi_escape(""), "\"\"\"\"");
  EXPECT_EQ(msi_escape("say \"hi\""), "\"\"say \"\"\"\"hi\"\"\"\"\"\"");
}

TEST(InstallerArguments, CommandLinesFollowModeAndRelaunchFlag) {
  Update u;
  // The first launch argument is the program's own path and never reaches the installer; the rest
  // follow /ARGS, passed through nsis_quote.
  u.launch_arguments = {"/opt/kavrin", "--tray", "/min"};
  // With the defaults the command carries /P and /R, so relaunch starts out true.
  EXPECT_EQ(nsis_command("i.exe", u).arguments,
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--tray", "\"/min\""}));
  // Without relaunch, both /R and the /ARGS section are dropped.
  u.relaunch = false;
  EXPECT_EQ(nsis_command("i.exe", u).arguments, (std::vector<std::string>{"/P", "/UPDATE"}));
  u.relaunch = true;
  u.install_mode = InstallMode::basic_ui;
  u.installer_arguments = {"/D=x"};
  // In basic_ui mode neither /P nor /R appears, even with relaunch, and installer_arguments come
  // last.
  EXPECT_EQ(nsis_command("i.exe", u).arguments,
            (std::vector<std::string>{"/UPDATE", "/ARGS", "--tray", "\"/min\"", "/D=x"}));
  u.install_mode = InstallMode::quiet;
  // msiexec comes from the system folder given, quiet mode maps to /quiet, and the app arguments
  // are joined with spaces into one LAUNCHAPPARGS value.
  EXPECT_EQ(msi_command("C:\\t\\k.msi", u, "C:\\Windows", "C:\\Windows\\System32"),
            (InstallerCommand{"C:\\Windows\\System32\\msiexec.exe",
                              {"/i", "C:\\t\\k.msi", "/quiet", "/promptrestart", "/D=x",
                               "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"--tray /min\""}}));
  // Without SYSTEMROOT msiexec still comes from the system folder, never from
  // a search that starts in the current folder; only Linux has neither.
  EXPECT_EQ(msi_command("k.msi", u, std::nullopt, "C:\\WINDOWS\\system32").program,
            "C:\\WINDOWS\\system32\\msiexec.exe");
  // With neither folder known, only the bare program name is left.
  EXPECT_EQ(msi_command("k.msi", u, std::nullopt, std::nullopt).program, "msiexec.exe");
}

// Each test gets a fresh updater folder under the system temp folder, and everything in it is
// removed afterwards.
struct ZipTest : ::testing::Test {
  ZipTest() {
    folder = *create_updater_folder(std::filesystem::temp_directory_path(), "Kavrin", "1.6.0");
  }
  ~ZipTest() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(ZipTest, FolderNameAndPrivacy) {
  const std::string name = folder.filename().string();
  // The name is the product-version prefix plus six more characters.
  ASSERT_EQ(name.size(), std::string("Kavrin-1.6.0-updater-").size() + 6);
  EXPECT_TRUE(name.starts_with("Kavrin-1.6.0-updater-"));
  // Only the owner's bits remain; every group and other bit is cleared.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(ZipTest, ExtractsAndFindsTheTopLevelInstaller) {
  // The text file is skipped; only the top-level installer is returned.
  auto found = extract_installer(
      bytes_of(make_zip({{"readme.txt", "r"}, {"Kavrin-setup.exe", "MZ.."}})), folder);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->filename(), "Kavrin-setup.exe");
}

TEST_F(ZipTest, RefusesEscapesAndNestedInstallers) {
  // Installers in subfolders are not searched for, so this archive counts as having none.
  auto nested = extract_installer(bytes_of(make_zip({{"bin/Kavrin-setup.exe", "MZ"}})), folder);
  EXPECT_EQ(nested.error(), "binary for the current target not found in the archive");
  auto escape = extract_installer(bytes_of(make_zip({{"../evil.exe", "MZ"}})), folder);
  EXPECT_EQ(escape.error(), "invalid Zip archive: Invalid file path");
  // The refused entry was not written beside the folder either.
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "evil.exe"));
  auto absolute = extract_installer(bytes_of(make_zip({{"/tmp/evil.exe", "MZ"}})), folder);
  EXPECT_FALSE(absolute);
  // After the fixed prefix comes the extractor's own detail, so only the prefix is checked.
  auto broken = extract_installer(bytes_of(std::string("PK\x03\x04garbage", 11)), folder);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("invalid Zip archive: ")) << broken.error();
}

// `zip` with the 16-bit field at `offset` of every local and central header
// (counted from the local header's start) set to `value`.
std::string with_header_field(std::string zip, std::size_t local_offset, std::uint16_t value) {
  const std::pair<std::string_view, std::size_t> headers[] = {
      {std::string_view("PK\x03\x04", 4), local_offset},
      {std::string_view("PK\x01\x02", 4), local_offset + 2},  // after "version made by"
  };
  // Every occurrence is patched, stepping past each signature found, so local headers and their
  // central copies agree.
  for (const auto& [signature, offset] : headers)
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 4)) {
      // Stored little-endian: 0x0001 becomes the byte 0x01 followed by 0x00.
      zip[at + offset] = static_cast<char>(value & 0xFF);
      zip[at + offset + 1] = static_cast<char>(value >> 8);
    }
  return zip;
}

TEST_F(ZipTest, AnUnsupportedArchiveSaysSo) {
  const std::string zip = make_zip({{"Kavrin-setup.exe", "MZ.."}});
  // The second row's detail text is not pinned down, so each row is matched by prefix only.
  const std::pair<std::string, std::string> rows[] = {
      {with_header_field(zip, 6, 0x0001), "unsupported Zip archive: encrypted file"},
      {with_header_field(zip, 8, 6), "unsupported Zip archive: "},
  };
  for (const auto& [archive, prefix] : rows) {
    auto extracted = extract_installer(bytes_of(archive), folder);
    ASSERT_FALSE(extracted) << prefix;
    EXPECT_TRUE(extracted.error().starts_with(prefix)) << extracted.error();
  }
}

// Both handlers read package and signature when a request arrives, so a test can change either
// after construction.
struct InstallTest : ::testing::Test {
  InstallTest() {
    server.routes().Get("/manifest", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_text("1.6.0", server.url("/pkg"), signature), "application/json");
    });
    server.routes().Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package, "application/octet-stream");
    });
    server.start();
    f.endpoints({server.url("/manifest")});
    f.updater->config.launch_arguments = {"/opt/kavrin/kavrin", "--tray"};
  }

  // Runs check first to get the rid that download_and_install needs, merging in any extra options.
  UpdateAnswer download_and_install(json args = json::object()) {
    auto offered = f.call("check");
    EXPECT_TRUE(offered.ok) << offered.value;
    args["rid"] = offered.value["rid"];
    args["onEvent"] = "__CHANNEL__:7";
    return f.call("download_and_install", args);
  }

  TestServer server;
  UpdateFixture f;
  // The leading MZ makes this an NSIS package, written as an .exe and launched without unpacking.
  std::string package = "MZ" + std::string(5000, 'x');
  // Members are built in declaration order, so f's key and package exist before this signature is
  // made from them.
  std::string signature = f.key.signature_text(package);
};

TEST_F(InstallTest, VerifiedInstallerIsWrittenAndLaunchedThenTheProcessEnds) {
  // The launch ends the process, so the call is never answered: wait for the exit.
  auto offered = f.call("check");
  // The response callback does nothing, because the launch ends the process before any answer is
  // sent.
  auto request = BridgeFixture::scheme_request(
      "plugin:updater|download_and_install",
      json{{"rid", offered.value["rid"]}, {"onEvent", "__CHANNEL__:7"}}.dump());
  handle_scheme_request(f.bridge, "main", std::move(request), [](platform::WebResponse) {});
  // Joining the workers waits for the download, the verification and the launch to finish.
  f.workers.join();
  ASSERT_EQ(f.exit_codes, std::vector<int>{0});
  EXPECT_EQ(f.pre_exit_calls, 1);
  ASSERT_EQ(f.launcher->starts.size(), 1u);
  const auto& start = f.launcher->starts[0];
  EXPECT_TRUE(start.shell);
  // The first launch argument is left out, as in the nsis_command tests.
  EXPECT_EQ(start.parameters, "/P /UPDATE /R /ARGS --tray");
  std::filesystem::path installer(start.program);
  EXPECT_EQ(installer.filename(), "Kavrin-1.6.0-installer.exe");
  EXPECT_TRUE(installer.parent_path().filename().string().starts_with("Kavrin-1.6.0-updater-"));
  std::ifstream in(installer, std::ios::binary);
  // The written installer holds exactly the served bytes.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), package);
}

TEST_F(InstallTest, TamperedOrWrongPackageIsNeverStarted) {
  // A signature over different bytes and one made by a new key each give their own message.
  signature = f.key.signature_text(package + "tampered");
  EXPECT_EQ(download_and_install().value, "The signature verification failed");
  signature = SigningKey().signature_text(package);
  EXPECT_EQ(download_and_install().value,
            "The signature was created with a different key than the one provided");
  // Neither failure reaches the launcher or the pre-exit hook.
  EXPECT_TRUE(f.launcher->starts.empty());
  EXPECT_EQ(f.pre_exit_calls, 0);
}

TEST_F(InstallTest, FailedLaunchIsReportedAfterTheCleanUp) {
  f.launcher->failure = "The system cannot find the file specified. (os error 2)";
  auto answer = download_and_install({{"restartAfterInstall", false}});
  EXPECT_EQ(answer.value, "The system cannot find the file specified. (os error 2)");
  // The hook has already run when the start fails, so cleanup comes before the launch is tried.
  EXPECT_EQ(f.pre_exit_calls, 1);
  ASSERT_EQ(f.launcher->starts.size(), 1u);
  // restartAfterInstall false drops /R and the /ARGS section.
  EXPECT_EQ(f.launcher->starts[0].parameters, "/P /UPDATE");
  // A failed start does not end the process.
  EXPECT_TRUE(f.exit_codes.empty());
}

}  // namespace
}  // namespace kavrin::testing
