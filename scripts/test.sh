#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The sanitizer options the tests run with are set by tests/CMakeLists.txt.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCZAS_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

bash scripts/fuzz.sh 15
