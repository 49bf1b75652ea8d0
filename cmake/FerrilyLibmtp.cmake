# Ferrily links its own build of libmtp: Debian's 1.1.20 with tools/libmtp/ferrily.patch (which adds
# LIBMTP_Get_Children and ferrily_forget) and any later tools/libmtp/*.patch. It keeps Debian's
# soname libmtp.so.9, so it is found through the RUNPATH and bound at start-up (-z now): picking up
# the system's copy by mistake then fails at once instead of at the first call that only this build
# has.
#
# Configuring builds the library from the source tools/setup fetched and never fetches itself, so
# it needs no network and no package system.
if(DEFINED ENV{FERRILY_CACHE} AND NOT "$ENV{FERRILY_CACHE}" STREQUAL "")
    set(_ferrily_cache_default "$ENV{FERRILY_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_ferrily_cache_default "$ENV{XDG_CACHE_HOME}/ferrily")
else()
    set(_ferrily_cache_default "$ENV{HOME}/.cache/ferrily")
endif()
set(FERRILY_CACHE "${_ferrily_cache_default}" CACHE PATH
    "Where tools/setup keeps the MTP library's source (as the FERRILY_CACHE environment variable)")

set(_ferrily_libmtp_build "${PROJECT_SOURCE_DIR}/tools/libmtp/build")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "FERRILY_CACHE=${FERRILY_CACHE}"
        "${_ferrily_libmtp_build}" --check
    RESULT_VARIABLE _ferrily_libmtp_fetched)
if(NOT _ferrily_libmtp_fetched EQUAL 0)
    message(FATAL_ERROR "The MTP library's source is not in ${FERRILY_CACHE}/libmtp: run tools/setup first.")
endif()

# Built once in the cache for each set of patches, and shared by every build folder.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "FERRILY_CACHE=${FERRILY_CACHE}"
        "${_ferrily_libmtp_build}" --cached
    RESULT_VARIABLE _ferrily_libmtp_result
    OUTPUT_VARIABLE FERRILY_LIBMTP_DIR
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _ferrily_libmtp_result EQUAL 0)
    message(FATAL_ERROR "tools/libmtp/build failed (${_ferrily_libmtp_result}); see the logs in "
        "${FERRILY_CACHE}/libmtp")
endif()
message(STATUS "Ferrily's libmtp: ${FERRILY_LIBMTP_DIR}")
# A patch added, changed or removed builds the library again.
file(GLOB _ferrily_libmtp_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/libmtp/*.patch")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_ferrily_libmtp_build}" ${_ferrily_libmtp_patches})

add_library(Ferrily::mtp SHARED IMPORTED GLOBAL)
set_target_properties(Ferrily::mtp PROPERTIES
    IMPORTED_LOCATION "${FERRILY_LIBMTP_DIR}/install/lib/libmtp.so.9"
    IMPORTED_SONAME "libmtp.so.9"
    IMPORTED_NO_SYSTEM ON
    INTERFACE_INCLUDE_DIRECTORIES "${FERRILY_LIBMTP_DIR}/install/include"
    INTERFACE_LINK_OPTIONS "LINKER:-z,now;LINKER:--enable-new-dtags")
