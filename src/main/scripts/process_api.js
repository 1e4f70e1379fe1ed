// window.__KAVRIN__.process: ending or restarting the program.
if ('__KAVRIN__' in window) {
  const invoke = window.__RAW_internals_name__.invoke
  Object.defineProperty(window.__KAVRIN__, 'process', {
    value: Object.freeze({
      exit: (code = 0) => invoke('plugin:process|exit', { code }),
      relaunch: () => invoke('plugin:process|restart')
    })
  })
}
