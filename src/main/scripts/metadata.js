// Which window and web view this page lives in.
;(function () {
  const windowLabel = __TEMPLATE_window_label__
  const webviewLabel = __TEMPLATE_webview_label__
  Object.defineProperty(window.__RAW_internals_name__, 'metadata', {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: windowLabel }),
      currentWebview: Object.freeze({ windowLabel, label: webviewLabel })
    })
  })
})()
