// The package download against `curl -o /dev/null` on the same loopback HTTPS
// URL (throughput and peak RSS, each in its own child process), and the
// verification speed of a prehashed package.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "main/updater/base64.hpp"
#include "main/updater/download.hpp"

namespace {

using namespace kavrin::updater;
namespace fs = std::filesystem;

std::string raw(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string id = "benchkey";
  Signer() {
    (void)sodium_init();
    crypto_sign_keypair(pk, sk);
  }
  std::string sign(const std::string& m) const {
    unsigned char s[64];
    crypto_sign_detached(s, nullptr, reinterpret_cast<const unsigned char*>(m.data()), m.size(), sk);
    return raw(s, 64);
  }
  std::string pubkey() const { return base64_encode("c\n" + base64_encode("Ed" + id + raw(pk, 32)) + "\n"); }
  std::string prehashed(const unsigned char digest[64]) const {
    std::string sig = sign(raw(digest, 64)), trusted = "timestamp:0";
    return base64_encode("c\n" + base64_encode("ED" + id + sig) + "\ntrusted comment: " + trusted + "\n" +
                         base64_encode(sign(sig + trusted)) + "\n");
  }
};

// Runs `work` in a child; gives its wall time in seconds and peak RSS in KiB.
std::pair<double, long> in_child(const std::function<int()>& work) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0, usage.ru_maxrss};
}

void BM_DownloadVersusCurl(benchmark::State& state) {
  constexpr std::size_t size = 200u << 20;
  const fs::path folder = fs::temp_directory_path() / ("kavrin-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string f = folder.string();
  std::string setup = "cd '" + f + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                      " -nodes -keyout k.pem -out c.pem -days 1 -subj /CN=127.0.0.1"
                      " -addext subjectAltName=IP:127.0.0.1 2>/dev/null && head -c " +
                      std::to_string(size) + " /dev/zero > pkg.bin";
  if (std::system(setup.c_str()) != 0) return state.SkipWithError("setup failed");
  const int port = 20000 + getpid() % 20000;
  pid_t server = fork();
  if (server == 0) {
    if (chdir(f.c_str()) != 0) _exit(1);
    execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", std::to_string(port).c_str(),
           "-cert", "c.pem", "-key", "k.pem", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/pkg.bin";

  Signer signer;
  std::string zeros(size, '\0');
  unsigned char digest[64];
  crypto_generichash(digest, 64, reinterpret_cast<const unsigned char*>(zeros.data()), size, nullptr, 0);
  zeros.clear();
  zeros.shrink_to_fit();
  Update update;
  update.download_url = *kavrin::parse_url(url);
  update.pubkey = signer.pubkey();
  update.signature = signer.prehashed(digest);
  update.version = "1.6.0";
  update.extra_ca_file = f + "/c.pem";

  for (auto _ : state) {
    auto ours = in_child([&] {
      auto bytes = download_package(update, [](std::string) {});
      return bytes && bytes->size() == size ? 0 : 1;
    });
    auto theirs = in_child([&] {
      std::string command = "curl -s --cacert '" + f + "/c.pem' -o /dev/null '" + url + "'";
      return std::system(command.c_str()) == 0 ? 0 : 1;
    });
    state.counters["ours_MiB_per_s"] = ours.first > 0 ? 200.0 / ours.first : -1;
    state.counters["curl_MiB_per_s"] = theirs.first > 0 ? 200.0 / theirs.first : -1;
    state.counters["throughput_ratio"] = ours.first > 0 && theirs.first > 0 ? theirs.first / ours.first : -1;
    state.counters["ours_peak_RSS_MiB"] = ours.second / 1024.0;
    state.counters["curl_peak_RSS_MiB"] = theirs.second / 1024.0;
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(folder);
}
BENCHMARK(BM_DownloadVersusCurl)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_VerifyPrehashed100MiB(benchmark::State& state) {
  constexpr std::size_t size = 100u << 20;
  Signer signer;
  std::vector<std::uint8_t> package(size, 0x5A);
  unsigned char digest[64];
  crypto_generichash(digest, 64, package.data(), size, nullptr, 0);
  const VerifyInput input{signer.pubkey(), signer.prehashed(digest), "1.6.0", false};
  for (auto _ : state) {
    if (!verify_package(package, input)) state.SkipWithError("verification failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VerifyPrehashed100MiB)->Unit(benchmark::kMillisecond);

}  // namespace
