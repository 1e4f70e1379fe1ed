// Whole-program figures of the window on a private desktop: the bare
// GTK3+WebKitGTK program against the real program, both loading the same
// loopback page. For each: time from exec to the page's DOMContentLoaded,
// peak memory (VmHWM) of the UI process and of its web-engine processes, and
// 2,000 sequential calls from the page (bridge calls in the real program,
// bare fetches of an instant custom scheme in the bare one). Medians of five
// runs. Prints figures; never fails on them.
//
// Usage: window_bench <bare program> <real program> [runs]
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/page_server.hpp"
#include "support/virtual_display.hpp"

namespace {

using namespace kavrin::testing;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int sequential_calls = 2000;

// The page reports the wall clock at DOMContentLoaded, then times the calls.
const std::string bench_script = R"js(
document.addEventListener('DOMContentLoaded', () => report('dom', Date.now()))
await until(() => document.readyState !== 'loading', 10000)
const bridge = typeof K === 'object' && K !== null && typeof K.invoke === 'function'
const call = bridge ? () => K.invoke('plugin:app|version')
                    : () => send('bench://localhost/ping').then((r) => r.json())
const start = performance.now()
for (let i = 0; i < __CALLS__; ++i) await call()
await report('calls', { bridge, ms: performance.now() - start })
)js";

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The "VmHWM" line of /proc/<pid>/status in KiB, 0 when it cannot be read.
long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

// Every live descendant of `root` (the web engine's processes).
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state;
      pid_t parent;
      if (rest >> state >> parent) children.emplace(parent, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> found, queue{root};
  while (!queue.empty()) {
    pid_t at = queue.back();
    queue.pop_back();
    auto [first, last] = children.equal_range(at);
    for (auto it = first; it != last; ++it) found.push_back(it->second), queue.push_back(it->second);
  }
  return found;
}

struct Run {
  double dom_ms = -1, calls_ms = -1;
  long ui_kib = 0, engine_kib = 0;
};

Run run_once(const VirtualDisplay& desktop, const std::string& program, bool real, int index) {
  std::string script = bench_script;
  script.replace(script.find("__CALLS__"), 9, std::to_string(sequential_calls));
  const std::string page = test_page(script);
  PageServer server([&](int) { return page; });

  auto home = std::filesystem::temp_directory_path() / ("kavrin-window-bench-" + std::to_string(getpid())) /
              std::to_string(index);
  std::filesystem::remove_all(home);
  for (const char* sub : {"data", "config", "cache", "runtime"}) std::filesystem::create_directories(home / sub);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  std::vector<std::string> env = desktop.environment();
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  env.push_back("KAVRIN_TEST_SERVICE_URL=" + server.url());
  env.push_back("KAVRIN_TEST_IDENTIFIER=app.kavrin.bench-" + std::to_string(index));

  std::vector<std::string> argv{program};
  if (!real) argv.push_back(server.url());
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  double started = now_ms();
  pid_t pid = spawn_process(argv, env, quiet, quiet);
  close(quiet);

  Run run;
  if (auto dom = server.reports().wait("dom", 60s)) run.dom_ms = dom->get<double>() - started;
  if (auto calls = server.reports().wait("calls", 120s)) {
    run.calls_ms = calls->value("ms", -1.0);
    if (calls->value("bridge", !real) != real) std::fprintf(stderr, "window_bench: the page saw the wrong program\n");
  }
  run.ui_kib = peak_kib(pid);
  for (pid_t child : descendants(pid)) run.engine_kib += peak_kib(child);
  end_process(pid);
  std::filesystem::remove_all(home);
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void measure(const VirtualDisplay& desktop, const char* name, const std::string& program, bool real, int runs) {
  std::vector<double> dom, calls, ui, engine;
  for (int i = 0; i < runs; ++i) {
    Run run = run_once(desktop, program, real, i);
    if (run.dom_ms >= 0) dom.push_back(run.dom_ms);
    if (run.calls_ms >= 0) calls.push_back(run.calls_ms);
    ui.push_back(run.ui_kib / 1024.0);
    engine.push_back(run.engine_kib / 1024.0);
  }
  std::printf("%-8s exec->DOMContentLoaded %7.1f ms | %d calls %7.1f ms (%5.1f us/call) | peak RSS UI %6.1f MiB, "
              "web engine %6.1f MiB  [%zu/%d runs]\n",
              name, median(dom), sequential_calls, median(calls), median(calls) * 1000 / sequential_calls,
              median(ui), median(engine), calls.size(), runs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <bare program> <real program> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  VirtualDisplay desktop;
  std::printf("window benchmark: medians of %d runs on a virtual display\n", runs);
  measure(desktop, "bare", argv[1], false, runs);
  measure(desktop, "kavrin", argv[2], true, runs);
  return 0;
}
