# Build helpers shared by every layer.

# Compile options every Reelkeep target takes.
add_library(rk_options INTERFACE)
target_compile_options(rk_options INTERFACE -Wall -Wextra -Wpedantic)
if(RK_WERROR)
    target_compile_options(rk_options INTERFACE -Werror)
endif()
if(RK_SANITIZE)
    target_compile_options(rk_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(rk_options INTERFACE -fsanitize=address,undefined)
endif()
if(RK_FUZZ)
    # Coverage feedback for every library the fuzz programs reach.
    target_compile_options(rk_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# rk_library(<name> [DEPS <targets>...])
# A static library of every .cpp file in the calling directory.
function(rk_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC rk_options ${ARG_DEPS})
endfunction()

# rk_tests(<layer> [DEPS <targets>...])
# One test program per layer from tests/<layer>/*_test.cpp, every test labelled with the layer
# so that `ctest -L <layer>` runs one layer.
function(rk_tests layer)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*_test.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(rk_tests_${layer} ${sources})
    target_link_libraries(rk_tests_${layer} PRIVATE rk_testsupport ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(rk_tests_${layer}
        PROPERTIES LABELS ${layer}
        DISCOVERY_TIMEOUT 120)
endfunction()
