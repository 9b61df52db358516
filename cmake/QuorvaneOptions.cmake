# Renders must be bit-identical on every x86-64 machine: no contraction into FMA,
# no fast-math, no host-specific instruction set.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(QUORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Texts handed to the host are GBK byte strings: the sources that hold such texts compile
# their narrow literals into GBK, and only those, so every other file (headers included) may
# use any standard header. quorvane_gbk_texts(target FILES a.cpp ...) marks the given sources
# of the target; without FILES the whole target is marked (test targets that compare texts
# with what the host received). <chrono> holds a literal GBK cannot encode: a marked source
# must not include it, or is given back UTF-8 with quorvane_utf8_sources (TARGET_DIRECTORY:
# the folder whose CMakeLists created the target).
function(quorvane_gbk_texts target)
  cmake_parse_arguments(G "" "" "FILES" ${ARGN})
  if(G_FILES)
    set_property(SOURCE ${G_FILES} TARGET_DIRECTORY ${target} APPEND
                 PROPERTY COMPILE_OPTIONS -finput-charset=UTF-8 -fexec-charset=GBK)
  else()
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
  endif()
endfunction()
function(quorvane_utf8_sources target_directory)
  set_source_files_properties(${ARGN} DIRECTORY ${target_directory}
    PROPERTIES COMPILE_OPTIONS -fexec-charset=UTF-8)
endfunction()

# A GoogleTest executable registered with CTest.
function(quorvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# A Google Benchmark executable (not a test).
function(quorvane_benchmark name)
  if(NOT QUORVANE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

find_package(Threads REQUIRED)
