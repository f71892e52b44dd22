include(GoogleTest)

# yk_folder_library(<target> [EXCLUDE <files...>] DEPS <libs...>)
# Builds a static library of the calling folder from its *.cpp files, less the
# excluded ones (a folder that holds two layers builds the upper one from those).
function(yk_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(f IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(NOT srcs)
    # A folder whose first sources have not landed yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# yk_folder_tests(<prefix> DEPS <libs...> [SLOW <file names without .cpp...>]
#                 [THREADS <file names without .cpp...>])
# One test program per *_test.cpp file of the calling folder, registered with CTest.
# The SLOW programs' tests (whole evaluations of real recordings, minutes under the
# sanitizers) start first and may run 15 minutes, so that they neither end a parallel
# run last nor reach the usual time limit on a small machine; they carry the label "slow".
# The THREADS programs run code on several threads at once and carry the label
# "threads" ("slow_threads" when slow too): the ThreadSanitizer run selects them by it.
function(yk_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "DEPS;SLOW;THREADS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # A renamed or removed program must not leave its label behind unnoticed.
  foreach(name IN LISTS ARG_SLOW ARG_THREADS)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
      message(FATAL_ERROR "yk_folder_tests(${prefix}): no test program ${name}.cpp for its SLOW or THREADS list")
    endif()
  endforeach()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
      YK_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
      YK_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # One label per test (a list would not survive test discovery); ctest -L takes a
    # regular expression, so "slow_threads" answers to both -L slow and -L threads.
    set(props TIMEOUT 300)
    set(label "")
    if(name IN_LIST ARG_SLOW)
      set(props TIMEOUT 900 COST 1000)
      set(label slow)
    endif()
    if(name IN_LIST ARG_THREADS)
      # What the ThreadSanitizer run builds: every labelled program, with the data its
      # CMakeLists makes it depend on.
      if(NOT TARGET yk_threads_tests)
        add_custom_target(yk_threads_tests)
      endif()
      add_dependencies(yk_threads_tests ${exe})
      if(label)
        set(label slow_threads)
      else()
        set(label threads)
      endif()
    endif()
    if(label)
      list(APPEND props LABELS ${label})
    endif()
    gtest_discover_tests(${exe} TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endforeach()
endfunction()

# yk_folder_fuzzers(<prefix> DEPS <libs...>)
# With YK_FUZZ, one libFuzzer program per fuzz/*_fuzz.cpp of the calling folder, named
# <prefix>_<file>, written to <build>/fuzz/ and built by the target yk_fuzzers.
function(yk_folder_fuzzers prefix)
  if(NOT YK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS})
    target_compile_definitions(${exe} PRIVATE YK_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(yk_fuzzers ${exe})
  endforeach()
endfunction()
