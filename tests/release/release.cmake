# What a user downloads: the install and its uninstall, the manual pages, the archives and the
# Debian package of each build (tests/release/packages_test.py: each unpacked or installed
# into an empty folder and run), the packer that makes the archives the same bytes from one
# tree in any order, the build's time following a new commit, and the reproducibility
# check's comparison on prepared folders (the check itself builds twice, in scripts/test).
# The sanitized build's program is no release: it is not packed.
set(ZERO_PACKAGES_TEST ${CMAKE_CURRENT_LIST_DIR}/packages_test.py)
if(NOT ZERO_SANITIZE)
    add_test(NAME release.packages.linux COMMAND Python3::Interpreter ${ZERO_PACKAGES_TEST}
        --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION})
    # Its install and uninstall share the build's record of installed files with the other
    # tests that install from the build (symbolize.installed.*): one of them at a time.
    set_tests_properties(release.packages.linux PROPERTIES LABELS "release;linux"
        RESOURCE_LOCK install:${CMAKE_BINARY_DIR} TIMEOUT 600)
endif()
if(ZERO_WINDOWS_BUILD)
    add_test(NAME release.packages.windows COMMAND Python3::Interpreter ${ZERO_PACKAGES_TEST}
        --build ${ZERO_WINDOWS_BUILD} --version ${PROJECT_VERSION})
    set_tests_properties(release.packages.windows PROPERTIES LABELS "release;windows"
        RESOURCE_LOCK install:${ZERO_WINDOWS_BUILD} TIMEOUT 600
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
    zero_run_under_wine(release.packages.windows)
endif()

foreach(test IN ITEMS pack_archive source_date_epoch check_reproducible)
    add_test(NAME release.${test} COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/${test}_test.py)
    set_tests_properties(release.${test} PROPERTIES LABELS release)
endforeach()
