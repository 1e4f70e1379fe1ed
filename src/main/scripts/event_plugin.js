// Lets the page forget one of its event listeners.
Object.defineProperty(window, '__KAVRIN_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener: function (event, eventId) {
      const table = window.__RAW_internals_name__.eventListeners[event]
      if (table) delete table[eventId]
    }
  })
})
