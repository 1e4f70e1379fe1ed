// The bridge's core, assembled in the order its pieces depend on each other.
;(function () {
  __RAW_freeze_prototype__
  __RAW_pattern_script__
  __RAW_isolation_script__
  __RAW_core_script__
  __RAW_event_initialization_script__
})()
