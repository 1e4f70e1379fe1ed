// The post-message transport: hands a text to the host's web-message channel.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: __TEMPLATE_os_name__ === 'windows'
      ? (message) => window.chrome.webview.postMessage(message)
      : (message) => window.webkit.messageHandlers.ipc.postMessage(message)
  })
})
