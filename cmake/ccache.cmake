# Every compile goes through ccache when it is installed. Its cache lives in
# the user's cache folder, so a later build of the same sources on this
# machine compiles almost nothing. Paths inside the checkout are hashed
# relative to it, and the build folder is left out of the hash, so that two
# checkouts of one commit share their entries.
find_program(KAVRIN_CCACHE ccache)
if(KAVRIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(kavrin_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(kavrin_compiler_launcher "${CMAKE_COMMAND}" -E env
    "CCACHE_BASEDIR=${kavrin_checkout}" CCACHE_NOHASHDIR=1 "${KAVRIN_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${kavrin_compiler_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${kavrin_compiler_launcher})
endif()
