// The platform's path separator and list delimiter, for the path API.
Object.defineProperty(window.__KAVRIN_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ })
})
