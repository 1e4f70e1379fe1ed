# The shell's portable unit suite (tests/main), built for Windows and run under
# Wine with the test doubles of src/platform/fake, one program per test file
# as on Linux. Included by tests/win32/CMakeLists.txt.
if(NOT TARGET kavrin_main)
  message(STATUS "The shell's unit suite is not built for Windows: kavrin_main is not built")
  return()
endif()

# Test files that need what only the Linux build has, each with the reason.
set(kavrin_linux_only_tests
  autostart_plugin_test          # the file-backed registry hive of the Linux backend
  autostart_processes_test       # fork and the Linux registry hive, across processes
  data_folder_test               # the XDG data-home rule and POSIX folder modes
  single_instance_processes_test # the Linux single-instance objects (flock, Unix socket)
  startup_test                   # runs the start-up probe with fork and waitpid
  update_check_test              # cpp-httplib HTTPS servers, built with OpenSSL
  update_download_test           # cpp-httplib HTTPS servers, built with OpenSSL
  update_faults_test             # cpp-httplib HTTPS servers, built with OpenSSL
  update_install_test            # cpp-httplib HTTPS servers, built with OpenSSL
  update_proxy_test              # cpp-httplib HTTPS servers and POSIX sockets
  update_launch_test             # shell-script stand-ins for xdg-open on PATH
  window_setup_test              # the web view's data folder under XDG_DATA_HOME
)

# Single cases that check the Linux form of a result, each with the reason
# (program:case).
set(kavrin_linux_only_cases
  # POSIX path texts ("a/c", "/x" absolute); Windows paths join with "\\"
  "core_commands_test:PathCommands.AnswerOverTheBridge"
  "path_commands_test:PathText.FollowsThePlatformsPathRules"
  # the XDG rules, checked with POSIX path texts (the known-folder form is checked on both)
  "path_commands_test:BaseDirectory.ComesFromTheUsersFoldersAndTheIdentifier"
  # /dev/zero, a Linux device
  "image_file_test:ImageFile.ADeviceThatNeverEndsIsNoFile"
  # POSIX executable paths; toast_xml_test checks the rule with "\\" too
  "notification_plugin_test:NotificationPlugin.TheIdentityFollowsTheExecutablesFolder"
)

file(GLOB main_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/main/*_test.cpp")
foreach(source IN LISTS main_test_sources)
  get_filename_component(stem "${source}" NAME_WE)
  if(stem IN_LIST kavrin_linux_only_tests)
    continue()
  endif()
  set(name "main_${stem}")
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE kavrin_main kavrin_platform_fake
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    KAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KAVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The few POSIX calls the tests make to arrange their environment.
  target_compile_options(${name} PRIVATE
    -include "${CMAKE_CURRENT_LIST_DIR}/main_tests_posix.hpp")
  set(filter "")
  foreach(entry IN LISTS kavrin_linux_only_cases)
    if(entry MATCHES "^${stem}:(.*)$")
      string(APPEND filter ":${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(filter)
    string(SUBSTRING "${filter}" 1 -1 filter)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 "--gtest_filter=-${filter}")
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endforeach()
