#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target briefly
# (when clang is present). VASK_FUZZ_SECONDS sets the fuzzing time per target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/deps.sh"

# Tests that open windows need an X display: without one, run under Xvfb,
# which must not reset between two tests' connections (a test connecting
# during a reset is refused).
if [ -z "${DISPLAY:-}" ] && [ -z "${VASK_UNDER_XVFB:-}" ]; then
  export VASK_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1

echo "== build and test"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== build and test with sanitizers"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DVASK_SANITIZE=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets"
  "$root/scripts/build.sh" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_FUZZ=ON \
    -DVASK_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  seconds="${VASK_FUZZ_SECONDS:-20}"
  for fuzzer in "$root"/build-fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="$(basename "$fuzzer")"
    # New finds go to the build folder; the seeds in the repository are only read.
    corpus="$root/build-fuzz/corpus/$name"
    seeds="$root/fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "$seeds" ] || { echo "no seed corpus for $name in fuzz/corpus/"; exit 1; }
    echo "-- $name for ${seconds}s"
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -n 5
  done
fi
echo "All tests passed."
