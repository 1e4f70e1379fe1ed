// The bridge functions of the internals object: callbacks, invoke and the
// addresses of the program's schemes.
;(function () {
  const internals = window.__RAW_internals_name__
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  // postMessage adds the key to every call; brownfield calls need nothing of
  // this copy, which stays in the closure for patterns that check calls.
  const invokeKey = __TEMPLATE_invoke_key__ // eslint-disable-line no-unused-vars
  Object.defineProperty(internals, 'convertFileSrc', {
    value: function convertFileSrc(filePath, protocol = 'asset') {
      const path = encodeURIComponent(filePath)
      return osName === 'windows' || osName === 'android'
        ? `${protocolScheme}://${protocol}.localhost/${path}`
        : `${protocol}://localhost/${path}`
    }
  })

  const callbacks = new Map()

  function newCallbackId() {
    const random = new Uint32Array(1)
    let id
    do {
      window.crypto.getRandomValues(random)
      id = random[0]
    } while (callbacks.has(id))
    return id
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId()
    callbacks.set(id, { callback, once })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id)
    if (!entry) {
      console.warn(`Kavrin: no callback registered under the id ${id}; the page may have been reloaded`)
      return
    }
    if (entry.once) callbacks.delete(id)
    if (typeof entry.callback === 'function') entry.callback(data)
  }

  // Calls made before a pattern has set up ipc wait here, in order.
  const queue = []
  function drainQueue() {
    if (typeof internals.ipc !== 'function') {
      setTimeout(drainQueue, 50)
      return
    }
    while (queue.length > 0) internals.ipc(queue.shift())
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)
      const message = { cmd, callback, error, payload, options }
      if (typeof internals.ipc === 'function' && queue.length === 0) {
        internals.ipc(message)
      } else {
        queue.push(message)
        if (queue.length === 1) setTimeout(drainQueue, 50)
      }
    })
  }

  for (const [name, value] of Object.entries({ transformCallback, unregisterCallback, runCallback, invoke })) {
    Object.defineProperty(internals, name, { value })
  }
})()
