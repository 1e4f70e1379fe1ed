// The platform's path separator and list delimiter, for the path API.
Object.defineProperty(window.__RAW_internals_name__.plugins, 'path', {
  value: Object.freeze({ sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ })
})
