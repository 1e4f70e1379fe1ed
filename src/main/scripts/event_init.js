// Event delivery: the program calls the function below with the event and the
// ids of the listeners that should receive it.
;(function () {
  const internals = window.__RAW_internals_name__
  // event name -> { event id: handler callback id }
  const listeners = Object.create(null)
  Object.defineProperty(internals, 'eventListeners', { value: listeners })

  Object.defineProperty(window, '__RAW_emit_event_name__', {
    value: function emitEvent(event, ids) {
      const table = listeners[event.event]
      if (!table) return
      for (const id of ids) {
        const handler = table[id]
        if (handler === undefined) continue
        internals.runCallback(handler, { ...event, id })
      }
    }
  })
})()
