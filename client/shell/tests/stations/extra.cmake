# Two stations on one server: the client and the data-folder tool are built first.
add_dependencies(test_talvora_shell_stations zyv-dbinit Talvora)
target_include_directories(test_talvora_shell_stations PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
