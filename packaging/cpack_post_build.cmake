# Run by CPack once it has packed its archive, before it copies it into
# CPACK_PACKAGE_DIRECTORY. CPack's ZIP and TGZ take each entry's order, owner and time from the
# disk, and gzip's header the time of the run; so the archive is packed again from the same
# staged tree (CPACK_TEMPORARY_DIRECTORY) by packaging/pack_archive.py, which writes the same
# bytes on every run. Then SHA256SUMS, in the format that `sha256sum -c` reads.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        set(format zip)
    elseif(package MATCHES "\\.tar\\.gz$")
        set(format tar.gz)
    else()
        message(FATAL_ERROR "pack_archive packs ZIP and tar.gz only, not ${package}")
    endif()
    execute_process(
        COMMAND ${CPACK_ZERO_PYTHON} ${CPACK_ZERO_PACKER}
            --staging ${CPACK_TEMPORARY_DIRECTORY} --top ${CPACK_PACKAGE_FILE_NAME}
            --format ${format} --epoch ${CPACK_ZERO_SOURCE_DATE_EPOCH} --output ${package}
        COMMAND_ERROR_IS_FATAL ANY)
    file(SHA256 ${package} digest)
    get_filename_component(name ${package} NAME)
    string(APPEND sums "${digest}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
