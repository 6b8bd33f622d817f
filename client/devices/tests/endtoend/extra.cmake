# A device added through the dialog plays on the wall from the simulated NVR.
target_link_libraries(test_talvora_devices_endtoend PRIVATE NvrSim)
target_include_directories(test_talvora_devices_endtoend PRIVATE ${ZYV_SOURCE_ROOT}/outside/zyvrender/include)
if(TARGET Ulvastre)
  add_dependencies(test_talvora_devices_endtoend Ulvastre)
endif()
add_dependencies(test_talvora_devices_endtoend zyv-dbinit)
add_dependencies(test_talvora_devices_endtoend Talvora)
