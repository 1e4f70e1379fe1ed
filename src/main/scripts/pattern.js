// How calls reach postMessage. "brownfield" hands them over directly.
;(function () {
  const internals = window.__RAW_internals_name__
  const config = __TEMPLATE_pattern__
  Object.defineProperty(internals, 'pattern', { value: Object.freeze(config) })
  if (config.pattern === 'brownfield') {
    Object.defineProperty(internals, 'ipc', {
      value: function ipc(message) {
        internals.postMessage(message)
      }
    })
  }
})()
