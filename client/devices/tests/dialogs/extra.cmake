# The dialogs read the model descriptions of real plug-ins and the test plug-in.
foreach(_dp Ulvastre Ilbrenta Nethrimo ZyvTestDP)
  if(TARGET ${_dp})
    add_dependencies(test_talvora_devices_dialogs ${_dp})
  endif()
endforeach()
add_dependencies(test_talvora_devices_dialogs zyv-dbinit)
# The camera plug-ins find their RTSP library in the process (their folder
# here is a link farm in the test's root).
target_link_libraries(test_talvora_devices_dialogs PRIVATE ZyvRTSP)
target_link_options(test_talvora_devices_dialogs PRIVATE "LINKER:--no-as-needed")
# Both engines through the platform's fixture.
target_include_directories(test_talvora_devices_dialogs PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
