import { test } from 'node:test'
import assert from 'node:assert/strict'
import { KEY, makePage, request, settle, filled } from './page.mjs'

const json = (value) => ({ ok: true, type: 'application/json', body: JSON.stringify(value) })

test('a call goes over the ipc scheme with the bridge headers and a JSON body', async () => {
  for (const [os, url] of [['linux', 'ipc://localhost/plugin%3Ademo%7Crun'], ['windows', 'http://ipc.localhost/plugin%3Ademo%7Crun']]) {
    const page = makePage({ os, answer: () => json({ done: true }) })
    const answer = await page.run(`__KAVRIN_INTERNALS__.invoke('plugin:demo|run', {
      map: new Map([['k', 1]]), bytes: new Uint8Array([1, 2]), buffer: new Uint8Array([3, 4]).buffer,
      hooked: { __KAVRIN_TO_IPC_KEY__: () => 'hook' }, plain: 'x'
    }, { headers: { 'X-Extra': 'e', 'content-type': 'text/plain', 'kavrin-invoke-key': 'forged' } })`)
    assert.deepEqual({ ...answer }, { done: true })
    const req = request(page.fetches[0])
    assert.equal(req.url, url)
    assert.equal(page.fetches[0].init.method, 'POST')
    assert.equal(req.headers.get('Content-Type'), 'application/json')
    assert.equal(req.headers.get('X-Extra'), 'e')
    assert.equal(req.headers.get('Kavrin-Invoke-Key'), KEY)
    assert.match(req.headers.get('Kavrin-Callback'), /^\d+$/)
    assert.match(req.headers.get('Kavrin-Error'), /^\d+$/)
    assert.notEqual(req.headers.get('Kavrin-Callback'), req.headers.get('Kavrin-Error'))
    assert.equal(page.fetches[0].init.body, '{"map":{"k":1},"bytes":[1,2],"buffer":[3,4],"hooked":"hook","plain":"x"}')
  }
})

test('arrays, buffers and typed arrays travel as octet-stream, unchanged', async () => {
  const page = makePage()
  page.run(`globalThis.payloads = [[1, 2], new ArrayBuffer(3), new Uint16Array([7]), new DataView(new ArrayBuffer(1))]
    for (const p of payloads) __KAVRIN_INTERNALS__.invoke('plugin:demo|bytes', p)`)
  await settle()
  const payloads = page.run('payloads')
  assert.equal(page.fetches.length, 4)
  page.fetches.forEach((f, i) => {
    assert.equal(request(f).headers.get('Content-Type'), 'application/octet-stream')
    assert.equal(f.init.body, payloads[i])
  })
})

test('the answer status picks the callback and the content type how the body is read', async () => {
  const replies = {
    'plugin:a|json': { ok: true, type: 'application/json', body: '[1,2]' },
    'plugin:a|text': { ok: false, type: 'text/plain', body: 'missing Origin header' },
    'plugin:a|bytes': { ok: true, type: 'application/octet-stream', body: new Uint8Array([9, 8]) },
    'plugin:a|refused': { ok: false, type: 'application/json', body: '"Command plugin:a|refused not allowed by ACL"' }
  }
  const page = makePage({ answer: (url, init) => replies[request({ url, init }).cmd] })
  const invoke = (cmd) => page.run(`__KAVRIN_INTERNALS__.invoke('${cmd}')`)
  assert.deepEqual([...(await invoke('plugin:a|json'))], [1, 2])
  await assert.rejects(invoke('plugin:a|text'), (e) => e === 'missing Origin header')
  assert.deepEqual([...new Uint8Array(await invoke('plugin:a|bytes'))], [9, 8])
  await assert.rejects(invoke('plugin:a|refused'), (e) => e === 'Command plugin:a|refused not allowed by ACL')
  assert.equal(page.warnings.length, 0)
})

test('settling a call removes its other callback', async () => {
  const page = makePage({ answer: () => json(1) })
  await page.run(`__KAVRIN_INTERNALS__.invoke('plugin:a|b')`)
  const req = request(page.fetches[0])
  page.run(`__KAVRIN_INTERNALS__.runCallback(${req.headers.get('Kavrin-Error')}, 'late')`)
  page.run(`__KAVRIN_INTERNALS__.runCallback(${req.headers.get('Kavrin-Callback')}, 'again')`)
  assert.equal(page.warnings.length, 2)
  assert.match(page.warnings[0], /no callback/)
})

test('after a failed fetch the call is posted, and later calls go straight to the post-message transport', async () => {
  for (const [os, handler] of [['linux', 'webkit'], ['windows', 'chrome']]) {
    const page = makePage({ os, fetchFails: true })
    const pending = page.run(`__KAVRIN_INTERNALS__.invoke('plugin:a|first', { n: new Uint8Array([5]) }, { headers: { h: 'v' } })`)
    await settle()
    assert.equal(page.fetches.length, 1)
    assert.equal(page.warnings.length, 1)
    assert.equal(page.posted.length, 1, handler)
    const message = JSON.parse(page.posted[0])
    assert.deepEqual(Object.keys(message).sort(), ['__KAVRIN_INVOKE_KEY__', 'callback', 'cmd', 'error', 'options', 'payload'])
    assert.equal(message.__KAVRIN_INVOKE_KEY__, KEY)
    assert.equal(message.cmd, 'plugin:a|first')
    assert.deepEqual(message.payload, { n: [5] })
    assert.deepEqual(message.options, { headers: { h: 'v' }, customProtocolIpcBlocked: true })

    page.run(`__KAVRIN_INTERNALS__.runCallback(${message.callback}, 'posted answer')`)
    assert.equal(await pending, 'posted answer')

    page.run(`__KAVRIN_INTERNALS__.invoke('plugin:a|second', [1, 2])`)
    await settle()
    assert.equal(page.fetches.length, 1, 'the scheme is not tried again')
    assert.deepEqual(JSON.parse(page.posted[1]).payload, [1, 2])
  }
})

test('the send function does not show the key in its source', () => {
  const page = makePage()
  const text = page.run('String(__KAVRIN_INTERNALS__.postMessage)')
  assert.ok(text.includes('invokeKey'))
  assert.ok(!text.includes(KEY))
  assert.throws(() => page.run(`'use strict'; __KAVRIN_INTERNALS__.postMessage = () => {}`))
  assert.equal(page.run('Object.keys(__KAVRIN_INTERNALS__).includes("postMessage")'), false)
})

test('calls made before ipc exists wait in a 50 ms queue and then go out in order', () => {
  // Without the pattern script nothing defines ipc yet.
  const page = makePage({
    scripts: [filled('marker'), filled('core_init'), 'globalThis.sent = []']
  })
  page.run(`__KAVRIN_INTERNALS__.invoke('plugin:a|one'); __KAVRIN_INTERNALS__.invoke('plugin:a|two')`)
  assert.deepEqual(page.timers.map((t) => t.ms), [50])
  page.tick()
  assert.deepEqual(page.timers.map((t) => t.ms), [50], 'retried while ipc is missing')
  page.run(`Object.defineProperty(__KAVRIN_INTERNALS__, 'ipc', { value: (m) => sent.push(m.cmd) })
    __KAVRIN_INTERNALS__.invoke('plugin:a|three')`)
  assert.deepEqual([...page.run('sent')], [], 'a later call does not overtake the queue')
  page.tick()
  assert.deepEqual([...page.run('sent')], ['plugin:a|one', 'plugin:a|two', 'plugin:a|three'])
  assert.equal(page.timers.length, 0)
})

test('callback ids come from the random source and convertFileSrc follows the platform', () => {
  const linux = makePage()
  const ids = linux.run(`[1, 2, 3].map(() => __KAVRIN_INTERNALS__.transformCallback(() => {}))`)
  assert.equal(new Set(ids).size, 3)
  for (const id of ids) assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff)
  assert.equal(linux.run(`__KAVRIN_INTERNALS__.convertFileSrc('C:/a b.png')`), 'asset://localhost/C%3A%2Fa%20b.png')
  assert.equal(makePage({ os: 'windows' }).run(`__KAVRIN_INTERNALS__.convertFileSrc('x', 'kavrin')`), 'http://kavrin.localhost/x')
  assert.equal(linux.run('window.isKavrin'), true)
  assert.deepEqual({ ...linux.run('__KAVRIN_INTERNALS__.metadata.currentWebview') }, { windowLabel: 'main', label: 'main' })
  assert.equal(makePage({ os: 'windows' }).run('__KAVRIN_INTERNALS__.plugins.path.sep'), '\\')
})
