#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Quorvel and runs every test through CTest.
#   bash scripts/test.sh            normal build in build/ (the preset "dev")
#   bash scripts/test.sh --sanitize AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/ (the preset "asan")
#   bash scripts/test.sh --tsan     ThreadSanitizer build in build-tsan/ (the preset "tsan")
#   bash scripts/test.sh --tsan-threads  the same, only the tests that start threads (label "threads")
# With QUORVEL_WERROR=1 in the environment (as CI runs it) every compiler warning is an error.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
build_args=()
test_args=()
case "${1:-}" in
  --sanitize) preset=asan ;;
  --tsan) preset=tsan ;;
  --tsan-threads)
    preset=tsan
    build_args=(--target thread_tests)
    test_args=(-L threads)
    ;;
esac
# Said on every run, so that a folder once configured by CI does not keep failing on warnings.
werror=OFF
if [ "${QUORVEL_WERROR:-0}" = 1 ]; then
  werror=ON
fi

if [ "${QUORVEL_SKIP_DEPS:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
cmake --preset "$preset" -DQUORVEL_WERROR="$werror"
cmake --build --preset "$preset" "${build_args[@]}"
ctest --preset "$preset" "${test_args[@]}"
