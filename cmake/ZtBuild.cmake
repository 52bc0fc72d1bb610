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
    install(TARGETS ${target}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# One GoogleTest executable registered with CTest under the given labels.
# Tests labelled "tsan" also run in the ThreadSanitizer build; the others are
# not built there (target and test exist, disabled).  Qt tests run on the offscreen platform.
#   zt_add_test(<name> LABELS ... SOURCES ... LIBS ...)
function(zt_add_test name)
    cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
    if(ZT_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST ARG_LABELS)
        # Kept as a target and a test so folders may still adjust them, but
        # neither built nor run in this build.
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
endfunction()
