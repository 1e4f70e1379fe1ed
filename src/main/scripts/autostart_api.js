// window.__KAVRIN__.autostart: starting the program when the user logs on.
if ('__KAVRIN__' in window) {
  const invoke = window.__RAW_internals_name__.invoke
  Object.defineProperty(window.__KAVRIN__, 'autostart', {
    value: Object.freeze({
      enable: () => invoke('plugin:autostart|enable'),
      disable: () => invoke('plugin:autostart|disable'),
      isEnabled: () => invoke('plugin:autostart|is_enabled')
    })
  })
}
