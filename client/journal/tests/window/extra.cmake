# The query tests read the journal files a second way, through the SQLite C API.
target_link_libraries(test_talvora_${sub}_${gname} PRIVATE PkgConfig::ZYV_SQLITE)
