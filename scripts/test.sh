#!/usr/bin/env bash
# Builds and runs the whole test suite: unit, window (offscreen) and, as root, the network lab.
# Before it: clang-tidy over src/ and tests/ (scripts/tidy.sh), the threaded logic under
# ThreadSanitizer, the unit and window tests and, as root, the lab's under the address and
# undefined-behaviour sanitizers, and every fuzz target for a short while (ZL_FUZZ_SECONDS each,
# 20 by default). ZL_SKIP_TIDY=1, ZL_SKIP_TSAN=1, ZL_SKIP_ASAN=1, ZL_SKIP_FUZZ=1 leave one out.
# The suite's install tests include the Debian package: built with cpack, checked by lintian (an
# error or a warning fails it) and unpacked into a scratch root, where the program must start and
# find its chart module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
status=0
# The benchmarks are not run here, but they are built, so that they never fall behind the code.
cmake --build build --target zl_bench zl_chart_bench zl_route_bench || status=1
if [[ "${ZL_SKIP_TIDY:-0}" != 1 ]]; then
  echo "== clang-tidy: src/ and tests/ =="
  scripts/tidy.sh || status=1
fi
# As root, the tests of the unit program that need root run under the sanitizers as they do
# under the lab label: what they need and cannot get fails them.
lab_env=()
[[ $(id -u) -eq 0 ]] && lab_env=(ZL_LAB=1)
# The sanitizer and fuzz runs first, so the full suite's summary closes the run.
if [[ "${ZL_SKIP_TSAN:-0}" != 1 ]]; then
  echo "== ThreadSanitizer: polling engine, trace worker, commands, echo service, recorder =="
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target zl_unit_tests
  env "${lab_env[@]}" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/zl_unit_tests --gtest_brief=1 \
    --gtest_filter='*PollEngine*:*TraceWorker*:*ProbeCommand*:*LinuxEchoService*:*LinkTest*:RecorderTest.AReadOnly*:RecorderTest.Clear*' || status=1
fi
if [[ "${ZL_SKIP_ASAN:-0}" != 1 ]]; then
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer: unit, window and (as root) lab tests =="
  cmake --preset asan >/dev/null
  asan_targets=(zl_unit_tests zl_gui_tests)
  [[ $(id -u) -eq 0 ]] && asan_targets+=(zl_lab_tests)
  cmake --build --preset asan --target "${asan_targets[@]}"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1"
  env "${lab_env[@]}" build-asan/tests/zl_unit_tests --gtest_brief=1 || status=1
  QT_QPA_PLATFORM=offscreen build-asan/tests/zl_gui_tests --gtest_brief=1 || status=1
  # The lab's tests in one test network of their own, the program and its helper built with
  # the sanitizers too.
  if [[ $(id -u) -eq 0 ]]; then build-asan/tests/zl_lab_tests --gtest_brief=1 || status=1; fi
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi
if [[ "${ZL_SKIP_FUZZ:-0}" != 1 ]]; then
  echo "== Fuzz targets, ${ZL_FUZZ_SECONDS:-20} s each =="
  scripts/fuzz.sh "${ZL_FUZZ_SECONDS:-20}" || status=1
fi
ctest --preset default -j2 --timeout 300 || status=1
exit $status
