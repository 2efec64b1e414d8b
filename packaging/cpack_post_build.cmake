# Run by CPack once it has packed, before it copies each package into CPACK_PACKAGE_DIRECTORY.
# CPack's ZIP and TGZ take each entry's order, owner, mode and time from the disk, and gzip's
# header the time of the run; its Debian package takes the modes of its own control files
# from the umask. So each package is packed again from what CPack staged or packed, by
# Debian's tools, which write the same bytes on every run:
#   ZIP, TGZ  packaging/pack_archive (GNU tar and gzip -n, or zip), from the staged tree
#   DEB       dpkg-deb, from the package unpacked, with the modes set as in the archives, all
#             owned by root, SOURCE_DATE_EPOCH the time of every entry; the control file
#             gains the Built-Using field that names the pyelftools the package carries
# Then a .sha256 beside each package, one line "<digest>  <name>", which both
# `sha256sum -c` and `shasum -a 256 -c` read.
function(run)
    execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.(zip|tar\\.gz)$")
        run(${CPACK_ZERO_SOURCE_DIR}/packaging/pack_archive ${CMAKE_MATCH_1}
            ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_ZERO_SOURCE_DATE_EPOCH} ${package})
    elseif(package MATCHES "\\.deb$")
        set(unpacked ${package}.unpacked)
        file(REMOVE_RECURSE ${unpacked})
        run(dpkg-deb --raw-extract ${package} ${unpacked})
        run(chmod -R u=rwX,go=rX ${unpacked})
        file(READ ${unpacked}/DEBIAN/control control)
        string(REGEX REPLACE "\n+$" "" control "${control}")
        file(WRITE ${unpacked}/DEBIAN/control
            "${control}\nBuilt-Using: ${CPACK_ZERO_PYELFTOOLS_SOURCE}\n")
        file(REMOVE ${package})
        run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_ZERO_SOURCE_DATE_EPOCH}
            dpkg-deb --root-owner-group -Zxz --build ${unpacked} ${package})
        file(REMOVE_RECURSE ${unpacked})
    else()
        message(FATAL_ERROR "cpack_post_build: no packing for ${package}")
    endif()
    file(SHA256 ${package} digest)
    get_filename_component(name ${package} NAME)
    file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${name}.sha256 "${digest}  ${name}\n")
endforeach()
