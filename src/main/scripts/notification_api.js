// window.__KAVRIN__.notification: the notification commands of the program.
if ('__KAVRIN__' in window) {
  const invoke = window.__RAW_internals_name__.invoke
  const command = (name) => `plugin:notification|${name}`

  const Importance = Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 })
  const Visibility = Object.freeze({ Secret: -1, Private: 0, Public: 1 })
  const ScheduleEvery = Object.freeze({
    Year: 'year', Month: 'month', TwoWeeks: 'twoweeks', Week: 'week',
    Day: 'day', Hour: 'hour', Minute: 'minute', Second: 'second'
  })

  // The program reads a schedule as an object with one key naming its kind.
  const Schedule = Object.freeze({
    at: (date, repeating = false, allowWhileIdle = false) =>
      ({ at: { date: date instanceof Date ? date.toISOString() : date, repeating, allowWhileIdle } }),
    interval: (interval, allowWhileIdle = false) => ({ interval: { interval, allowWhileIdle } }),
    every: (kind, count, allowWhileIdle = false) => ({ every: { interval: kind, count, allowWhileIdle } })
  })

  async function isPermissionGranted() {
    if (window.Notification.permission !== 'default') return window.Notification.permission === 'granted'
    return invoke(command('is_permission_granted'))
  }

  function requestPermission() {
    return window.Notification.requestPermission()
  }

  function sendNotification(options) {
    if (typeof options === 'string') {
      // eslint-disable-next-line no-new
      new window.Notification(options)
    } else {
      return invoke(command('notify'), { options })
    }
  }

  Object.defineProperty(window.__KAVRIN__, 'notification', {
    value: Object.freeze({
      Importance,
      Visibility,
      ScheduleEvery,
      Schedule,
      isPermissionGranted,
      requestPermission,
      sendNotification,
      registerActionTypes: (types) => invoke(command('register_action_types'), { types }),
      pending: () => invoke(command('get_pending')),
      cancel: (notifications) => invoke(command('cancel'), { notifications }),
      cancelAll: () => invoke(command('cancel')),
      active: () => invoke(command('get_active')),
      removeActive: (notifications) => invoke(command('remove_active'), { notifications }),
      removeAllActive: () => invoke(command('remove_active')),
      createChannel: (channel) => invoke(command('create_channel'), { ...channel }),
      removeChannel: (id) => invoke(command('delete_channel'), { id }),
      channels: () => invoke(command('list_channels'))
    })
  })
}
