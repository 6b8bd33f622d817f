# The station on the real frame, its alarm fed by the simulated NVR through
# the NVR plug-in, the alarm rules and the real panes (the shell's wall
# fixture), the still taken by the action manager's camera plug-in.
target_link_libraries(test_talvora_${sub}_${gname} PRIVATE NvrSim HttpCamSim CamKit)
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/alarmconsole/tests
                                                                ${ZYV_SOURCE_ROOT}/outside/zyvrender/include
                                                                ${CMAKE_CURRENT_SOURCE_DIR}/shell/tests
                                                                ${CMAKE_CURRENT_SOURCE_DIR}/alarms/tests
                                                                ${ZYV_SOURCE_ROOT}/outside/zyvdpm/tests)
foreach(dep Ulvastre ZyvActCamera zyv-dbinit Talvora)
  if(TARGET ${dep})
    add_dependencies(test_talvora_${sub}_${gname} ${dep})
  endif()
endforeach()
