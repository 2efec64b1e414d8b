# Run by CPack once it has installed into its staging folder (CPACK_TEMPORARY_DIRECTORY), for
# each package it makes (CPACK_GENERATOR): turns the install's layout into what the package
# holds.
#   ZIP, TGZ  the README, the LICENSE and the CHANGELOG at the archive's top, where a user who
#             unpacks it looks first, in place of share/doc/zero/
#   DEB       Debian's documentation files in usr/share/doc/zero/: `copyright` in the
#             machine-readable format and `changelog.gz`, both from packaging/debian_docs.py,
#             and not the README, which tells of the archive (the manual pages say the rest);
#             the manual pages compressed; the debug file in
#             usr/lib/debug/usr/bin/; the lintian override of the static executable
#             (packaging/lintian-overrides)
# Every time that CPack writes itself (the Debian package's entries) is the build's.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZERO_SOURCE_DATE_EPOCH})
set(staged ${CPACK_TEMPORARY_DIRECTORY})

function(run)
    execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_GENERATOR MATCHES "^(ZIP|TGZ)$")
    foreach(name IN ITEMS ${CPACK_ZERO_README_NAME} LICENSE ${CPACK_ZERO_CHANGELOG_NAME})
        file(RENAME ${staged}/${CPACK_ZERO_DOC_DIR}/${name} ${staged}/${name})
    endforeach()
    file(GLOB left ${staged}/${CPACK_ZERO_DOC_DIR}/*)
    if(left)
        message(FATAL_ERROR "cpack_pre_build: ${left} would stay in ${CPACK_ZERO_DOC_DIR}")
    endif()
    file(REMOVE_RECURSE ${staged}/share/doc)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(usr ${staged}${CPACK_PACKAGING_INSTALL_PREFIX})
    set(doc ${usr}/${CPACK_ZERO_DOC_DIR})
    if(NOT CPACK_ZERO_PYELFTOOLS_SOURCE)
        message(FATAL_ERROR "cpack_pre_build: the Debian package must name the source package "
            "of the pyelftools it carries, and dpkg knows none for "
            "${CPACK_ZERO_PYELFTOOLS_COPYRIGHT}")
    endif()
    file(REMOVE ${doc}/LICENSE ${doc}/${CPACK_ZERO_CHANGELOG_NAME} ${doc}/${CPACK_ZERO_README_NAME})
    # Detached debugging symbols belong in /usr/lib/debug, below it the program's own path,
    # where gdb and the symbolizer find them.
    if(EXISTS ${usr}/bin/.debug/zero.debug)
        file(MAKE_DIRECTORY ${usr}/lib/debug/usr/bin)
        file(RENAME ${usr}/bin/.debug/zero.debug ${usr}/lib/debug/usr/bin/zero.debug)
        file(REMOVE_RECURSE ${usr}/bin/.debug)
    endif()
    run(${CPACK_ZERO_PYTHON} ${CPACK_ZERO_SOURCE_DIR}/packaging/debian_docs.py
        --license ${CPACK_ZERO_SOURCE_DIR}/LICENSE
        --changelog ${CPACK_ZERO_SOURCE_DIR}/CHANGELOG.md
        --pyelftools-copyright ${CPACK_ZERO_PYELFTOOLS_COPYRIGHT}
        --pyelftools-source "${CPACK_ZERO_PYELFTOOLS_SOURCE}"
        --version ${CPACK_PACKAGE_VERSION} --maintainer "${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
        --epoch ${CPACK_ZERO_SOURCE_DATE_EPOCH} --output ${doc})
    file(GLOB pages ${usr}/${CPACK_ZERO_MAN_DIR}/*.1)
    # -n: no name and no time in the gzip header.
    run(gzip -9 --no-name ${doc}/changelog ${pages})
    file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
    file(COPY_FILE ${CPACK_ZERO_SOURCE_DIR}/packaging/lintian-overrides
        ${usr}/share/lintian/overrides/zero)
else()
    message(FATAL_ERROR "cpack_pre_build: no layout for the generator ${CPACK_GENERATOR}")
endif()
