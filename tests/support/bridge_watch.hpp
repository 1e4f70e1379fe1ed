// The start of every page that counts the bridge's answers: `stray` collects
// the answers to ids the page does not wait for (a second answer to a call,
// or an answer to a call that must get none: the bridge warns "no callback
// registered"), `errors` what the page wrote with console.error. While
// `onMissingCallback` is set, such a warning goes to it instead (a page that
// probes its own callback store).
#pragma once

namespace kavrin::testing {

inline constexpr const char* bridge_watch_script = R"js(
const stray = []
const errors = []
let onMissingCallback = null
console.error = (...args) => errors.push(args.map(String).join(' '))
console.warn = (text) => {
  if (!String(text).includes('no callback registered')) return
  if (onMissingCallback) onMissingCallback()
  else stray.push(String(text))
}
)js";

}  // namespace kavrin::testing
