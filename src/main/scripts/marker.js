// Marks the page as shown by the shell and creates the internals object that
// the following scripts fill.
Object.defineProperty(window, 'isKavrin', { value: true })
if (!('__KAVRIN_INTERNALS__' in window)) {
  Object.defineProperty(window, '__KAVRIN_INTERNALS__', { value: { plugins: {} } })
}
