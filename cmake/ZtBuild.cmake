# Project-wide compiler settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wshadow)

if(ZT_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ZT_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ZT_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZT_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A shared library that exports exactly the plain C functions listed in its
# version script; everything else stays hidden.
#   zt_add_shared_library(<target> VERSION_SCRIPT <file> SOURCES ... PUBLIC_HEADER <file>)
function(zt_add_shared_library target)
    cmake_parse_arguments(ARG "" "VERSION_SCRIPT;PUBLIC_HEADER" "SOURCES" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        PUBLIC_HEADER ${ARG_PUBLIC_HEADER}
        LINK_DEPENDS ${ARG_VERSION_SCRIPT})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${ARG_VERSION_SCRIPT}" "LINKER:--no-undefined")
    # The libraries need one another: installed, each finds the others beside itself.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} EXPORT KorvelaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# The run path of an installed program: the library folder relative to its own.
file(RELATIVE_PATH ZT_BIN_TO_LIB "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
set(ZT_PROGRAM_INSTALL_RPATH "$ORIGIN/${ZT_BIN_TO_LIB}")

# The environment of every test: the offscreen Qt platform and the sanitizers'
# options.  Listing a test's cases needs it too, and the listing runs inside
# CTest without the tests' properties: a script CTest reads first sets it in
# CTest's own environment.  Each test also carries it, with its own additions.
set(ZT_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1)
set(ZT_TEST_ENVIRONMENT_SCRIPT "${PROJECT_BINARY_DIR}/zt_test_environment.cmake")
file(WRITE "${ZT_TEST_ENVIRONMENT_SCRIPT}" "")
foreach(var IN LISTS ZT_TEST_ENVIRONMENT)
    string(FIND "${var}" "=" eq)
    string(SUBSTRING "${var}" 0 ${eq} name)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${var}" ${eq} -1 value)
    file(APPEND "${ZT_TEST_ENVIRONMENT_SCRIPT}" "set(ENV{${name}} \"${value}\")\n")
endforeach()

# One GoogleTest executable; CTest lists each of its cases as a test of its
# own, "<name>.<Suite>.<Case>", under the given labels.  Tests labelled "tsan"
# also run in the ThreadSanitizer build; the others are not built there.
# ENVIRONMENT adds or overrides variables.
#   zt_add_test(<name> LABELS ... SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...])
include(GoogleTest)
function(zt_add_test name)
    cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    if(ZT_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST ARG_LABELS)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    if(NOT ZT_TEST_ENVIRONMENT_SCRIPT IN_LIST includes)
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ZT_TEST_ENVIRONMENT_SCRIPT}")
    endif()
    # Listed when CTest starts, so a build never runs a sanitized binary.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        NO_PRETTY_TYPES NO_PRETTY_VALUES)
    # Labels and the environment are lists, which the discovery's PROPERTIES
    # would split apart: a script CTest reads afterwards sets them on the cases.
    set(environment ${ZT_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
    set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${props}"
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT 600\n"
        "    ENVIRONMENT \"${environment}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()
