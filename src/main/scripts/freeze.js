// Page scripts cannot then patch the base prototype under the bridge.
Object.freeze(Object.prototype)
