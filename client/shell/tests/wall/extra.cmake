# The wall tests run the frame against the simulated NVR through the NVR plug-in.
target_link_libraries(test_talvora_shell_wall PRIVATE NvrSim)
target_include_directories(test_talvora_shell_wall PRIVATE ${ZYV_SOURCE_ROOT}/outside/zyvrender/include
                                                         ${ZYV_SOURCE_ROOT}/platform/db/tests)
if(TARGET Ulvastre)
  add_dependencies(test_talvora_shell_wall Ulvastre)
endif()
add_dependencies(test_talvora_shell_wall zyv-dbinit)
add_dependencies(test_talvora_shell_wall Talvora)
# The live-control tests also drive a Panasonic-style camera through its plug-in.
target_link_libraries(test_talvora_shell_wall PRIVATE HttpCamSim CamKit)
if(TARGET Ilbrenta)
  add_dependencies(test_talvora_shell_wall Ilbrenta)
endif()
# The preset and tour store tests run a camera of the test device plug-in.
if(TARGET ZyvTestDP)
  add_dependencies(test_talvora_shell_wall ZyvTestDP)
endif()
