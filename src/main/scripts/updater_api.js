// window.__KAVRIN__.updater: checking for, downloading and installing updates.
if ('__KAVRIN__' in window) {
  const { invoke, Channel, Resource } = window.__KAVRIN__.core

  // Any form of headers the page gives (object, array of pairs, Headers)
  // becomes a list of [lower-case name, value] pairs.
  function headerList(headers) {
    return headers == null ? headers : Array.from(new Headers(headers).entries())
  }

  function withHeaders(options) {
    return options && 'headers' in options ? { ...options, headers: headerList(options.headers) } : { ...options }
  }

  function eventChannel(onEvent) {
    const channel = new Channel()
    if (onEvent) channel.onmessage = onEvent
    return channel
  }

  class Update extends Resource {
    #downloadedBytes = null

    constructor(metadata) {
      super(metadata.rid)
      this.available = true
      this.currentVersion = metadata.currentVersion
      this.version = metadata.version
      this.date = metadata.date
      this.body = metadata.body
      this.rawJson = metadata.rawJson
    }

    async download(onEvent, options) {
      const rid = await invoke('plugin:updater|download', {
        onEvent: eventChannel(onEvent), rid: this.rid, ...withHeaders(options)
      })
      this.#downloadedBytes = new Resource(rid)
    }

    async install(options) {
      if (!this.#downloadedBytes) throw new Error('Update.install called before Update.download')
      await invoke('plugin:updater|install', {
        updateRid: this.rid, bytesRid: this.#downloadedBytes.rid, ...options
      })
      this.#downloadedBytes = null
    }

    async downloadAndInstall(onEvent, options) {
      await invoke('plugin:updater|download_and_install', {
        onEvent: eventChannel(onEvent), rid: this.rid, ...withHeaders(options)
      })
    }

    async close() {
      await this.#downloadedBytes?.close()
      this.#downloadedBytes = null
      await super.close()
    }
  }

  async function check(options) {
    const metadata = await invoke('plugin:updater|check', withHeaders(options))
    return metadata ? new Update(metadata) : null
  }

  Object.defineProperty(window.__KAVRIN__, 'updater', { value: Object.freeze({ Update, check }) })
}
