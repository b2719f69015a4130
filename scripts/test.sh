#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz target, and the
# Windows build with its tests under Wine and its installer (scripts/windows.sh).
#
#   scripts/test.sh            the whole run (what CI runs)
#   scripts/test.sh --quick    build and run the suite once, for the edit-and-test loop
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
# Line tables only (-g1): a failure's backtrace still names files and lines, and the heaviest files
# compile in up to a third less time than with full debug information, which counts on two cores.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
cmake -S . -B build "${flags[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
[ "$quick" = 1 ] && exit 0

# The sanitizer options the tests run with are set by tests/CMakeLists.txt.
cmake -S . -B build-asan "${flags[@]}" -DCZAS_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

bash scripts/fuzz.sh 15

bash scripts/windows.sh
