// Marks the page as shown by the program and creates the internals object that
// the following scripts fill.
Object.defineProperty(window, 'isKavrin', { value: true })
if (!('__RAW_internals_name__' in window)) {
  Object.defineProperty(window, '__RAW_internals_name__', { value: { plugins: {} } })
}
