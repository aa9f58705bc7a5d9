#!/usr/bin/env bash
# Builds and runs the whole test suite: unit, window (offscreen) and, as root, the network lab;
# then the threaded logic again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
status=0
# The threaded logic first under ThreadSanitizer, so the full suite's summary closes the run.
if [[ "${ZL_SKIP_TSAN:-0}" != 1 ]]; then
  echo "== ThreadSanitizer: polling engine, trace worker, commands, echo service =="
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target zl_unit_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/zl_unit_tests --gtest_brief=1 \
    --gtest_filter='*PollEngine*:*TraceWorker*:*ProbeCommand*:*LinuxEchoService*:*LinkTest*' || status=1
fi
ctest --preset default -j2 --timeout 300 || status=1
exit $status
