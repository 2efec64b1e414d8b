# Keeps each executable's debugging symbols in a file beside it, and strips the executable,
# so a report's addresses can be looked up later (tools/symbolize). The executable names the
# file, with its checksum, in a .gnu_debuglink section, so a stale debug file is recognised.
# objcopy writes a PE header anew, with SOURCE_DATE_EPOCH as its time stamp when that is set
# and the time of its run otherwise, whatever the linker wrote; the header's checksum follows.
function(zero_split_debug_symbols target objcopy)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${ZERO_WITH_SOURCE_DATE} ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
        COMMAND ${ZERO_WITH_SOURCE_DATE} ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES $<TARGET_FILE:${target}>.debug)
endfunction()
