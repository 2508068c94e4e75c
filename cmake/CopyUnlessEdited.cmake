# Copies SOURCE to COPY unless COPY was edited since a build last wrote it. What was last
# written is kept beside the copy (RECORD): a copy that still equals it, or that is missing,
# gets the source; one that differs was edited by hand and stays, whatever the order of edits
# or the files' times.
file(SHA256 "${SOURCE}" source_hash)
if(EXISTS "${COPY}")
    file(SHA256 "${COPY}" copy_hash)
    if(copy_hash STREQUAL source_hash)
        file(WRITE "${RECORD}" "${source_hash}")
        return()
    endif()
    set(written "")
    if(EXISTS "${RECORD}")
        file(READ "${RECORD}" written)
    endif()
    if(NOT copy_hash STREQUAL written)
        message(STATUS "Keeping the edited ${COPY} (delete it to take ${SOURCE} again)")
        return()
    endif()
endif()
get_filename_component(folder "${COPY}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${SOURCE}" "${COPY}")
file(WRITE "${RECORD}" "${source_hash}")
