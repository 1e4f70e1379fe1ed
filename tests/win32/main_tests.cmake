# The portable unit suite (tests/main), built for Windows and run under Wine
# with the test doubles of src/platform/fake, as one program. Included by
# tests/win32/CMakeLists.txt.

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
# (test file:case).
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

file(GLOB_RECURSE main_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/main/*_test.cpp")
set(sources "")
foreach(source IN LISTS main_test_sources)
  get_filename_component(stem "${source}" NAME_WE)
  if(NOT stem IN_LIST kavrin_linux_only_tests)
    list(APPEND sources "${source}")
  endif()
endforeach()
add_executable(main_tests ${sources})
target_link_libraries(main_tests PRIVATE kavrin_main kavrin_platform_fake
  GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(main_tests PRIVATE
  "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_BINARY_DIR}/generated/tests")
# The few POSIX calls the tests make to arrange their environment.
target_compile_options(main_tests PRIVATE -include "${CMAKE_CURRENT_LIST_DIR}/main_tests_posix.hpp")
set(filter "")
foreach(entry IN LISTS kavrin_linux_only_cases)
  string(REGEX REPLACE "^[^:]*:" "" case "${entry}")
  list(APPEND filter "${case}")
endforeach()
list(JOIN filter ":" filter)
add_test(NAME main_tests COMMAND main_tests --gtest_brief=1 "--gtest_filter=-${filter}")
set_tests_properties(main_tests PROPERTIES TIMEOUT 300)
