// Whole-program figures of the window on a private desktop: the bare
// GTK3+WebKitGTK program against the real program, both loading the same
// loopback page. For each: time from exec to the page's DOMContentLoaded,
// peak memory (VmHWM) of the UI process and of its web-engine processes, and
// 2,000 sequential calls from the page (bare fetches of an instant custom
// scheme in both, bridge calls in the real one), and the CPU time those calls
// cost all threads of the program and its web engine. Medians of the runs
// (five by default). Prints figures; never fails on them.
//
// Usage: window_bench <bare program> <real program> [runs]
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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
constexpr int rounds_per_run = 3;

// The page reports the wall clock at DOMContentLoaded, then times rounds of
// 2,000 sequential calls of each kind, taken in turn call by call, so that a
// busy machine weighs on every kind alike, and reports the median round of
// each kind: "get", a fetch without a body of a custom scheme that answers at
// once; "post", the same with the bridge's body and headers, which a
// cross-origin page may have to clear with a preflight (the bare program
// counts the OPTIONS it sees); and in the real program "bridge",
// plugin:app|version. The real program's instant answers come from its own
// bridge scheme: a GET is refused at once (405) and a POST without an invoke
// key at once (500), both before any command runs. The page then makes the
// calls of one kind alone (the GET in both programs, then the bridge call in
// the real one) while the harness reads the CPU time of the program's and the
// web engine's threads before and after: on a shared machine the time per
// call swings with the neighbours' load far more than the work per call does.
const std::string bench_script = R"js(
document.addEventListener('DOMContentLoaded', () => report('dom', Date.now()))
await until(() => document.readyState !== 'loading', 10000)
const bridge = typeof K === 'object' && K !== null && typeof K.invoke === 'function'
const target = bridge ? 'ipc://localhost/ping' : 'bench://localhost/ping'
const headers = (i) => ({ 'Content-Type': 'application/json', 'Kavrin-Callback': String(2 * i),
                          'Kavrin-Error': String(2 * i + 1), ...(bridge ? {} : { 'Kavrin-Invoke-Key': 'bench-key' }) })
const kinds = {
  get: () => send(target).then((r) => r.text()),
  post: (i) => send(target, { method: 'POST', body: '{}', headers: headers(i) }).then((r) => r.text()),
  ...(bridge ? { bridge: () => K.invoke('plugin:app|version') } : {})
}
const rounds = {}
const calls = __CALLS__
for (let round = 0; round < __ROUNDS__; ++round) {
  const spent = {}
  for (let i = 0; i < calls; ++i) {
    for (const [kind, call] of Object.entries(kinds)) {
      const start = performance.now()
      await call(i)
      spent[kind] = (spent[kind] || 0) + performance.now() - start
    }
  }
  for (const [kind, ms] of Object.entries(spent)) (rounds[kind] ||= []).push(ms)
}
const median = (v) => v.sort((a, b) => a - b)[v.length >> 1]
const figures = Object.fromEntries(Object.entries(rounds).map(([k, v]) => [k, median(v)]))
figures.preflights = bridge ? -1 : ((await send('bench://localhost/counts').then((r) => r.json())).OPTIONS || 0)
// One kind at a time, so that the CPU time spent meanwhile is its own.
for (const alone of bridge ? ['get', 'bridge'] : ['get']) {
  await report('alone-start', alone)
  for (let i = 0; i < calls; ++i) await kinds[alone](i)
  await report('alone-end', alone)
}
await report('calls', { real: bridge, ...figures })
)js";

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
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
    for (auto it = first; it != last; ++it)
      found.push_back(it->second), queue.push_back(it->second);
  }
  return found;
}

// The CPU time that every thread of `root` and of its descendants has had,
// in nanoseconds (the first field of each thread's schedstat).
long long tree_cpu_ns(pid_t root) {
  long long total = 0;
  std::vector<pid_t> processes = descendants(root);
  processes.push_back(root);
  for (pid_t pid : processes) {
    std::error_code error;
    for (const auto& thread :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream schedstat(thread.path() / "schedstat");
      long long ns = 0;
      if (schedstat >> ns) total += ns;
    }
  }
  return total;
}

struct Run {
  double dom_ms = -1, get_ms = -1, post_ms = -1, bridge_ms = -1, preflights = -1;
  double get_cpu_us = -1, bridge_cpu_us = -1;
  long ui_kib = 0, engine_kib = 0;
};

Run run_once(const VirtualDisplay& desktop, const std::string& program, bool real, int index) {
  std::string script = bench_script;
  script.replace(script.find("__CALLS__"), 9, std::to_string(sequential_calls));
  script.replace(script.find("__ROUNDS__"), 10, std::to_string(rounds_per_run));
  const std::string page = test_page(script);
  std::atomic<pid_t> program_pid{-1};
  // Each report comes on a connection thread of its own.
  // The page waits for each report's answer, so the phases never overlap.
  long long alone_start_ns = 0;
  std::map<std::string, long long> alone_cpu_ns;
  std::mutex alone_mutex;
  PageServer server([&](int) { return page; },
                    [&](const std::string& name, const nlohmann::json& kind) {
                      if (name != "alone-start" && name != "alone-end") return;
                      long long now = tree_cpu_ns(program_pid);
                      std::lock_guard lock(alone_mutex);
                      if (name == "alone-start")
                        alone_start_ns = now;
                      else if (kind.is_string())
                        alone_cpu_ns[kind.get<std::string>()] = now - alone_start_ns;
                    });

  auto home = std::filesystem::temp_directory_path() /
              ("kavrin-window-bench-" + std::to_string(getpid())) / std::to_string(index);
  std::filesystem::remove_all(home);
  for (const char* sub : {"data", "config", "cache", "runtime"})
    std::filesystem::create_directories(home / sub);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  std::vector<std::string> env = desktop.environment();
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  env.push_back("KAVRIN_TEST_SERVICE_URL=" + server.url());
  env.push_back("KAVRIN_TEST_IDENTIFIER=app.kavrin.bench-" + std::to_string(index));
  // As in the end-to-end runs: the engine's sandbox refuses root, and a test
  // desktop has no accessibility bus.
  if (::geteuid() == 0) env.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
  env.push_back("NO_AT_BRIDGE=1");

  std::vector<std::string> argv{program};
  if (!real) argv.push_back(server.url());
  const auto log_path = home / "log.txt";
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  double started = now_ms();
  pid_t pid = spawn_process(argv, env, log, log);
  program_pid = pid;
  close(log);

  Run run;
  if (auto dom = server.reports().wait("dom", 60s)) run.dom_ms = dom->get<double>() - started;
  if (auto calls = server.reports().wait("calls", 120s)) {
    run.get_ms = calls->value("get", -1.0);
    run.post_ms = calls->value("post", -1.0);
    run.bridge_ms = calls->value("bridge", -1.0);
    run.preflights = calls->value("preflights", -1.0);
    std::lock_guard lock(alone_mutex);
    auto per_call_us = [&](const char* kind) {
      auto found = alone_cpu_ns.find(kind);
      return found == alone_cpu_ns.end() ? -1.0 : found->second / 1000.0 / sequential_calls;
    };
    run.get_cpu_us = per_call_us("get");
    run.bridge_cpu_us = per_call_us("bridge");
    if (calls->value("real", !real) != real)
      std::fprintf(stderr, "window_bench: the page saw the wrong program\n");
  }
  run.ui_kib = peak_kib(pid);
  for (pid_t child : descendants(pid)) run.engine_kib += peak_kib(child);
  end_process(pid);
  if (run.get_ms < 0) {
    std::ifstream output(log_path);
    std::string text((std::istreambuf_iterator<char>(output)), {});
    std::fprintf(stderr, "window_bench: %s gave no figures; its output:\n%s\n", program.c_str(),
                 text.substr(0, 4000).c_str());
  }
  std::filesystem::remove_all(home);
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Medians {
  double get_ms = -1, post_ms = -1, bridge_ms = -1, get_cpu_us = -1, bridge_cpu_us = -1;
};

// The runs of one program, and their medians printed as one report.
struct Series {
  const char* name;
  bool real;
  std::vector<double> dom, get, post, bridge, preflights, get_cpu, bridge_cpu, ui, engine;

  void add(const Run& run) {
    if (run.dom_ms >= 0) dom.push_back(run.dom_ms);
    if (run.get_ms >= 0) get.push_back(run.get_ms);
    if (run.post_ms >= 0) post.push_back(run.post_ms);
    if (run.bridge_ms >= 0) bridge.push_back(run.bridge_ms);
    if (run.preflights >= 0) preflights.push_back(run.preflights);
    if (run.get_cpu_us >= 0) get_cpu.push_back(run.get_cpu_us);
    if (run.bridge_cpu_us >= 0) bridge_cpu.push_back(run.bridge_cpu_us);
    ui.push_back(run.ui_kib / 1024.0);
    engine.push_back(run.engine_kib / 1024.0);
  }

  Medians report(int runs) const {
    auto per_call = [](const std::vector<double>& ms) {
      return median(ms) * 1000 / sequential_calls;
    };
    std::printf(
        "%-8s exec->DOMContentLoaded %7.1f ms | peak RSS UI %6.1f MiB, web engine %6.1f MiB  "
        "[%zu/%d runs]\n",
        name, median(dom), median(ui), median(engine), get.size(), runs);
    std::printf(
        "%-8s %d sequential calls: GET %6.1f us/call, POST with the bridge's headers %6.1f us/call",
        name, sequential_calls, per_call(get), per_call(post));
    if (real)
      std::printf(", bridge %6.1f us/call (%.2fx GET, %.2fx POST)", per_call(bridge),
                  median(bridge) / median(get), median(bridge) / median(post));
    else
      std::printf(", %.0f preflights", median(preflights));
    std::printf(
        "\n%-8s CPU time per call, all threads of the program and its web engine: GET %6.1f us",
        name, median(get_cpu));
    if (real) std::printf(", bridge %6.1f us", median(bridge_cpu));
    std::printf("\n");
    return {median(get), median(post), median(bridge), median(get_cpu), median(bridge_cpu)};
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <bare program> <real program> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  VirtualDisplay desktop;
  std::printf(
      "window benchmark: medians of %d runs (each the median of %d rounds) on a virtual display\n",
      runs, rounds_per_run);
  // The two programs take turns, so that a machine whose load changes during
  // the benchmark weighs on both alike.
  Series bare_runs{"bare", false}, real_runs{"kavrin", true};
  for (int i = 0; i < runs; ++i) {
    bare_runs.add(run_once(desktop, argv[1], false, i));
    real_runs.add(run_once(desktop, argv[2], true, i));
  }
  Medians bare = bare_runs.report(runs);
  Medians real = real_runs.report(runs);
  std::printf(
      "bridge against the bare program: %.2fx its GET, %.2fx its POST; CPU time %.2fx its GET's\n",
      real.bridge_ms / bare.get_ms, real.bridge_ms / bare.post_ms,
      real.bridge_cpu_us / bare.get_cpu_us);
  std::printf("the program's GET against the bare program's: time %.2fx, CPU time %.2fx\n",
              real.get_ms / bare.get_ms, real.get_cpu_us / bare.get_cpu_us);
  return 0;
}
