# The live controls' rows on both database engines.
target_include_directories(test_talvora_panes_db PRIVATE ${ZYV_SOURCE_ROOT}/platform/db/tests)
