# The settings are stored through the data-folder tool, as an installer does.
add_dependencies(test_talvora_journal_sipline zyv-dbinit)
