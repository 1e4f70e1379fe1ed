// Calls a few of the commands granted to the service's pages and shows each
// answer, or the failure text, beside the call that gave it.
const answers = document.getElementById('answers')

async function show(call, run) {
  const row = answers.insertRow()
  row.insertCell().textContent = call
  const cell = row.insertCell()
  try {
    cell.textContent = JSON.stringify(await run())
  } catch (error) {
    cell.textContent = String(error)
    cell.className = 'failed'
  }
}

async function main() {
  const K = window.__KAVRIN__
  if (!K) {
    await show('window.__KAVRIN__', () => Promise.reject(new Error('not here: open this page in the program')))
    return
  }
  await show('app.getName()', () => K.app.getName())
  await show('app.getVersion()', () => K.app.getVersion())
  await show('app.getIdentifier()', () => K.app.getIdentifier())
  await show('window.getCurrentWindow().title()', () => K.window.getCurrentWindow().title())
  await show('window.getCurrentWindow().innerSize()', () => K.window.getCurrentWindow().innerSize())
  await show('autostart.isEnabled()', () => K.autostart.isEnabled())
  await show('notification.isPermissionGranted()', () => K.notification.isPermissionGranted())
  // Not granted to this page: the access check refuses it with its own text.
  await show("core.invoke('plugin:window|set_title')", () => K.core.invoke('plugin:window|set_title', { value: 'x' }))

  document.getElementById('notify').onclick = () =>
    show("notification.sendNotification({ title: 'Hello' })", () =>
      K.notification.sendNotification({ title: 'Hello', body: 'from the demo page' }))
  document.getElementById('autostart').onclick = () =>
    show('autostart.enable() / disable()', async () =>
      (await K.autostart.isEnabled()) ? K.autostart.disable() : K.autostart.enable())
}

main()
