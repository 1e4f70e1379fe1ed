# The static Windows libraries that scripts/windows-deps.sh builds, searched
# like the cross compiler's own. Static archives only: beside mingw-w64's
# libz.a lies the import library of a zlib DLL, which the program must not need.
set(KAVRIN_WINDOWS_DEPS "${PROJECT_BINARY_DIR}/deps/prefix" CACHE PATH
  "prefix of the Windows builds of libcurl, libsodium and libarchive")
list(APPEND CMAKE_FIND_ROOT_PATH "${KAVRIN_WINDOWS_DEPS}")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# What the Windows build takes from the build machine: the header-only JSON
# and asio libraries. Their folders are linked into a folder of their own,
# since adding /usr/include itself would put the host's C headers in front of
# mingw-w64's.
set(kavrin_host_headers "${PROJECT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${kavrin_host_headers}")
foreach(entry nlohmann asio asio.hpp)
  if(EXISTS "/usr/include/${entry}" AND NOT EXISTS "${kavrin_host_headers}/${entry}")
    file(CREATE_LINK "/usr/include/${entry}" "${kavrin_host_headers}/${entry}" SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS "${kavrin_host_headers}/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (package nlohmann-json3-dev)")
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${kavrin_host_headers}")

# kavrin_windows_program(<target>): a GUI-subsystem program (no console) with
# the icon and the manifest (common controls 6, per-monitor DPI awareness).
enable_language(RC)
configure_file("${PROJECT_SOURCE_DIR}/src/main/win32/kavrin.manifest.in"
  "${PROJECT_BINARY_DIR}/generated/win32/kavrin.manifest" @ONLY)
function(kavrin_windows_program target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/main/win32/kavrin.rc")
  # windres looks for the files that the script names in its include folders.
  target_include_directories(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR};${PROJECT_BINARY_DIR}/generated/win32>")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  set_property(SOURCE "${PROJECT_SOURCE_DIR}/src/main/win32/kavrin.rc" APPEND PROPERTY
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/icons/icon.ico" "${PROJECT_BINARY_DIR}/generated/win32/kavrin.manifest")
endfunction()

# Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2), fetched by
# scripts/windows-test.sh into the user's cache folder; never in the tree.
# kavrin_webview2_sdk gives its headers as shipped (system headers, with our
# one-line EventToken.h for a case-sensitive file system) and what they link.
# The loader DLL is loaded at run time from the program's folder, so nothing
# links the SDK's MSVC import or static library.
set(KAVRIN_WEBVIEW2_SDK "" CACHE PATH
  "unpacked Microsoft.Web.WebView2 package (scripts/nuget-package.sh prints it)")
if(NOT EXISTS "${KAVRIN_WEBVIEW2_SDK}/build/native/include/WebView2.h")
  message(FATAL_ERROR "KAVRIN_WEBVIEW2_SDK=\"${KAVRIN_WEBVIEW2_SDK}\" holds no "
    "build/native/include/WebView2.h: scripts/windows-test.sh fetches the package "
    "and sets it, or set it to an unpacked Microsoft.Web.WebView2 package folder")
endif()
set(KAVRIN_WEBVIEW2_LOADER "${KAVRIN_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
add_library(kavrin_webview2_sdk INTERFACE)
target_include_directories(kavrin_webview2_sdk SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/src/platform/win32/sdk_shim"
  "${KAVRIN_WEBVIEW2_SDK}/build/native/include")
target_link_libraries(kavrin_webview2_sdk INTERFACE uuid ole32)
# The run-time version the SDK was built for, as its options header names it
# (that header needs WRL, so our own options object passes it).
file(STRINGS "${KAVRIN_WEBVIEW2_SDK}/build/native/include/WebView2EnvironmentOptions.h"
  kavrin_webview2_target REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]*" kavrin_webview2_target "${kavrin_webview2_target}")
if(NOT kavrin_webview2_target)
  message(FATAL_ERROR "no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK's options header")
endif()
target_compile_definitions(kavrin_webview2_sdk INTERFACE
  "KAVRIN_WEBVIEW2_TARGET_VERSION=L\"${kavrin_webview2_target}\"")

# kavrin_webview2_loader_beside(<target>): Microsoft's WebView2Loader.dll in
# the folder of <target>, where the program loads it from.
function(kavrin_webview2_loader_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${KAVRIN_WEBVIEW2_LOADER}"
      "$<TARGET_FILE_DIR:${target}>/WebView2Loader.dll"
    VERBATIM)
endfunction()
