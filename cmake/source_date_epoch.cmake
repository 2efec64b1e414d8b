# The one time of a build: every time stamp that ends up in what the build hands out (the PE
# header of zero.exe and of its debug file, the archive and package entries, the date of the
# manual pages and of the Debian changelog) is this one, so that two builds of one commit are
# bit for bit the same wherever and whenever they run.
#
# SOURCE_DATE_EPOCH from the environment when set (the convention of reproducible builds),
# otherwise the commit time of the checked-out commit. A tree that is not a git checkout of
# its own (an unpacked source archive) and has no such variable gets a fixed time,
# 2026-01-01 00:00:00 UTC, and says so.
#
# Taken at configure time. So that a build folder does not keep the time of an older commit,
# configuring runs again when HEAD moves: a commit, a checkout or a reset.
set(ZERO_SOURCE_DATE_EPOCH_FALLBACK 1767225600)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ZERO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(zero_epoch_origin "the environment's SOURCE_DATE_EPOCH")
else()
    find_package(Git QUIET)
    set(zero_commit_time "")
    # Only the source tree's own history counts, not that of a repository around it.
    if(GIT_EXECUTABLE)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE zero_git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        file(REAL_PATH "${CMAKE_SOURCE_DIR}" zero_source_real)
        if(zero_git_top)
            file(REAL_PATH "${zero_git_top}" zero_git_top)
        endif()
        if(zero_git_top STREQUAL zero_source_real)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE zero_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE zero_git_status ERROR_QUIET)
            if(NOT zero_git_status EQUAL 0)
                set(zero_commit_time "")
            endif()
        endif()
    endif()
    if(zero_commit_time MATCHES "^[0-9]+$")
        set(ZERO_SOURCE_DATE_EPOCH ${zero_commit_time})
        set(zero_epoch_origin "the last commit")
        # HEAD itself, and the branch file it names, change with every commit or checkout; a
        # branch that lives only in packed-refs gets its file at the next commit, which nothing
        # watched at configure time, so HEAD's log, written by every commit, checkout and
        # reset, is watched too.
        foreach(zero_git_file HEAD packed-refs logs/HEAD)
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${zero_git_file}
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE zero_git_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            list(APPEND zero_git_files ${zero_git_path})
        endforeach()
        execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE zero_git_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(zero_git_branch)
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${zero_git_branch}
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE zero_git_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            list(APPEND zero_git_files ${zero_git_path})
        endif()
        foreach(zero_git_file IN LISTS zero_git_files)
            if(NOT IS_ABSOLUTE ${zero_git_file})
                set(zero_git_file ${CMAKE_SOURCE_DIR}/${zero_git_file})
            endif()
            if(EXISTS ${zero_git_file})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zero_git_file})
            endif()
        endforeach()
    else()
        set(ZERO_SOURCE_DATE_EPOCH ${ZERO_SOURCE_DATE_EPOCH_FALLBACK})
        set(zero_epoch_origin "no git history and no SOURCE_DATE_EPOCH: the fixed fallback")
    endif()
endif()
if(NOT ZERO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${ZERO_SOURCE_DATE_EPOCH}': seconds since 1970")
endif()

# string(TIMESTAMP) reads the variable from the environment; the build's own tools are handed
# it through zero_with_source_date (below).
set(ENV{SOURCE_DATE_EPOCH} ${ZERO_SOURCE_DATE_EPOCH})
string(TIMESTAMP ZERO_SOURCE_DATE "%Y-%m-%d %H:%M:%S UTC" UTC)
string(TIMESTAMP ZERO_SOURCE_DAY "%Y-%m-%d" UTC)
message(STATUS "Time stamps of the build: ${ZERO_SOURCE_DATE}, from ${zero_epoch_origin}")

# A command prefix that runs a tool with the build's time: binutils (ld, objcopy) write it
# into a PE header, where they would otherwise write the time of their run.
set(ZERO_WITH_SOURCE_DATE ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZERO_SOURCE_DATE_EPOCH})
