import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makePage, pageScripts, router, settle, apiScripts, HTMLElement } from './page.mjs'

const plain = (value) => JSON.parse(JSON.stringify(value))

test('a channel hands messages over in index order and goes away at its end', () => {
  const page = makePage()
  page.run(`globalThis.got = []
    globalThis.channel = new __KAVRIN__.core.Channel((m) => got.push(m))`)
  const id = page.run('channel.id')
  const send = (record) => page.run(`__KAVRIN_INTERNALS__.runCallback(${id}, ${record})`)
  send('{ message: "b", index: 1 }')
  send('{ end: true, index: 3 }')
  assert.deepEqual(plain(page.run('got')), [])
  send('{ message: "a", index: 0 }')
  assert.deepEqual(plain(page.run('got')), ['a', 'b'])
  send('{ message: "c", index: 2 }')
  assert.deepEqual(plain(page.run('got')), ['a', 'b', 'c'])
  assert.equal(page.warnings.length, 0)
  send('{ message: "late", index: 3 }')
  assert.equal(page.warnings.length, 1, 'unregistered once the end index was reached')

  // An end record that is the next index closes at once.
  page.run('globalThis.other = new __KAVRIN__.core.Channel(() => {})')
  page.run(`__KAVRIN_INTERNALS__.runCallback(other.id, { end: true, index: 0 })`)
  page.run(`__KAVRIN_INTERNALS__.runCallback(other.id, { message: 1, index: 0 })`)
  assert.equal(page.warnings.length, 2)
})

test('a channel and a resource serialise for the program', async () => {
  const calls = []
  const page = makePage({ answer: router({ 'plugin:demo|stream': () => 1, 'plugin:resources|close': () => null }, calls) })
  await page.run(`globalThis.channel = new __KAVRIN__.core.Channel()
    __KAVRIN__.core.invoke('plugin:demo|stream', { onEvent: channel })`)
  assert.deepEqual(calls[0].args, { onEvent: `__CHANNEL__:${page.run('channel.id')}` })
  await page.run('new __KAVRIN__.core.Resource(42).close()')
  assert.deepEqual([calls[1].cmd, calls[1].args], ['plugin:resources|close', { rid: 42 }])
})

test('listen registers a handler, events reach it, and unlisten forgets it on both sides', async () => {
  const calls = []
  const page = makePage({ answer: router({ 'plugin:event|listen': () => 7, 'plugin:event|unlisten': () => null, 'plugin:event|emit_to': () => null }, calls) })
  await page.run(`globalThis.events = []
    __KAVRIN__.event.listen('ready', (e) => events.push(e)).then((u) => { globalThis.unlisten = u })`)
  await settle()
  const listenArgs = calls[0].args
  assert.deepEqual({ ...listenArgs, handler: 0 }, { event: 'ready', target: { kind: 'Any' }, handler: 0 })
  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'ready', payload: 'p' }, [7, 99])`)
  assert.deepEqual(plain(page.run('events')), [{ event: 'ready', payload: 'p', id: 7 }])
  await page.run('unlisten()')
  assert.deepEqual([calls[1].cmd, calls[1].args], ['plugin:event|unlisten', { event: 'ready', eventId: 7 }])
  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'ready', payload: 'q' }, [7])`)
  assert.equal(page.run('events.length'), 1)
  await page.run(`__KAVRIN__.event.emitTo('main', 'hello', 1)`)
  assert.deepEqual(calls[2].args, { target: { kind: 'AnyLabel', label: 'main' }, event: 'hello', payload: 1 })
})

test('window, webview, path and app calls name their commands and the current labels', async () => {
  const calls = []
  const page = makePage({
    answer: router({
      'plugin:window|minimize': () => null,
      'plugin:window|inner_size': () => ({ width: 10, height: 20 }),
      'plugin:webview|webview_position': () => ({ x: 1, y: 2 }),
      'plugin:path|resolve_directory': () => '/home/u/.local/share/app',
      'plugin:path|join': () => 'a/b',
      'plugin:app|bundle_type': () => 'deb'
    }, calls)
  })
  await page.run('__KAVRIN__.window.getCurrentWindow().minimize()')
  const size = await page.run('__KAVRIN__.window.getCurrentWindow().innerSize()')
  assert.equal(size.type, 'Physical')
  assert.equal(size.width * size.height, 200)
  await page.run('__KAVRIN__.webview.getCurrentWebview().position()')
  await page.run('__KAVRIN__.path.appDataDir()')
  assert.equal(await page.run(`__KAVRIN__.path.join('a', 'b')`), 'a/b')
  assert.equal(await page.run('__KAVRIN__.app.getBundleType()'), 'deb')
  assert.deepEqual(calls.map((c) => [c.cmd, c.args]), [
    ['plugin:window|minimize', { label: 'main' }],
    ['plugin:window|inner_size', { label: 'main' }],
    ['plugin:webview|webview_position', { label: 'main' }],
    ['plugin:path|resolve_directory', { directory: 14 }],
    ['plugin:path|join', { paths: ['a', 'b'] }],
    ['plugin:app|bundle_type', {}]
  ])
  assert.equal(page.run('__KAVRIN__.path.sep()'), '/')
})

test('plug-in API scripts do nothing on a page without the global object', () => {
  const scripts = pageScripts('linux', { api: apiScripts.slice(1) })
  const page = makePage({ scripts })
  assert.equal(page.run(`'__KAVRIN__' in window`), false)
  assert.equal(page.errors.length, 0)
})

test('plug-in API members are read-only and call their commands', async () => {
  const calls = []
  const page = makePage({
    answer: router({
      'plugin:autostart|enable': () => null,
      'plugin:autostart|is_enabled': () => true,
      'plugin:process|exit': () => null,
      'plugin:process|restart': () => null
    }, calls)
  })
  await page.run('__KAVRIN__.autostart.enable()')
  assert.equal(await page.run('__KAVRIN__.autostart.isEnabled()'), true)
  await page.run('__KAVRIN__.process.exit()')
  await page.run('__KAVRIN__.process.relaunch()')
  assert.deepEqual(calls.map((c) => [c.cmd, c.args]), [
    ['plugin:autostart|enable', {}], ['plugin:autostart|is_enabled', {}],
    ['plugin:process|exit', { code: 0 }], ['plugin:process|restart', {}]
  ])
  assert.throws(() => page.run(`'use strict'; __KAVRIN__.process = null`))
  for (const member of ['autostart', 'notification', 'process', 'updater']) {
    assert.equal(page.run(`Object.getOwnPropertyDescriptor(__KAVRIN__, '${member}').writable`), false)
  }
})

test('the updater object downloads over a channel, installs, and closes what it holds', async () => {
  const calls = []
  const metadata = { rid: 5, currentVersion: '1.5.0', version: '1.6.0', date: null, body: 'notes', rawJson: {} }
  const page = makePage({
    answer: router({
      'plugin:updater|check': () => metadata,
      'plugin:updater|download': () => 9,
      'plugin:updater|install': () => null,
      'plugin:resources|close': () => null
    }, calls)
  })
  page.run(`globalThis.progress = []`)
  await page.run(`__KAVRIN__.updater.check({ headers: { 'X-Token': 't' }, timeout: 5 }).then((u) => { globalThis.update = u })`)
  assert.deepEqual(calls[0].args, { headers: [['x-token', 't']], timeout: 5 })
  assert.equal(page.run('update.version'), '1.6.0')
  await assert.rejects(page.run('update.install()'), /Update.install called before Update.download/)

  await page.run(`update.download((e) => progress.push(e), { headers: [['Accept', 'x']] })`)
  const download = calls[1].args
  assert.match(download.onEvent, /^__CHANNEL__:\d+$/)
  assert.deepEqual({ ...download, onEvent: '' }, { onEvent: '', rid: 5, headers: [['accept', 'x']] })
  const channelId = download.onEvent.split(':')[1]
  page.run(`__KAVRIN_INTERNALS__.runCallback(${channelId}, { message: { event: 'Finished' }, index: 0 })`)
  assert.deepEqual(plain(page.run('progress')), [{ event: 'Finished' }])

  await page.run('update.install({ restartAfterInstall: false })')
  assert.deepEqual(calls[2].args, { updateRid: 5, bytesRid: 9, restartAfterInstall: false })
  await page.run('update.download()')
  await page.run('update.close()')
  assert.deepEqual(calls.slice(-2).map((c) => c.args), [{ rid: 9 }, { rid: 5 }])

  const none = makePage({ answer: router({ 'plugin:updater|check': () => null }) })
  assert.equal(await none.run('__KAVRIN__.updater.check()'), null)
})

test('Notification is replaced: denied after load, granted once requested, read-only', async () => {
  const calls = []
  const page = makePage({
    answer: router({ 'plugin:notification|request_permission': () => 'granted', 'plugin:notification|notify': () => null }, calls)
  })
  assert.equal(page.run('Notification.permission'), 'denied')
  assert.throws(() => page.run(`Notification.permission = 'granted'`), /Readonly property/)
  assert.equal(await page.run('Notification.requestPermission()'), 'granted')
  assert.equal(page.run('Notification.permission'), 'granted')
  page.run(`new Notification('Hi', { body: 'there' })`)
  await settle()
  assert.deepEqual([calls[1].cmd, calls[1].args], ['plugin:notification|notify', { options: { body: 'there', title: 'Hi' } }])
  assert.equal(await page.run('__KAVRIN__.notification.isPermissionGranted()'), true)
})

test('presses on drag regions move or maximise the window; other presses are left alone', async () => {
  const calls = []
  const page = makePage({ answer: router({ 'plugin:window|start_dragging': () => null, 'plugin:window|internal_toggle_maximize': () => null }, calls) })
  const el = (tag, attrs) => new HTMLElement(tag, attrs)
  const bar = el('DIV', { 'data-kavrin-drag-region': '' })
  const deep = el('HEADER', { 'data-kavrin-drag-region': 'deep' })
  const cases = [
    // [path from target outwards, button, click count, expected command]
    [[bar], 0, 1, 'start_dragging'],
    [[bar], 0, 2, 'internal_toggle_maximize'],
    [[bar], 0, 3, null],
    [[bar], 2, 1, null],
    [[el('SPAN', {}), bar], 0, 1, null],
    [[el('SPAN', {}), deep], 0, 1, 'start_dragging'],
    [[el('BUTTON', {}), deep], 0, 1, null],
    [[el('BUTTON', { 'data-kavrin-drag-region': 'true' }), deep], 0, 1, 'start_dragging'],
    [[el('DIV', { role: 'button' }), deep], 0, 1, null],
    [[el('DIV', { tabindex: '-1' }), deep], 0, 1, 'start_dragging'],
    [[el('DIV', { contenteditable: 'false' }), deep], 0, 1, 'start_dragging'],
    [[el('DIV', { 'data-kavrin-drag-region': 'false' }), deep], 0, 1, null],
    [[el('DIV', { 'data-kavrin-drag-region': 'other' }), deep], 0, 1, 'start_dragging'],
    [['text node', el('DIV', {}), { not: 'an element' }], 0, 1, null]
  ]
  for (const [path, button, detail, expected] of cases) {
    const before = calls.length
    let prevented = false
    page.listeners.mousedown({
      button, detail, composedPath: () => path,
      preventDefault: () => { prevented = true }, stopImmediatePropagation: () => {}
    })
    await settle()
    const sent = calls.slice(before).map((c) => c.cmd)
    assert.deepEqual(sent, expected ? [`plugin:window|${expected}`] : [], JSON.stringify(path))
    assert.equal(prevented, expected !== null)
  }
})

// A stand-in for the menu family that keeps ids and answers like the program.
function menuStandIn(calls) {
  let next = 100
  const routes = {
    'plugin:menu|new': ({ kind, options }) => {
      const rid = next++
      return { rid, id: options.id ?? String(rid), kind }
    },
    'plugin:menu|items': () => [{ rid: 7, kind: 'Check', id: 'wrap' }, { rid: 8, kind: 'Submenu', id: 's' }],
    'plugin:menu|get': ({ id }) => (id === 'wrap' ? { rid: 7, kind: 'Check', id } : null),
    'plugin:event|listen': () => 3
  }
  for (const command of ['append', 'popup', 'set_as_window_menu', 'set_text', 'set_checked', 'set_icon', 'is_checked']) {
    routes[`plugin:menu|${command}`] = () => (command === 'is_checked' ? true : null)
  }
  return router(routes, calls)
}

test('menus are built from items, popped up, and a picked item runs its action', async () => {
  const calls = []
  const page = makePage({ answer: menuStandIn(calls) })
  await page.run(`globalThis.picked = []
    const { Menu, MenuItem, PredefinedMenuItem } = __KAVRIN__.menu
    MenuItem.new({ id: 'open', text: 'Open', accelerator: 'Ctrl+O', action: (id) => picked.push(id) })
      .then((open) => Menu.new({ items: [open, { item: 'Separator' }, { text: 'Sub', items: [{ id: 'wrap', text: 'Wrap', checked: true }] }] }))
      .then((m) => { globalThis.menu = m })`)
  await settle()
  const made = calls.filter((c) => c.cmd === 'plugin:menu|new').map((c) => c.args)
  assert.deepEqual(made.map((a) => a.kind), ['MenuItem', 'Predefined', 'Check', 'Submenu', 'Menu'])
  assert.deepEqual(made[0].options, { id: 'open', text: 'Open', accelerator: 'Ctrl+O' }, 'the action stays in the page')
  assert.deepEqual(made[3].options, { text: 'Sub', items: [102] })
  assert.deepEqual(made[4].options, { items: [100, 101, 103] })
  const listenCall = calls.find((c) => c.cmd === 'plugin:event|listen')
  assert.deepEqual(listenCall.args.target, { kind: 'Webview', label: 'main' })
  assert.equal(listenCall.args.event, 'kavrin://menu-event')

  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'kavrin://menu-event', payload: 'open' }, [3])`)
  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'kavrin://menu-event', payload: 'other' }, [3])`)
  assert.deepEqual(plain(page.run('picked')), ['open'])

  await page.run(`menu.popup(new __KAVRIN__.dpi.LogicalPosition(10, 20))`)
  await page.run(`menu.popup(new __KAVRIN__.dpi.PhysicalPosition(1, 2), 'main')`)
  await page.run(`menu.popup()`)
  await page.run(`menu.setAsWindowMenu()`)
  assert.deepEqual(calls.slice(-4).map((c) => [c.cmd, c.args]), [
    ['plugin:menu|popup', { rid: 104, at: { x: 10, y: 20, type: 'Logical' } }],
    ['plugin:menu|popup', { rid: 104, at: { x: 1, y: 2, type: 'Physical' }, window: 'main' }],
    ['plugin:menu|popup', { rid: 104 }],
    ['plugin:menu|set_as_window_menu', { rid: 104 }]
  ])

  const items = await page.run('menu.items()')
  assert.deepEqual(items.map((i) => [i.constructor.name, i.id, i.rid]), [['CheckMenuItem', 'wrap', 7], ['Submenu', 's', 8]])
  assert.equal(await page.run(`menu.get('nothing')`), null)
  const wrap = await page.run(`menu.get('wrap')`)
  assert.equal(await wrap.isChecked(), true)
  await wrap.setChecked(false)
  assert.deepEqual(calls.at(-1).args, { rid: 7, checked: false })
})

test('icons go to the program as RGBA bytes with their size', async () => {
  const calls = []
  const routes = menuStandIn(calls)
  const page = makePage({
    answer: (url, init) => {
      if (url.endsWith('plugin%3Aimage%7Crgba')) return { ok: true, type: 'application/json', body: '[1,2,3,4]' }
      if (url.endsWith('plugin%3Aimage%7Csize')) return { ok: true, type: 'application/json', body: '{"width":1,"height":1}' }
      return routes(url, init)
    }
  })
  await page.run(`__KAVRIN__.menu.IconMenuItem.new({ text: 'Pic', icon: { width: 1, height: 1, rgba: new Uint8Array([9, 9, 9, 9]) } })
    .then((item) => { globalThis.pic = item })`)
  assert.deepEqual(calls.at(-1).args.options.icon, { width: 1, height: 1, rgba: [9, 9, 9, 9] })
  await page.run(`pic.setIcon(new __KAVRIN__.image.Image(55))`)
  assert.deepEqual(calls.at(-1).args, { rid: 100, icon: { width: 1, height: 1, rgba: [1, 2, 3, 4] } })
  await page.run(`pic.setIcon(null)`)
  assert.deepEqual(calls.at(-1).args, { rid: 100, icon: null })
})

test('tray calls reach the bridge and reject with its answer', async () => {
  const calls = []
  const page = makePage({
    answer: (url, init) => {
      calls.push(url)
      return { ok: false, type: 'application/json', body: JSON.stringify('plugin tray not found') }
    }
  })
  await assert.rejects(page.run(`__KAVRIN__.tray.TrayIcon.new({ tooltip: 'x' })`), (e) => e === 'plugin tray not found')
  await assert.rejects(page.run(`__KAVRIN__.tray.TrayIcon.getById('t')`), (e) => e === 'plugin tray not found')
  await assert.rejects(page.run(`new __KAVRIN__.tray.TrayIcon(1, 't').setTooltip('y')`), (e) => e === 'plugin tray not found')
  assert.equal(calls.length, 3)
})

test('mocks answer in place of the program until cleared', async () => {
  const calls = []
  const page = makePage({ answer: router({ 'plugin:app|name': () => 'real', 'plugin:window|get_all_windows': () => ['main'] }, calls) })
  page.run(`globalThis.seen = []
    __KAVRIN__.mocks.mockIPC((cmd, args) => { seen.push([cmd, args]); if (cmd === 'plugin:app|version') throw 'no'; return 'mocked' })
    __KAVRIN__.mocks.mockWindows('editor', 'settings')`)
  assert.equal(await page.run(`__KAVRIN__.app.getName()`), 'mocked')
  await assert.rejects(page.run(`__KAVRIN__.app.getVersion()`), (e) => e === 'no')
  assert.equal(page.run(`__KAVRIN__.window.getCurrentWindow().label`), 'editor')
  assert.equal(page.run(`__KAVRIN__.webview.getCurrentWebview().label`), 'editor')
  const labels = await page.run(`__KAVRIN__.window.getAllWindows().then((all) => all.map((w) => w.label))`)
  assert.deepEqual(plain(labels), ['editor', 'settings'])
  await page.run(`__KAVRIN__.window.getCurrentWindow().minimize()`)
  assert.deepEqual(plain(page.run('seen')).at(-1), ['plugin:window|minimize', { label: 'editor' }])
  assert.equal(calls.length, 0, 'nothing reached the program')

  page.run(`__KAVRIN__.mocks.clearMocks()`)
  assert.equal(await page.run(`__KAVRIN__.app.getName()`), 'real')
  assert.equal(page.run(`__KAVRIN__.window.getCurrentWindow().label`), 'main')
  for (const member of ['menu', 'tray', 'mocks', 'window']) {
    assert.equal(page.run(`Object.getOwnPropertyDescriptor(__KAVRIN__, '${member}').writable`), false)
    assert.equal(page.run(`Object.isFrozen(__KAVRIN__.${member})`), true)
  }
})

test('onCloseRequested keeps the window when prevented and closes it otherwise', async () => {
  const calls = []
  let nextListener = 20
  const page = makePage({
    answer: router({
      'plugin:event|listen': () => nextListener++, 'plugin:event|unlisten': () => null, 'plugin:window|close': () => null
    }, calls)
  })
  await page.run(`globalThis.asked = 0; globalThis.keep = true
    __KAVRIN__.window.getCurrentWindow().onCloseRequested((e) => { asked++; if (keep) e.preventDefault() })`)
  assert.deepEqual(calls[0].args.target, { kind: 'Window', label: 'main' })
  assert.equal(calls[0].args.event, 'kavrin://close-requested')
  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'kavrin://close-requested', payload: null }, [20])`)
  await settle()
  assert.equal(calls.length, 1, 'prevented: nothing more is asked')
  page.run(`keep = false`)
  page.run(`__KAVRIN_EMIT_EVENT__({ event: 'kavrin://close-requested', payload: null }, [20])`)
  await settle()
  await settle()
  assert.deepEqual(calls.slice(1).map((c) => [c.cmd, c.args]), [
    ['plugin:event|unlisten', { event: 'kavrin://close-requested', eventId: 20 }],
    ['plugin:window|close', { label: 'main' }]
  ])
  assert.equal(page.run('asked'), 2)
})
