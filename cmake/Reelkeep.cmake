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

# rk_include_root(<target> <scope> <prefix> <headers>...)
# Gives <target> an include root of its own in the build tree, <build>/include/<target>, in which
# each of <headers> appears as <prefix>/<file name> (a symbolic link to the source). A target sees
# only the include roots of itself and of the targets it links, so a header of a library it does
# not link cannot be included.
function(rk_include_root target scope prefix)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${prefix})
    foreach(header ${ARGN})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# rk_library(<name> [EXCLUDE <file names>...] [SOURCES <files>...] [HEADERS <files>...] [DEPS <targets>...]
#            [PRIVATE_DEPS <targets>...])
# A static library of the calling directory src/<folder>: by default every .cpp file of it (but
# those named in EXCLUDE), exporting every header of it (but those named in EXCLUDE) as
# "<folder>/<header>" to itself and to the libraries that link it. SOURCES and HEADERS name the
# files instead. DEPS are linked PUBLIC: their headers are part of this library's interface;
# PRIVATE_DEPS are used by its .cpp files alone.
function(rk_library name)
    cmake_parse_arguments(ARG "" "" "EXCLUDE;SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        set(sources ${ARG_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(ARG_HEADERS)
        list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        set(headers ${ARG_HEADERS})
    else()
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${excluded}\\.cpp$")
        list(FILTER headers EXCLUDE REGEX "/${excluded}\\.h$")
    endforeach()
    add_library(${name} STATIC ${sources})
    rk_include_root(${name} PUBLIC ${folder} ${headers})
    target_link_libraries(${name} PUBLIC rk_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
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
