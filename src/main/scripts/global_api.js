// window.__KAVRIN__: the page's API over the program's bridge. Plug-in API
// scripts that run after this one add their own members to it.
;(function () {
  const internals = window.__RAW_internals_name__
  const TO_IPC = '__RAW_to_ipc_key__'
  const freeze = Object.freeze

  // ---------------------------------------------------------------- core

  // What mocks.mockIPC and mocks.mockWindows put in place of the program.
  const mocked = { ipc: null, windows: null }

  function metadata() {
    return mocked.windows ? mocked.windows.metadata : internals.metadata
  }

  function invoke(cmd, args = {}, options) {
    const windows = mocked.windows
    if (windows && cmd === 'plugin:window|get_all_windows') return Promise.resolve([...windows.labels])
    if (windows && cmd === 'plugin:webview|get_all_webviews') {
      return Promise.resolve(windows.labels.map((label) => ({ windowLabel: label, label })))
    }
    if (mocked.ipc) {
      const handler = mocked.ipc
      return Promise.resolve().then(() => handler(cmd, args, options))
    }
    return internals.invoke(cmd, args, options)
  }

  function transformCallback(callback, once = false) {
    return internals.transformCallback(callback, once)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return internals.convertFileSrc(filePath, protocol)
  }

  // Messages from the program, delivered in the order it sent them even
  // when they arrive out of it (large ones are fetched, small ones are not).
  class Channel {
    #handler = () => {}
    #nextIndex = 0
    #buffered = new Map()
    #endIndex = null

    constructor(onmessage) {
      this.id = transformCallback((record) => this.#receive(record))
      if (onmessage) this.#handler = onmessage
    }

    set onmessage(handler) {
      this.#handler = handler
    }

    get onmessage() {
      return this.#handler
    }

    #receive({ message, index, end }) {
      if (end) {
        if (index === this.#nextIndex) this.#close()
        else this.#endIndex = index
        return
      }
      if (index !== this.#nextIndex) {
        this.#buffered.set(index, message)
        return
      }
      this.#handler(message)
      this.#nextIndex += 1
      while (this.#buffered.has(this.#nextIndex)) {
        const next = this.#buffered.get(this.#nextIndex)
        this.#buffered.delete(this.#nextIndex)
        this.#handler(next)
        this.#nextIndex += 1
      }
      if (this.#endIndex === this.#nextIndex) this.#close()
    }

    #close() {
      internals.unregisterCallback(this.id)
    }

    [TO_IPC]() {
      return `__CHANNEL__:${this.id}`
    }

    toJSON() {
      return this[TO_IPC]()
    }
  }

  // A native object that the program keeps for this page under its id.
  class Resource {
    #rid

    constructor(rid) {
      this.#rid = rid
    }

    get rid() {
      return this.#rid
    }

    async close() {
      return invoke('plugin:resources|close', { rid: this.rid })
    }
  }

  const core = freeze({ invoke, transformCallback, convertFileSrc, Channel, Resource })

  // ---------------------------------------------------------------- dpi

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical'
      this.width = width
      this.height = height
    }

    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
    }

    [TO_IPC]() {
      return { width: this.width, height: this.height }
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical'
      this.width = width
      this.height = height
    }

    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
    }

    [TO_IPC]() {
      return { width: this.width, height: this.height }
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical'
      this.x = x
      this.y = y
    }

    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
    }

    [TO_IPC]() {
      return { x: this.x, y: this.y }
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical'
      this.x = x
      this.y = y
    }

    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
    }

    [TO_IPC]() {
      return { x: this.x, y: this.y }
    }
  }

  const dpi = freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition })

  // ---------------------------------------------------------------- event

  // Names of the events that the program itself sends.
  const EventName = freeze({
    WINDOW_RESIZED: 'kavrin://resize',
    WINDOW_MOVED: 'kavrin://move',
    WINDOW_CLOSE_REQUESTED: 'kavrin://close-requested',
    WINDOW_DESTROYED: 'kavrin://destroyed',
    WINDOW_FOCUS: 'kavrin://focus',
    WINDOW_BLUR: 'kavrin://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'kavrin://scale-change',
    WINDOW_THEME_CHANGED: 'kavrin://theme-changed',
    DRAG_ENTER: 'kavrin://drag-enter',
    DRAG_OVER: 'kavrin://drag-over',
    DRAG_DROP: 'kavrin://drag-drop',
    DRAG_LEAVE: 'kavrin://drag-leave'
  })

  // A label alone names whatever window or web view carries it.
  function eventTarget(target) {
    if (target === undefined) return { kind: 'Any' }
    return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target
  }

  async function unlistenEvent(event, eventId) {
    window.__KAVRIN_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
    return invoke('plugin:event|unlisten', { event, eventId })
  }

  async function listen(event, handler, options = {}) {
    const handlerId = transformCallback(handler)
    const eventId = await invoke('plugin:event|listen', {
      event, target: eventTarget(options.target), handler: handlerId
    })
    const table = internals.eventListeners
    if (!table[event]) table[event] = Object.create(null)
    table[event][eventId] = handlerId
    return () => {
      internals.unregisterCallback(handlerId)
      return unlistenEvent(event, eventId)
    }
  }

  async function once(event, handler, options) {
    const unlisten = await listen(event, (e) => {
      unlisten()
      handler(e)
    }, options)
    return unlisten
  }

  async function emit(event, payload) {
    await invoke('plugin:event|emit', { event, payload })
  }

  async function emitTo(target, event, payload) {
    await invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload })
  }

  const eventApi = freeze({ EventName, listen, once, emit, emitTo })

  // ---------------------------------------------------------------- path

  const BaseDirectory = freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7,
    Picture: 8, Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13,
    AppData: 14, AppLocalData: 15, AppCache: 16, AppLog: 17, Desktop: 18,
    Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23
  })

  const pathApi = { BaseDirectory }
  for (const [name, directory] of Object.entries(BaseDirectory)) {
    const method = name[0].toLowerCase() + name.slice(1) + 'Dir'
    pathApi[method] = () => invoke('plugin:path|resolve_directory', { directory })
  }
  Object.assign(pathApi, {
    resolveResource: (path) =>
      invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path }),
    sep: () => internals.plugins.path.sep,
    delimiter: () => internals.plugins.path.delimiter,
    resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
    normalize: (path) => invoke('plugin:path|normalize', { path }),
    join: (...paths) => invoke('plugin:path|join', { paths }),
    dirname: (path) => invoke('plugin:path|dirname', { path }),
    extname: (path) => invoke('plugin:path|extname', { path }),
    basename: (path, ext) => invoke('plugin:path|basename', { path, ext }),
    isAbsolute: (path) => invoke('plugin:path|is_absolute', { path })
  })
  const path = freeze(pathApi)

  // ---------------------------------------------------------------- app

  const app = freeze({
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getShellVersion: () => invoke('plugin:app|shell_version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
    show: () => invoke('plugin:app|app_show'),
    hide: () => invoke('plugin:app|app_hide'),
    setTheme: (theme) => invoke('plugin:app|set_app_theme', { theme }),
    defaultWindowIcon: () =>
      invoke('plugin:app|default_window_icon').then((rid) => (rid ? new Image(rid) : null))
  })

  // ---------------------------------------------------------------- image

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', { rgba, width, height }))
    }

    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', { bytes }))
    }

    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', { path }))
    }

    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }))
    }

    async size() {
      return invoke('plugin:image|size', { rid: this.rid })
    }
  }

  const image = freeze({ Image })

  // ---------------------------------------------------------------- window

  const toPosition = (p) => new PhysicalPosition(p.x, p.y)
  const toSize = (s) => new PhysicalSize(s.width, s.height)
  const toMonitor = (m) => m && {
    name: m.name,
    scaleFactor: m.scaleFactor,
    position: toPosition(m.position),
    size: toSize(m.size),
    workArea: { position: toPosition(m.workArea.position), size: toSize(m.workArea.size) }
  }

  // Window commands: method name, command word, conversion of the answer.
  const windowCommands = [
    ['scaleFactor', 'scale_factor'],
    ['innerPosition', 'inner_position', toPosition],
    ['outerPosition', 'outer_position', toPosition],
    ['innerSize', 'inner_size', toSize],
    ['outerSize', 'outer_size', toSize],
    ['isFullscreen', 'is_fullscreen'],
    ['isMinimized', 'is_minimized'],
    ['isMaximized', 'is_maximized'],
    ['isFocused', 'is_focused'],
    ['isDecorated', 'is_decorated'],
    ['isResizable', 'is_resizable'],
    ['isMaximizable', 'is_maximizable'],
    ['isMinimizable', 'is_minimizable'],
    ['isClosable', 'is_closable'],
    ['isVisible', 'is_visible'],
    ['isEnabled', 'is_enabled'],
    ['isAlwaysOnTop', 'is_always_on_top'],
    ['title', 'title'],
    ['theme', 'theme'],
    ['activityName', 'activity_name'],
    ['sceneIdentifier', 'scene_identifier'],
    ['close', 'close'],
    ['minimize', 'minimize'],
    ['unminimize', 'unminimize'],
    ['setFocus', 'set_focus'],
    ['startDragging', 'start_dragging'],
    ['toggleMaximize', 'toggle_maximize'],
    ['internalToggleMaximize', 'internal_toggle_maximize']
  ]

  class Window {
    constructor(label) {
      this.label = label
    }

    listen(event, handler) {
      return listen(event, handler, { target: { kind: 'Window', label: this.label } })
    }

    once(event, handler) {
      return once(event, handler, { target: { kind: 'Window', label: this.label } })
    }

    emit(event, payload) {
      return emit(event, payload)
    }

    emitTo(target, event, payload) {
      return emitTo(target, event, payload)
    }

    // While the page listens for it, a close request waits for the page: the
    // handler may call event.preventDefault() to keep the window; otherwise
    // the listener goes and the window is closed again, now for good.
    async onCloseRequested(handler) {
      const unlisten = await this.listen(EventName.WINDOW_CLOSE_REQUESTED, async (event) => {
        const request = new CloseRequestedEvent(event)
        await handler(request)
        if (request.isPreventDefault()) return
        await unlisten()
        await this.close()
      })
      return unlisten
    }
  }

  class CloseRequestedEvent {
    #prevented = false

    constructor({ event, id }) {
      this.event = event
      this.id = id
    }

    preventDefault() {
      this.#prevented = true
    }

    isPreventDefault() {
      return this.#prevented
    }
  }

  for (const [method, command, convert] of windowCommands) {
    Window.prototype[method] = function () {
      const answer = invoke(`plugin:window|${command}`, { label: this.label })
      return convert ? answer.then(convert) : answer
    }
  }

  const getCurrentWindow = () => new Window(metadata().currentWindow.label)

  async function getAllWindows() {
    const labels = await invoke('plugin:window|get_all_windows')
    return labels.map((label) => new Window(label))
  }

  const windowApi = freeze({
    Window,
    CloseRequestedEvent,
    getCurrentWindow,
    getAllWindows,
    currentMonitor: () => invoke('plugin:window|current_monitor', {}).then(toMonitor),
    primaryMonitor: () => invoke('plugin:window|primary_monitor', {}).then(toMonitor),
    monitorFromPoint: (x, y) => invoke('plugin:window|monitor_from_point', { x, y }).then(toMonitor),
    availableMonitors: () =>
      invoke('plugin:window|available_monitors', {}).then((all) => all.map(toMonitor)),
    cursorPosition: () => invoke('plugin:window|cursor_position', {}).then(toPosition)
  })

  // ---------------------------------------------------------------- webview

  class Webview {
    constructor(windowLabel, label) {
      this.label = label
      this.window = new Window(windowLabel)
    }

    async position() {
      return toPosition(await invoke('plugin:webview|webview_position', { label: this.label }))
    }

    async size() {
      return toSize(await invoke('plugin:webview|webview_size', { label: this.label }))
    }

    listen(event, handler) {
      return listen(event, handler, { target: { kind: 'Webview', label: this.label } })
    }

    once(event, handler) {
      return once(event, handler, { target: { kind: 'Webview', label: this.label } })
    }
  }

  function getCurrentWebview() {
    const { windowLabel, label } = metadata().currentWebview
    return new Webview(windowLabel, label)
  }

  async function getAllWebviews() {
    const entries = await invoke('plugin:webview|get_all_webviews')
    return entries.map(({ windowLabel, label }) => new Webview(windowLabel, label))
  }

  const webview = freeze({ Webview, getCurrentWebview, getAllWebviews })

  // A window made with one web view of the same label, like "main".
  class WebviewWindow extends Window {
    constructor(label) {
      super(label)
      this.webview = new Webview(label, label)
    }

    position() {
      return this.webview.position()
    }

    size() {
      return this.webview.size()
    }
  }

  const webviewWindow = freeze({
    WebviewWindow,
    getCurrentWebviewWindow: () => new WebviewWindow(metadata().currentWebview.label),
    getAllWebviewWindows: () =>
      getAllWebviews().then((all) => all.map((w) => new WebviewWindow(w.label)))
  })

  // ---------------------------------------------------------------- menu

  // The program tells the page of a picked item through this event; its
  // payload is the item's id.
  const MENU_EVENT = 'kavrin://menu-event'
  const menuActions = new Map()
  let menuListener = null

  function listenMenuEvents() {
    if (!menuListener) {
      const target = { kind: 'Webview', label: metadata().currentWebview.label }
      menuListener = listen(MENU_EVENT, ({ payload }) => {
        const action = menuActions.get(payload)
        if (action) action(payload)
      }, { target }).catch((e) => {
        menuListener = null
        throw e
      })
    }
    return menuListener
  }

  // An Image, or { rgba, width, height }, as the program takes an icon.
  async function iconArgument(icon) {
    if (icon == null) return null
    if (icon instanceof Image) {
      const [rgba, { width, height }] = await Promise.all([icon.rgba(), icon.size()])
      return { width, height, rgba: Array.from(rgba) }
    }
    return { width: icon.width, height: icon.height, rgba: Array.from(icon.rgba) }
  }

  // An item of a menu: one made before, or the options of a new one.
  async function itemArgument(item) {
    if (item instanceof MenuItemBase) return item
    if ('item' in item) return PredefinedMenuItem.new(item)
    if ('items' in item) return Submenu.new(item)
    if ('checked' in item) return CheckMenuItem.new(item)
    if ('icon' in item) return IconMenuItem.new(item)
    return MenuItem.new(item)
  }

  const itemRids = async (items) =>
    (await Promise.all([items].flat().map(itemArgument))).map((item) => item.rid)

  async function newMenuResource(kind, { action, items, icon, ...rest } = {}) {
    const options = { ...rest }
    if (items !== undefined) options.items = await itemRids(items)
    if (icon !== undefined) options.icon = await iconArgument(icon)
    const { rid, id } = await invoke('plugin:menu|new', { kind, options })
    if (action) {
      menuActions.set(id, action)
      await listenMenuEvents()
    }
    return [rid, id]
  }

  class MenuItemBase extends Resource {
    #id
    #kind

    constructor(rid, id, kind) {
      super(rid)
      this.#id = id
      this.#kind = kind
    }

    get id() {
      return this.#id
    }

    get kind() {
      return this.#kind
    }

    async close() {
      menuActions.delete(this.#id)
      return super.close()
    }
  }

  const menuCall = (command, item, args = {}) => invoke(`plugin:menu|${command}`, { rid: item.rid, ...args })

  // The answer { rid, kind, id } of items, get and removeAt as an object.
  function itemFromNative(entry) {
    if (!entry) return null
    const classes = {
      Submenu, MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem
    }
    return new classes[entry.kind](entry.rid, entry.id)
  }

  const toPopupPosition = (at) => at && {
    x: at.x, y: at.y, type: at instanceof PhysicalPosition ? 'Physical' : 'Logical'
  }
  const windowLabel = (window) => (window == null ? undefined : typeof window === 'string' ? window : window.label)

  class MenuBase extends MenuItemBase {
    async append(items) {
      return menuCall('append', this, { items: await itemRids(items) })
    }

    async prepend(items) {
      return menuCall('prepend', this, { items: await itemRids(items) })
    }

    async insert(items, position) {
      return menuCall('insert', this, { items: await itemRids(items), position })
    }

    async remove(item) {
      return menuCall('remove', this, { item: item.rid })
    }

    async removeAt(position) {
      return itemFromNative(await menuCall('remove_at', this, { position }))
    }

    async items() {
      return (await menuCall('items', this)).map(itemFromNative)
    }

    async get(id) {
      return itemFromNative(await menuCall('get', this, { id }))
    }

    // At a LogicalPosition or PhysicalPosition in the window, or at the pointer.
    async popup(at, window) {
      return menuCall('popup', this, { at: toPopupPosition(at), window: windowLabel(window) })
    }
  }

  class Menu extends MenuBase {
    constructor(rid, id) {
      super(rid, id, 'Menu')
    }

    static async new(options) {
      return new Menu(...(await newMenuResource('Menu', options)))
    }

    static async default() {
      const { rid, id } = await invoke('plugin:menu|create_default')
      return new Menu(rid, id)
    }

    async setAsWindowMenu(window) {
      return menuCall('set_as_window_menu', this, { window: windowLabel(window) })
    }

    async setAsAppMenu() {
      return menuCall('set_as_app_menu', this)
    }
  }

  const textMethods = {
    text() { return menuCall('text', this) },
    setText(text) { return menuCall('set_text', this, { text }) }
  }
  const enabledMethods = {
    isEnabled() { return menuCall('is_enabled', this) },
    setEnabled(enabled) { return menuCall('set_enabled', this, { enabled }) }
  }

  class Submenu extends MenuBase {
    constructor(rid, id) {
      super(rid, id, 'Submenu')
    }

    static async new(options) {
      return new Submenu(...(await newMenuResource('Submenu', options)))
    }

    async setAsWindowsMenuForNSApp() {
      return menuCall('set_as_windows_menu_for_nsapp', this)
    }

    async setAsHelpMenuForNSApp() {
      return menuCall('set_as_help_menu_for_nsapp', this)
    }
  }

  class MenuItem extends MenuItemBase {
    constructor(rid, id, kind = 'MenuItem') {
      super(rid, id, kind)
    }

    static async new(options) {
      return new MenuItem(...(await newMenuResource('MenuItem', options)))
    }

    async setAccelerator(accelerator) {
      return menuCall('set_accelerator', this, { accelerator })
    }
  }

  class CheckMenuItem extends MenuItem {
    constructor(rid, id) {
      super(rid, id, 'Check')
    }

    static async new(options) {
      return new CheckMenuItem(...(await newMenuResource('Check', options)))
    }

    async isChecked() {
      return menuCall('is_checked', this)
    }

    async setChecked(checked) {
      return menuCall('set_checked', this, { checked })
    }
  }

  class IconMenuItem extends MenuItem {
    constructor(rid, id) {
      super(rid, id, 'Icon')
    }

    static async new(options) {
      return new IconMenuItem(...(await newMenuResource('Icon', options)))
    }

    async setIcon(icon) {
      return menuCall('set_icon', this, { icon: await iconArgument(icon) })
    }
  }

  // options.item: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo",
  // "Redo", "Minimize", "Maximize", "CloseWindow" or "Quit".
  class PredefinedMenuItem extends MenuItemBase {
    constructor(rid, id) {
      super(rid, id, 'Predefined')
    }

    static async new(options) {
      return new PredefinedMenuItem(...(await newMenuResource('Predefined', options)))
    }
  }

  Object.assign(Submenu.prototype, textMethods, enabledMethods)
  Object.assign(MenuItem.prototype, textMethods, enabledMethods)
  Object.assign(PredefinedMenuItem.prototype, textMethods)

  const menu = freeze({
    Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, MENU_EVENT
  })

  // ---------------------------------------------------------------- tray

  // The tray commands exist, but this program has no tray plug-in: each call
  // rejects with the bridge's answer.
  class TrayIcon extends Resource {
    #id

    constructor(rid, id) {
      super(rid)
      this.#id = id
    }

    get id() {
      return this.#id
    }

    static async new(options = {}) {
      const [rid, id] = await invoke('plugin:tray|new', { options })
      return new TrayIcon(rid, id)
    }

    static async getById(id) {
      const rid = await invoke('plugin:tray|get_by_id', { id })
      return rid == null ? null : new TrayIcon(rid, id)
    }

    static async removeById(id) {
      return invoke('plugin:tray|remove_by_id', { id })
    }
  }

  const trayCommands = [
    ['setIcon', 'set_icon', 'icon'],
    ['setMenu', 'set_menu', 'menu'],
    ['setTooltip', 'set_tooltip', 'tooltip'],
    ['setTitle', 'set_title', 'title'],
    ['setVisible', 'set_visible', 'visible'],
    ['setTempDirPath', 'set_temp_dir_path', 'path'],
    ['setIconAsTemplate', 'set_icon_as_template', 'asTemplate'],
    ['setShowMenuOnLeftClick', 'set_show_menu_on_left_click', 'onLeft']
  ]
  for (const [method, command, name] of trayCommands) {
    TrayIcon.prototype[method] = function (value) {
      const argument = value instanceof Resource ? value.rid : value
      return invoke(`plugin:tray|${command}`, { rid: this.rid, [name]: argument })
    }
  }

  const tray = freeze({ TrayIcon })

  // ---------------------------------------------------------------- mocks

  // For a web application's own tests: every call of this API goes to
  // `handler(cmd, args)` and answers with what it returns (or throws).
  function mockIPC(handler) {
    mocked.ipc = handler
  }

  // Pretends the page is in the window `current` among `others` (each with a
  // web view of its own label).
  function mockWindows(current, ...others) {
    const currentWindow = freeze({ label: current })
    const currentWebview = freeze({ windowLabel: current, label: current })
    mocked.windows = { labels: [current, ...others], metadata: freeze({ currentWindow, currentWebview }) }
  }

  function clearMocks() {
    mocked.ipc = null
    mocked.windows = null
  }

  const mocks = freeze({ mockIPC, mockWindows, clearMocks })

  // Members are read-only; the object stays open for the plug-in API scripts.
  const api = {}
  const members = {
    app, core, dpi, event: eventApi, image, menu, mocks, path, tray, webview, webviewWindow, window: windowApi
  }
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(api, name, { value, enumerable: true })
  }
  Object.defineProperty(window, '__KAVRIN__', { value: api })
})()
