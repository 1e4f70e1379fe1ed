// A small stand-in for a browser page: the shell's filled scripts run in a vm
// context whose window has a fetch stub, crypto and the message channels.
import vm from 'node:vm'
import { readFileSync } from 'node:fs'
import { webcrypto } from 'node:crypto'

const root = process.env.KAVRIN_SOURCE_DIR ?? new URL('../..', import.meta.url).pathname
const source = (name) => readFileSync(`${root}/src/main/scripts/${name}.js`, 'utf8')

export const KEY = 'Hw0rld.-:+=^!/*?&<>('

const replace = (text, placeholder, value) => text.split(placeholder).join(value)
const scriptValue = (json) => `JSON.parse('${json.replace(/[\\']/g, (c) => '\\' + c)}')`
const json = JSON.stringify

export function filled(name, os = 'linux', key = KEY) {
  switch (name) {
    case 'bridge_init': {
      let s = replace(source('bridge_init'), '__RAW_process_ipc_message_fn__', source('process_ipc_message'))
      s = replace(s, '__TEMPLATE_os_name__', scriptValue(json(os)))
      s = replace(s, '__TEMPLATE_fetch_channel_data_command__', scriptValue(json('plugin:__KAVRIN_CHANNEL__|fetch')))
      return replace(s, '__TEMPLATE_invoke_key__', scriptValue(json(key)))
    }
    case 'ipc_post':
    case 'drag_region':
      return replace(source(name), '__TEMPLATE_os_name__', json(os))
    case 'metadata':
      return replace(replace(source(name), '__TEMPLATE_window_label__', '"main"'), '__TEMPLATE_webview_label__', '"main"')
    case 'pattern':
      return replace(source(name), '__TEMPLATE_pattern__', '{"pattern":"brownfield"}')
    case 'isolation':
      return replace(source(name), '__TEMPLATE_isolation_origin__', '""')
    case 'core_init': {
      const s = replace(source(name), '__TEMPLATE_os_name__', json(os))
      return replace(replace(s, '__TEMPLATE_protocol_scheme__', '"http"'), '__TEMPLATE_invoke_key__', json(key))
    }
    case 'path_plugin':
      return replace(replace(source(name), '__TEMPLATE_sep__', json(os === 'windows' ? '\\' : '/')),
        '__TEMPLATE_delimiter__', json(os === 'windows' ? ';' : ':'))
    case 'notification_init':
      return replace(source(name), '__TEMPLATE_windows__', 'true')
    default:
      return source(name)
  }
}

const bundlePieces = ['pattern', 'isolation', 'core_init', 'event_init']
const pluginScripts = ['notification_init', 'path_plugin', 'event_plugin', 'drag_region']
export const apiScripts = ['global_api', 'autostart_api', 'notification_api', 'process_api', 'updater_api']

// The scripts of a page in registration order; `upTo` stops before a name.
export function pageScripts(os, { bundle = bundlePieces, plugins = pluginScripts, api = apiScripts } = {}) {
  const bundleText = '(function () {\n' + bundle.map((n) => filled(n, os)).join('\n') + '\n})()'
  return [
    filled('ipc_post', os), filled('marker'), filled('bridge_init', os), filled('metadata'), bundleText,
    ...plugins.map((n) => `(function () { ${filled(n, os)} })();`),
    ...api.map((n) => filled(n, os))
  ]
}

// Just enough of an element for the drag-region walk.
export class HTMLElement {
  constructor(tagName, attributes = {}) {
    this.tagName = tagName
    this.attributes = attributes
  }

  hasAttribute(name) { return name in this.attributes }
  getAttribute(name) { return name in this.attributes ? this.attributes[name] : null }
}

// `answer(cmd, request)` gives the shell's reply: { status?, type, body, ok }.
export function makePage({ os = 'linux', answer, scripts, fetchFails = false, dom = {} } = {}) {
  const page = { posted: [], warnings: [], errors: [], fetches: [], timers: [], listeners: {} }
  const sandbox = {
    console: {
      warn: (...a) => page.warnings.push(a.join(' ')),
      error: (...a) => page.errors.push(a.join(' ')),
      log: console.log
    },
    crypto: webcrypto,
    Headers,
    fetch: async (url, init) => {
      page.fetches.push({ url, init })
      if (fetchFails) throw new TypeError('Failed to fetch')
      const reply = await (answer ?? (() => ({ ok: true, type: 'application/json', body: 'null' })))(url, init)
      return new Response(reply.body, {
        status: reply.status ?? 200,
        headers: { 'Content-Type': reply.type, 'Kavrin-Response': reply.ok ? 'ok' : 'error' }
      })
    },
    setTimeout: (fn, ms) => page.timers.push({ fn, ms }),
    webkit: { messageHandlers: { ipc: { postMessage: (text) => page.posted.push(text) } } },
    chrome: { webview: { postMessage: (text) => page.posted.push(text) } },
    HTMLElement,
    document: { addEventListener: (type, listener) => { page.listeners[type] = listener } },
    ...dom
  }
  page.context = vm.createContext(sandbox)
  page.run = (code) => vm.runInContext(code, page.context)
  page.run('globalThis.window = globalThis')
  for (const script of scripts ?? pageScripts(os)) page.run(script)
  // Runs the timers due now (the page's own setTimeout is recorded, not real).
  page.tick = () => page.timers.splice(0).forEach((t) => t.fn())
  return page
}

// Settles pending promise chains, including the fetch stub's.
export const settle = () => new Promise((resolve) => setImmediate(resolve))

// The shell's side of a scheme request, decoded for assertions.
export function request(fetchEntry) {
  const { url, init } = fetchEntry
  // fetch takes a Headers object or a plain one; read both as fetch would.
  const headers = new Headers(init.headers)
  const cmd = decodeURIComponent(url.replace(/^ipc:\/\/localhost\/|^http:\/\/ipc\.localhost\//, ''))
  return {
    url, cmd, headers, body: init.body,
    args: headers.get('Content-Type') === 'application/json' ? JSON.parse(init.body) : init.body
  }
}

// A fetch answer function that routes commands to handlers returning values.
export function router(routes, calls = []) {
  return (url, init) => {
    const req = request({ url, init })
    calls.push(req)
    const handler = routes[req.cmd]
    if (!handler) return { ok: false, type: 'application/json', body: JSON.stringify(`Command ${req.cmd} not found`) }
    return { ok: true, type: 'application/json', body: JSON.stringify(handler(req.args) ?? null) }
  }
}
