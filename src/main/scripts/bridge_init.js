// The page side of the bridge: sends each call to the program, over the ipc
// scheme while it works and as a posted message after it has failed once.
;(function () {
  // Kept outside the send function so that printing its source shows no key.
  const invokeKey = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  let customProtocolIpcFailed = false
  const canUseCustomProtocol = osName !== 'android'

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const internals = window.__RAW_internals_name__

    if (!customProtocolIpcFailed && (canUseCustomProtocol || cmd === fetchChannelDataCommand)) {
      const { contentType, data } = processIpcMessage(payload)
      const own = {
        'Content-Type': contentType,
        '__RAW_callback_header__': callback,
        '__RAW_error_header__': error,
        '__RAW_invoke_key_header__': invokeKey
      }
      // A plain object costs fetch less than a Headers object; the page's own
      // headers need one, so that ours replace theirs whatever their case.
      let headers = own
      if (options && options.headers) {
        headers = new Headers(options.headers)
        for (const [name, value] of Object.entries(own)) headers.set(name, value)
      }
      fetch(internals.convertFileSrc(cmd, '__RAW_bridge_scheme__'), { method: 'POST', body: data, headers })
        .then((response) => {
          const id = response.headers.get('__RAW_response_header__') === 'ok' ? callback : error
          const type = (response.headers.get('content-type') || '').split(',')[0]
          const body = type === 'application/json' ? response.json()
            : type === 'text/plain' ? response.text()
              : response.arrayBuffer()
          return body.then((value) => [id, value])
        })
        // A throwing callback is the page's affair, not a transport failure.
        .then(([id, value]) => internals.runCallback(id, value), (e) => {
          console.warn('Kavrin: the ipc scheme failed, the bridge falls back to postMessage:', e)
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        })
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
        payload,
        __RAW_invoke_key_field__: invokeKey
      })
      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(window.__RAW_internals_name__, 'postMessage', { value: sendIpcMessage })
})()
