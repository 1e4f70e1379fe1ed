// Elements marked with data-kavrin-drag-region act as the window's title bar:
// a press starts moving the window, a double press toggles maximisation.
const osName = __TEMPLATE_os_name__
// Where the system itself answers a double press on a title bar, leave it be.
const toggleOnDoublePress = osName !== 'macos'
const attribute = 'data-kavrin-drag-region'
const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])

function isClickable(element) {
  if (clickableTags.has(element.tagName)) return true
  if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') return true
  if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') return true
  return clickableRoles.has(element.getAttribute('role'))
}

// Walks from the pressed element outwards; the nearest element that decides wins.
function isDragRegion(event) {
  const path = event.composedPath()
  for (let i = 0; i < path.length; i++) {
    const element = path[i]
    if (!(element instanceof HTMLElement)) continue
    if (!element.hasAttribute(attribute)) {
      if (isClickable(element)) return false
      continue
    }
    const value = element.getAttribute(attribute)
    if (value === 'false') return false
    if (value === 'deep') return true
    if (value === '' || value === 'true') return i === 0
  }
  return false
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) return
  event.preventDefault()
  event.stopImmediatePropagation()
  if (event.detail === 2 && !toggleOnDoublePress) return
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  // The answer does not matter: a refused call leaves the page as it is.
  window.__RAW_internals_name__.invoke(`plugin:window|${command}`).catch(() => {})
})
