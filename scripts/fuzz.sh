#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each one for a while (seconds, default
# 15) on a copy of its seed corpus, so the seeds in fuzz/corpus stay as committed. Fails on the
# first crash, leak, sanitizer report or broken promise; the input that caused it is kept in the
# temporary folder printed. Longer runs: docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${1:-15}"
. scripts/common.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCZAS_FUZZ=ON \
  -DCZAS_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target czas_fuzzers -j"$jobs"

work="$(mktemp -d)"
targets=(fuzz_receive fuzz_settings fuzz_firmware fuzz_jpeg)
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  # Files up to past the file buffer's 8192 bytes, so a file too large is tried as well.
  if ! (cd "$work" && "$root/build-fuzz/bin/$target" -max_total_time="$seconds" -max_len=8300 \
      -timeout=10 -print_final_stats=1 "$target" >"$target.log" 2>&1); then
    tail -n 40 "$work/$target.log"
    echo "$target failed; its log and the input that broke it are in $work" >&2
    exit 1
  fi
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')"
  echo "$target: $runs runs in ${seconds} s, no fault"
done
rm -rf "$work"
