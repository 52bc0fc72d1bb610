# What a C program or a CMake project needs to build against the installed
# libraries: a pkg-config file per library and the CMake package Korvela.
include(CMakePackageConfigHelpers)

set(ZT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvela)
set(ZT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The pkg-config files find the prefix from their own folder, so an install
# may be moved or made with `cmake --install --prefix`.
file(RELATIVE_PATH ZT_PKGCONFIG_TO_PREFIX
    "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ZT_PKGCONFIG_TO_PREFIX "${ZT_PKGCONFIG_TO_PREFIX}")

#   zt_pkgconfig(<library> <description> [<library it needs>...])
# The public headers stand alone; the libraries a library needs are only the
# linker's business, hence Requires.private.
function(zt_pkgconfig lib description)
    if(NOT TARGET ${lib})
        return()
    endif()
    set(PC_NAME ${lib})
    set(PC_DESCRIPTION "${description}")
    list(JOIN ARGN " " PC_REQUIRES_PRIVATE)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
        ${PROJECT_BINARY_DIR}/pkgconfig/${lib}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${lib}.pc DESTINATION ${ZT_PKGCONFIG_DIR})
endfunction()

zt_pkgconfig(ztutils "Korvela byte FIFOs and CRC-32")
zt_pkgconfig(ztip "Korvela TCP client connections to the register" ztutils)
zt_pkgconfig(ztkorvela "Korvela register protocol" ztip ztutils)

install(EXPORT KorvelaTargets NAMESPACE Korvela:: DESTINATION ${ZT_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/KorvelaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KorvelaConfig.cmake
    INSTALL_DESTINATION ${ZT_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvelaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvelaConfig.cmake ${PROJECT_BINARY_DIR}/KorvelaConfigVersion.cmake
    DESTINATION ${ZT_CMAKE_PACKAGE_DIR})
