// A soak of the bridge in the real program: its page makes blocks of calls
// mixed over both transports, checks every answer, and after each block
// reports what is left: calls without an answer, stray answers, the page's
// own callback store, and the application's tables (through the test program's
// probe plug-in); meanwhile the harness reads the program's resident memory.
// Shared by the end-to-end test (one block) and the soak benchmark (ten).
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bridge_watch.hpp"
#include "support/page_server.hpp"
#include "support/test_program.hpp"

namespace kavrin::testing {

// The page's bridge calls go over the scheme transport as `K.invoke` sends
// them; its posted messages are made by hand, with the invoke key that the
// page reads from the first scheme call's headers, since the bridge script
// turns to that transport only once the scheme has failed, for good.
//
// Each slot of `plan` is one call. Granted and refused commands on both
// transports; "channel" streams two small and two large messages (the large
// ones parked in the channel data store and fetched over the scheme);
// "large answer" is a posted call whose object answer is parked and fetched
// the same way; the wrong-key calls must get no answer at all: a posted one
// names callback ids that the page never registered (an answer would land in
// `stray`), a scheme one is a fetch that must never settle with a response.
//
// The page-side callback store is counted by probing every callback id the
// bridge has drawn (the page watches crypto.getRandomValues, where the bridge
// takes its ids): an id whose probe draws the "no callback registered"
// warning is gone from the store.
inline constexpr const char* soak_script = R"js(
const C = window.__KAVRIN__.core
const realFetch = window.fetch.bind(window)
const realRandom = crypto.getRandomValues.bind(crypto)
let drawn = []
crypto.getRandomValues = (array) => {
  realRandom(array)
  if (array instanceof Uint32Array && array.length === 1) drawn.push(array[0])
  return array
}
let live = []
function countCallbacks() {
  const ids = live.concat(drawn)
  drawn = []
  live = []
  let missing = false
  onMissingCallback = () => { missing = true }
  for (const id of ids) {
    missing = false
    K.runCallback(id, { index: -1 })
    if (!missing) live.push(id)
  }
  onMissingCallback = null
  return live.length
}

let invokeKey = null
window.fetch = (url, init) => {
  invokeKey = new Headers(init.headers).get('Kavrin-Invoke-Key')
  window.fetch = realFetch
  return realFetch(url, init)
}
const version = await K.invoke('plugin:app|version')
if (!invokeKey) throw new Error('the scheme call carried no invoke key')

function post(cmd, payload, key = invokeKey) {
  return new Promise((resolve, reject) => {
    const callback = K.transformCallback((v) => { resolve(v); K.unregisterCallback(error) }, true)
    const error = K.transformCallback((e) => { reject(e); K.unregisterCallback(callback) }, true)
    window.ipc.postMessage(JSON.stringify({ cmd, callback, error, payload, options: null, __KAVRIN_INVOKE_KEY__: key }))
  })
}

const wrongKey = 'soak-wrong-key'
const wrongKeyCalls = { sent: 0, answered: 0, failed: 0 }
function wrongKeyScheme() {
  ++wrongKeyCalls.sent
  realFetch(K.convertFileSrc('plugin:app|version', 'ipc'), {
    method: 'POST', body: '{}',
    headers: { 'Content-Type': 'application/json', 'Kavrin-Callback': '1', 'Kavrin-Error': '2', 'Kavrin-Invoke-Key': wrongKey }
  }).then(() => ++wrongKeyCalls.answered, () => ++wrongKeyCalls.failed)
}
function wrongKeyPost() {
  ++wrongKeyCalls.sent
  const [callback, error] = realRandom(new Uint32Array(2))
  window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback, error, payload: {}, options: null, __KAVRIN_INVOKE_KEY__: wrongKey }))
}

function rightBytes(buffer, n) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== n) return false
  const bytes = new Uint8Array(buffer)
  for (let i = 0; i < n; ++i) if (bytes[i] !== ((i * 7) & 255)) return false
  return true
}
// 9,000 bytes of JSON and 1,500 raw bytes are over the channel's limits.
function streamed(send) {
  const messages = []
  let all
  const received = new Promise((resolve) => (all = resolve))
  const channel = new C.Channel((m) => { if (messages.push(m) === 4) all() })
  return Promise.all([send('plugin:probe|stream', { onMessage: channel, json: [64, 9000], bytes: [16, 1500] }), received])
    .then(([sent]) => sent === 4 && messages[0] === 'k'.repeat(62) && messages[1] === 'k'.repeat(8998) &&
      rightBytes(messages[2], 16) && rightBytes(messages[3], 1500))
}
const refusal = 'Command plugin:process|exit not allowed by ACL'
const refused = (p) => p.then(() => false, (e) => e === refusal)
const large = { text: 'y'.repeat(12000), n: 1 }
const small = { text: 'small', n: 2 }
const invoke = (cmd, payload) => K.invoke(cmd, payload)
const kinds = {
  'scheme granted': () => K.invoke('plugin:app|version').then((v) => v === version),
  'post granted': () => post('plugin:app|version', {}).then((v) => v === version),
  'scheme refused': () => refused(K.invoke('plugin:process|exit')),
  'post refused': () => refused(post('plugin:process|exit', {})),
  'scheme channel': () => streamed(invoke),
  'post channel': () => streamed(post),
  'post large answer': () => post('plugin:probe|echo', { value: large }).then((v) => v.text === large.text && v.n === 1),
  'post small answer': () => post('plugin:probe|echo', { value: small }).then((v) => v.text === small.text && v.n === 2),
  'scheme wrong key': wrongKeyScheme,
  'post wrong key': wrongKeyPost
}
const plan = ['scheme granted', 'post granted', 'scheme refused', 'post refused', 'scheme channel',
  'post large answer', 'scheme granted', 'post granted', 'scheme wrong key', 'post channel',
  'scheme granted', 'post granted', 'post small answer', 'scheme refused', 'post refused',
  'scheme channel', 'post large answer', 'scheme granted', 'post granted', 'post wrong key']

// Calls go out in waves of `wave` at once; a wave waits for its answers.
async function block(calls, wave) {
  const start = performance.now()
  const tally = { calls, answered: 0, right: 0, unanswered: 0, wrong: [] }
  for (let at = 0; at < calls; at += wave) {
    const pending = new Set()
    const waves = []
    for (let i = at; i < Math.min(calls, at + wave); ++i) {
      const kind = plan[i % plan.length]
      const call = kinds[kind]()
      if (!call) continue
      const entry = { kind }
      pending.add(entry)
      waves.push(call.then((ok) => ok, (e) => 'threw ' + String(e)).then((ok) => {
        pending.delete(entry)
        ++tally.answered
        if (ok === true) ++tally.right
        else if (tally.wrong.length < 5) tally.wrong.push({ kind, ok })
      }))
    }
    let timer
    await Promise.race([Promise.all(waves), new Promise((r) => (timer = setTimeout(r, __WAVE_LIMIT_MS__)))])
    clearTimeout(timer)
    tally.unanswered += pending.size
    for (const entry of pending) if (tally.wrong.length < 5) tally.wrong.push({ kind: entry.kind, ok: 'no answer' })
  }
  tally.ms = performance.now() - start
  // Time for answers that should not come to arrive.
  await sleep(1000)
  tally.tables = await K.invoke('plugin:probe|tables')
  tally.callbacks = countCallbacks()
  tally.stray = stray.length
  tally.wrongKey = { ...wrongKeyCalls }
  tally.errors = errors.slice(0, 5)
  tally.errorCount = errors.length
  return tally
}

for (let i = 1; i <= __BLOCKS__; ++i) await report('block', { block: i, ...(await block(__CALLS__, __WAVE__)) })
await report('done', true)
)js";

// What the run saw: one record per block (the page's tally, with the
// program's resident memory after the block in "ui rss kib" and its web
// engine's in "engine rss kib"), the program's count of wrong-key lines on
// stderr, and the page's error if it had one.
struct SoakResult {
  std::vector<nlohmann::json> blocks;
  int wrong_key_lines = 0;
  nlohmann::json page_error;
  bool finished = false;
};

// The "VmRSS" of /proc/<pid>/status in KiB, 0 when it cannot be read.
inline long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

struct SoakOptions {
  int blocks = 1;
  int calls_per_block = 10000;
  int wave = 500;
  std::chrono::seconds limit{600};                            // for the whole run
  std::function<void(const nlohmann::json& block)> on_block;  // as each block comes in
};

inline std::string soak_page(const SoakOptions& options) {
  std::string script = std::string(bridge_watch_script) + soak_script;
  auto fill = [&](std::string_view name, long value) {
    script.replace(script.find(name), name.size(), std::to_string(value));
  };
  fill("__BLOCKS__", options.blocks);
  fill("__CALLS__", options.calls_per_block);
  fill("__WAVE__", options.wave);
  fill("__WAVE_LIMIT_MS__", 120000);
  return test_page(script);
}

inline SoakResult run_bridge_soak(const VirtualDisplay& desktop, const SoakOptions& options) {
  SoakResult result;
  std::mutex mutex;
  std::unique_ptr<ProgramRun> run;
  pid_t program = -1;
  const std::string page = soak_page(options);
  PageServer server([&](int) { return page; },
                    [&](const std::string& name, const nlohmann::json& value) {
                      if (name != "block") return;
                      // The page waits for this answer: nothing of the soak runs meanwhile.
                      std::lock_guard lock(mutex);
                      nlohmann::json block = value;
                      block["ui rss kib"] = resident_kib(program);
                      long engine = 0;
                      for (pid_t pid : run->processes(false))
                        if (pid != program) engine += resident_kib(pid);
                      block["engine rss kib"] = engine;
                      if (options.on_block) options.on_block(block);
                      result.blocks.push_back(std::move(block));
                    });
  {
    std::lock_guard lock(mutex);
    run = std::make_unique<ProgramRun>(desktop, unique_identifier("soak"), server.url());
    program = run->start();
  }
  result.finished = server.reports().wait("done", options.limit).has_value();
  result.page_error = server.reports().get("page-error");
  ProgramRun::end(program);
  std::ifstream log(run->folder() / "log-1.txt");
  for (std::string line; std::getline(log, line);)
    if (line.find("invoke key mismatch") != std::string::npos &&
        line.find("soak-wrong-key") != std::string::npos)
      ++result.wrong_key_lines;
  std::lock_guard lock(mutex);
  return result;
}

}  // namespace kavrin::testing
