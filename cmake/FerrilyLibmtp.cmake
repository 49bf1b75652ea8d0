# Ferrily links its own build of libmtp: Debian's 1.1.20 with tools/libmtp/ferrily.patch, which adds
# LIBMTP_Get_Children and ferrily_forget. It keeps Debian's soname libmtp.so.9, so it is found
# through the RUNPATH and bound at start-up (-z now): picking up the system's copy by mistake then
# fails at once instead of at the first call that only this build has.
set(FERRILY_LIBMTP_DIR "${CMAKE_BINARY_DIR}/libmtp")
set(_ferrily_libmtp_build "${PROJECT_SOURCE_DIR}/tools/libmtp/build")

message(STATUS "Building Ferrily's libmtp in ${FERRILY_LIBMTP_DIR}")
execute_process(
    COMMAND "${_ferrily_libmtp_build}" "${FERRILY_LIBMTP_DIR}"
    RESULT_VARIABLE _ferrily_libmtp_result)
if(NOT _ferrily_libmtp_result EQUAL 0)
    message(FATAL_ERROR "tools/libmtp/build failed (${_ferrily_libmtp_result}); see the logs in "
        "${FERRILY_LIBMTP_DIR}")
endif()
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
