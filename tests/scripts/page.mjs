// A small stand-in for a browser page: the program's filled scripts run in a vm
// context whose window has a fetch stub, crypto and the message channels.
import vm from 'node:vm'
import { readFileSync } from 'node:fs'
import { webcrypto } from 'node:crypto'

// The program's own filled texts, which the build writes (tests/CMakeLists.txt).
const folder = process.env.KAVRIN_FILLED_SCRIPTS
if (!folder) throw new Error('KAVRIN_FILLED_SCRIPTS must name the folder of the filled page scripts')
const load = (os) => JSON.parse(readFileSync(`${folder}/${os}.json`, 'utf8'))
const filledScripts = { linux: load('linux'), windows: load('windows') }

export const KEY = filledScripts.linux.invoke_key

// A script that a test may run alone: 'marker' or 'core_init'.
export function filled(name, os = 'linux') {
  return filledScripts[os].alone[name]
}

export const apiScripts = ['global_api', 'autostart_api', 'notification_api', 'process_api', 'updater_api']

// The scripts of a page in registration order; `api` keeps only these API scripts.
export function pageScripts(os, { api = apiScripts } = {}) {
  return filledScripts[os].page
    .filter(({ name }) => !apiScripts.includes(name) || api.includes(name))
    .map(({ text }) => text)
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

// `answer(cmd, request)` gives the program's reply: { status?, type, body, ok }.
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

// The program's side of a scheme request, decoded for assertions.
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
