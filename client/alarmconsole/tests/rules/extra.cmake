# The rules at work on the real frame and alarm pane, fed by the test
# plug-in (the shell's wall fixture); an alarm's still actions through the
# action manager's plug-ins.
target_link_libraries(test_talvora_${sub}_${gname} PRIVATE NvrSim HttpCamSim CamKit NetNs)
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/alarmconsole/tests
                                                                ${ZYV_SOURCE_ROOT}/outside/zyvrender/include
                                                                ${CMAKE_CURRENT_SOURCE_DIR}/shell/tests
                                                                ${CMAKE_CURRENT_SOURCE_DIR}/alarms/tests
                                                                ${ZYV_SOURCE_ROOT}/outside/zyvdpm/tests
                                                                ${ZYV_SOURCE_ROOT}/platform/db/tests)
# The instant playback's road: the viewer plug-in, the real instant player and player.
foreach(dep Ulvastre ZyvTestDP zyv-dbinit Talvora ZyvActCamera ZyvActTransfer ZyvActViewer TalPlayer Quellin)
  if(TARGET ${dep})
    add_dependencies(test_talvora_${sub}_${gname} ${dep})
  endif()
endforeach()
