// window.__KAVRIN__: the page's API over the shell's bridge. Plug-in API
// scripts that run after this one add their own members to it.
;(function () {
  const internals = window.__KAVRIN_INTERNALS__
  const TO_IPC = '__KAVRIN_TO_IPC_KEY__'
  const freeze = Object.freeze

  // ---------------------------------------------------------------- core

  function invoke(cmd, args = {}, options) {
    return internals.invoke(cmd, args, options)
  }

  function transformCallback(callback, once = false) {
    return internals.transformCallback(callback, once)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return internals.convertFileSrc(filePath, protocol)
  }

  // Messages from the shell, delivered in the order the shell sent them even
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

  // A native object that the shell keeps for this page under its id.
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

  // Names of the events that the shell itself sends.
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
  }

  for (const [method, command, convert] of windowCommands) {
    Window.prototype[method] = function () {
      const answer = invoke(`plugin:window|${command}`, { label: this.label })
      return convert ? answer.then(convert) : answer
    }
  }

  const getCurrentWindow = () => new Window(internals.metadata.currentWindow.label)

  async function getAllWindows() {
    const labels = await invoke('plugin:window|get_all_windows')
    return labels.map((label) => new Window(label))
  }

  const windowApi = freeze({
    Window,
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
    const { windowLabel, label } = internals.metadata.currentWebview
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
    getCurrentWebviewWindow: () => new WebviewWindow(internals.metadata.currentWebview.label),
    getAllWebviewWindows: () =>
      getAllWebviews().then((all) => all.map((w) => new WebviewWindow(w.label)))
  })

  // ---------------------------------------------------------------- menu, tray, mocks

  // This shell offers the page no native menus or tray icons.
  const menu = freeze({})
  const tray = freeze({})
  const mocks = freeze({})

  Object.defineProperty(window, '__KAVRIN__', {
    value: {
      app, core, dpi, event: eventApi, image, menu, mocks, path, tray, webview, webviewWindow, window: windowApi
    }
  })
})()
