// With an isolation origin, every call passes through a hidden frame of that
// origin, which may inspect it and hands it back for sending. Without one
// (the usual case) there is nothing to do.
;(function () {
  const isolationOrigin = __TEMPLATE_isolation_origin__
  if (!isolationOrigin) return

  const internals = window.__RAW_internals_name__
  const frame = document.createElement('iframe')
  frame.src = isolationOrigin
  frame.setAttribute('sandbox', 'allow-scripts')
  frame.style.display = 'none'

  window.addEventListener('message', (event) => {
    // Only the frame we made may speak; its sandbox gives it an opaque origin.
    if (event.source !== frame.contentWindow || typeof event.data !== 'object' || !event.data) return
    if (event.data.ready === true && !('ipc' in internals)) {
      // invoke queues calls until ipc exists, so nothing is lost meanwhile.
      Object.defineProperty(internals, 'ipc', {
        value: function ipc(message) {
          frame.contentWindow.postMessage(message, '*')
        }
      })
    } else if ('message' in event.data) {
      internals.postMessage(event.data.message)
    }
  })

  const attach = () => document.documentElement.appendChild(frame)
  if (document.documentElement) attach()
  else document.addEventListener('DOMContentLoaded', attach, { once: true })
})()
