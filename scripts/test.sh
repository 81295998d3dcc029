#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the test suite.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --32         32-bit host build (as on 32-bit ARM) in build-32/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

dir=build
flags=()
setup=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DZENT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
elif [ "${1:-}" = "--32" ]; then
  dir=build-32
  flags=(-DZENT_HOST_32BIT=ON)
  setup=(--32)
fi

bash scripts/setup.sh "${setup[@]}"
jobs=$(nproc)

cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
