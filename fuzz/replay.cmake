# Every fuzz target built once more, with the ordinary compiler and a plain main
# (replay_main.cpp) instead of libFuzzer, and run by ctest on its seed corpus: a change that
# breaks a target's invariant fails the ordinary suite, not only the fuzzing run. The targets
# take their inputs through clang's FuzzedDataProvider.h, a header only; without it, no replay.
find_path(ZL_FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h
  PATHS /usr/lib/llvm-14/lib/clang/14.0.6/include /usr/lib/llvm-14/lib/clang/14/include
  NO_DEFAULT_PATH)
if(NOT ZL_FUZZED_DATA_PROVIDER_DIR)
  message(STATUS "FuzzedDataProvider.h not found: the fuzz seeds are not replayed by ctest")
  return()
endif()
# Only the one header is taken: the rest of clang's folder (its stddef.h ...) is not for gcc.
set(ZL_REPLAY_INCLUDE ${CMAKE_BINARY_DIR}/fuzz-replay/include)
configure_file(${ZL_FUZZED_DATA_PROVIDER_DIR}/fuzzer/FuzzedDataProvider.h
               ${ZL_REPLAY_INCLUDE}/fuzzer/FuzzedDataProvider.h COPYONLY)
file(GLOB ZL_REPLAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${ZL_REPLAY_SOURCES})
  get_filename_component(stem ${source} NAME_WE)
  add_executable(${stem}_replay ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(${stem}_replay PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_include_directories(${stem}_replay SYSTEM PRIVATE ${ZL_REPLAY_INCLUDE})
  target_link_libraries(${stem}_replay PRIVATE zl_logic)
  set_target_properties(${stem}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/fuzz-replay)
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${stem})
  if(EXISTS ${corpus})
    add_test(NAME ${stem}_seeds COMMAND ${stem}_replay ${corpus})
  else()
    add_test(NAME ${stem}_seeds COMMAND ${stem}_replay)
  endif()
  set_tests_properties(${stem}_seeds PROPERTIES LABELS unit)
endforeach()
