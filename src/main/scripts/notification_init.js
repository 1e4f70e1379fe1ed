// Replaces the page's Notification so that pages written for the browser's
// notification interface show the program's notifications.
;(function () {
  let permissionValue = 'default'
  const invoke = (cmd, args) => window.__RAW_internals_name__.invoke(cmd, args)

  function setPermission(value) {
    permissionValue = value === 'prompt' || value === 'prompt-with-rationale' ? 'default' : value
  }

  function Notification(title, options = {}) {
    const record = options || {}
    record.title = title
    Object.freeze(record)
    // Shown once and forgotten: there is nothing for the page to close or hear.
    invoke('plugin:notification|notify', { options: record }).catch(() => {})
  }

  Notification.requestPermission = function () {
    return invoke('plugin:notification|request_permission').then((answer) => {
      setPermission(answer)
      return answer
    })
  }

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: () => permissionValue,
    set: () => {
      throw new Error('Readonly property')
    }
  })

  if (__TEMPLATE_windows__) {
    // The program never asks the user, so there is nothing to ask it here.
    setPermission(permissionValue === 'granted' ? 'granted' : 'denied')
  } else {
    invoke('plugin:notification|is_permission_granted').then((granted) => {
      setPermission(granted ? 'granted' : 'denied')
    }, () => {})
  }

  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true })
})()
