# The one-session device plug-in these tests load, next to the test programs.
if(NOT TARGET zyvtest-onesession)
  add_library(zyvtest-onesession MODULE ${CMAKE_CURRENT_SOURCE_DIR}/shell/testprogs/onesession/OneSessionDP.cpp)
  target_link_libraries(zyvtest-onesession PRIVATE ZyvDPM)
  set_target_properties(zyvtest-onesession PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        BUILD_RPATH "\$ORIGIN:\$ORIGIN/../bin")
endif()
add_dependencies(test_talvora_shell_ipc zyvtest-onesession zyvtest-partner)
