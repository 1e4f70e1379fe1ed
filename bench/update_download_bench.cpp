// The package download against `curl -o /dev/null` on the same loopback HTTPS
// URL, with and without a Content-Length (throughput, peak RSS and CPU time,
// each in its own child process), and the verification speed of a prehashed
// package. KAVRIN_BENCH_ROUNDS=1 prints every round.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/mman.h>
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

#include "base/base64.hpp"
#include "main/plugins/updater/download.hpp"

namespace {

using namespace kavrin;
using namespace kavrin::updater;
namespace fs = std::filesystem;

// Wraps n bytes as a std::string, embedded zero bytes included.
std::string raw(const unsigned char* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A fresh Ed25519 key pair per instance, and the key and signature texts that the updater reads,
// built from it.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string id = "benchkey";
  Signer() {
    (void)sodium_init();
    crypto_sign_keypair(pk, sk);
  }
  std::string sign(const std::string& m) const {
    unsigned char s[64];
    crypto_sign_detached(s, nullptr, reinterpret_cast<const unsigned char*>(m.data()), m.size(),
                         sk);
    return raw(s, 64);
  }
  std::string pubkey() const {
    // Base64 of two lines: "c", then base64 of "Ed", the id and the 32 public-key bytes.
    return base64_encode("c\n" + base64_encode("Ed" + id + raw(pk, 32)) + "\n");
  }
  // Signs the 64-byte digest rather than the package, tags that signature "ED", then signs the
  // signature followed by the trusted comment text and appends that second signature after the
  // comment line.
  std::string prehashed(const unsigned char digest[64]) const {
    std::string sig = sign(raw(digest, 64)), trusted = "timestamp:0";
    return base64_encode("c\n" + base64_encode("ED" + id + sig) + "\ntrusted comment: " + trusted +
                         "\n" + base64_encode(sign(sig + trusted)) + "\n");
  }
};

struct ChildRun {
  double seconds = -1;  // wall time; -1 when the work failed
  // Filled from ru_maxrss, which Linux reports in KiB.
  long peak_rss_kib = 0;
  double cpu_seconds = 0;  // all of its threads, and its waited-for children
};

// Runs `work` in a child process.
ChildRun in_child(const std::function<int()>& work) {
  // The clock starts before fork, so the wall time includes starting the child.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  // _exit ends the child with work's result without running exit handlers or flushing stdio copied
  // from the parent.
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildRun run;
  // A nonzero exit or a death by signal leaves seconds at -1, which the caller treats as a failed
  // download.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_rss_kib = usage.ru_maxrss;
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

double thread_cpu_seconds() {
  rusage usage{};
  // RUSAGE_THREAD counts only the calling thread, here the one that runs download_package.
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Serves `folder` over HTTPS on loopback with openssl s_server: "-WWW" sends
// the file with a head of its own and no Content-Length; "-HTTP" sends the
// file as it is, so a file that starts with a head announces the length.
pid_t serve(const std::string& folder, const char* mode, int port) {
  // Returns at once after fork; the caller has to wait for the server to start listening.
  pid_t server = fork();
  if (server == 0) {
    // The certificate, the key and the served files are named relative to the folder.
    if (chdir(folder.c_str()) != 0) _exit(1);
    execlp("openssl", "openssl", "s_server", "-quiet", mode, "-accept",
           std::to_string(port).c_str(), "-cert", "c.pem", "-key", "k.pem",
           static_cast<char*>(nullptr));
    // Reached only if exec failed.
    _exit(127);
  }
  return server;
}

// Our download and curl's, turn about, several rounds; the best round of each
// counts, so that a burst of other work on the machine hurts neither side.
void BM_DownloadVersusCurl(benchmark::State& state) {
  // 200 MiB; the literal 200 in the MiB/s figures below is this size in MiB, so both must change
  // together.
  constexpr std::size_t size = 200u << 20;
  constexpr int rounds = 5;
  const bool with_length = state.range(0) != 0;
  const fs::path folder = fs::temp_directory_path() / ("kavrin-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string f = folder.string();
  const std::string head =
      "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
      std::to_string(size) + "\r\n\r\n";
  std::string setup = "cd '" + f +
                      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                      " -nodes -keyout k.pem -out c.pem -days 1 -subj /CN=127.0.0.1"
                      " -addext subjectAltName=IP:127.0.0.1 2>/dev/null && head -c " +
                      std::to_string(size) + " /dev/zero > pkg.bin && { printf '" + head +
                      "'; cat pkg.bin; } > pkg-with-length.bin";
  if (std::system(setup.c_str()) != 0) return state.SkipWithError("setup failed");
  // A port from the process id, between 20000 and 39999.
  const int port = 20000 + getpid() % 20000;
  pid_t server = serve(f, with_length ? "-HTTP" : "-WWW", port);
  // A fixed half-second wait for s_server to listen.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string url = "https://127.0.0.1:" + std::to_string(port) +
                          (with_length ? "/pkg-with-length.bin" : "/pkg.bin");

  Signer signer;
  // Hashes the same all-zero bytes that pkg.bin holds, so the signature matches the served file;
  // the buffer is released before the children fork.
  std::string zeros(size, '\0');
  unsigned char digest[64];
  crypto_generichash(digest, 64, reinterpret_cast<const unsigned char*>(zeros.data()), size,
                     nullptr, 0);
  zeros.clear();
  zeros.shrink_to_fit();
  Update update;
  update.download_url = *kavrin::parse_url(url);
  update.pubkey = signer.pubkey();
  update.signature = signer.prehashed(digest);
  update.version = "1.6.0";
  // Lets the download trust the self-signed certificate.
  update.client.extra_ca_file = f + "/c.pem";

  // The receiving thread's CPU time comes back from the child through this page.
  auto* receiving_cpu = static_cast<double*>(
      mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  for (auto _ : state) {
    ChildRun ours, theirs;
    double ours_receiving = 0;
    for (int round = 0; round < rounds; ++round) {
      ChildRun mine = in_child([&] {
        std::size_t events = 0;
        const double before = thread_cpu_seconds();
        // Counts the progress callback's calls; success needs the full size and more than two of
        // them.
        auto bytes = download_package(update, [&](std::string) { ++events; });
        *receiving_cpu = thread_cpu_seconds() - before;
        return bytes && bytes->size() == size && events > 2 ? 0 : 1;
      });
      ChildRun curl = in_child([&] {
        // curl runs under system() inside the child, so its CPU time reaches the parent through
        // the waited-for children's usage.
        std::string command = "curl -s --cacert '" + f + "/c.pem' -o /dev/null '" + url + "'";
        return std::system(command.c_str()) == 0 ? 0 : 1;
      });
      if (mine.seconds < 0 || curl.seconds < 0) return state.SkipWithError("a download failed");
      if (std::getenv("KAVRIN_BENCH_ROUNDS"))
        std::fprintf(stderr,
                     "round %d: ours %.0f MiB/s (receiving thread %.2f s CPU), curl %.0f MiB/s\n",
                     round, 200 / mine.seconds, *receiving_cpu, 200 / curl.seconds);
      // Keeps the fastest round of each side; the shared page is read straight after our round, so
      // the receiving thread's time belongs to that round.
      if (ours.seconds < 0 || mine.seconds < ours.seconds) {
        ours = mine;
        ours_receiving = *receiving_cpu;
      }
      if (theirs.seconds < 0 || curl.seconds < theirs.seconds) theirs = curl;
    }
    state.counters["ours_MiB_per_s"] = 200.0 / ours.seconds;
    state.counters["curl_MiB_per_s"] = 200.0 / theirs.seconds;
    // Above 1 when our download is faster than curl's.
    state.counters["throughput_ratio"] = theirs.seconds / ours.seconds;
    state.counters["ours_peak_RSS_MiB"] = ours.peak_rss_kib / 1024.0;
    state.counters["curl_peak_RSS_MiB"] = theirs.peak_rss_kib / 1024.0;
    state.counters["ours_receiving_cpu_s"] = ours_receiving;
    state.counters["ours_cpu_s"] = ours.cpu_seconds;
    state.counters["curl_cpu_s"] = theirs.cpu_seconds;
  }
  munmap(receiving_cpu, sizeof(double));
  // Stops the server and reaps it before removing its folder.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(folder);
}
BENCHMARK(BM_DownloadVersusCurl)
    ->ArgName("content_length")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_VerifyPrehashed100MiB(benchmark::State& state) {
  constexpr std::size_t size = 100u << 20;
  Signer signer;
  std::vector<std::uint8_t> package(size, 0x5A);
  unsigned char digest[64];
  // The package is hashed once, before the loop, for the prehashed signature.
  crypto_generichash(digest, 64, package.data(), size, nullptr, 0);
  const VerifyInput input{signer.pubkey(), signer.prehashed(digest), "1.6.0", false};
  for (auto _ : state) {
    if (!verify_package(package, input)) state.SkipWithError("verification failed");
  }
  // Bytes per iteration times iterations, so throughput is reported.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VerifyPrehashed100MiB)->Unit(benchmark::kMillisecond);

}  // namespace
