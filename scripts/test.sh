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

# The time of each phase, printed at the end.
phases=()
phase_start=$SECONDS
phase() {
  phases+=("$(printf '%-28s %4d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}

source "$root/scripts/settings.sh"

echo "== build and test"
# Configured with the shared settings, the targets need no work.
built() {
  local work
  work="$("$root/scripts/build.sh" build "${plain[@]}" -- "$@")"
  grep -qx "ninja: no work to do." <<<"$work" || { echo "built again: $*"; echo "$work"; exit 1; }
}
# A newcomer who plays first and tests next builds the game once: what
# play.sh builds comes first, and configured as this command it needs no
# work; then the rest (the tools and benchmarks, and each public header
# compiled alone, which the unity batches would hide), after which play.sh's
# configuration finds nothing to build either.
"$root/scripts/build.sh" build "${plain[@]}" -- "${game_targets[@]}"
built "${game_targets[@]}"
"$root/scripts/build.sh" build "${plain[@]}" -- all check-headers
built "${game_targets[@]}" all
phase "build"
# The scripts played end to end under every renderer their headers name, and
# the shell's process runs.
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
phase "tests"

echo "== build and test with sanitizers"
# Line tables are all the sanitizers' reports need. clang, where present,
# compiles the build in three fifths of GCC's time (the tests' own sources in
# half).
clang=()
command -v clang++ >/dev/null 2>&1 && clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DVASK_SANITIZE=ON "${clang[@]}" \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 "${unity[@]}"
phase "sanitizer build"
# Every unit test, and every script played once (tests/e2e: headless under
# the memory renderer where its header names it, else under its first
# renderer). Left out: the build checks (as a subproject, under odd folder
# names), which run CMake and no code of ours, and the shell's runs of the
# real program, which check the process's life (pacing, signals, instances,
# displays) and reach no code that Shell.* and the scripts do not.
# A sanitizer that ends a program without a report would end it with status
# 1, which a test that expects a failure could take for its own: each ends it
# with a status of its own (AddressSanitizer 90, and its LeakSanitizer where
# LSAN_OPTIONS gives none; UndefinedBehaviorSanitizer 92), which the
# end-to-end driver names. Every program of the build carries the same
# settings (platform/sanitizers/SanitizerDefaults.cpp); given here too, they
# replace whatever the caller's environment holds. A sanitizer's status and
# abort_on_error are its own settings' alone, whatever another's say.
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:exitcode=90 UBSAN_OPTIONS=print_stacktrace=1:exitcode=92 \
  ctest --output-on-failure -j "$jobs" -E '^(Build\.(AsSubproject|FolderNames)$|ShellEndToEnd\.)')
phase "sanitizer tests"

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets"
  # Line tables (with the inlined frames) are all a crash's stack needs, and
  # compile in seven eighths of the time of full debug information.
  "$root/scripts/build.sh" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVASK_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${unity[@]}" -- fuzz-targets
  phase "fuzz build"
  seconds="${VASK_FUZZ_SECONDS:-10}"
  # One target a core: each writes to a file of its own, shown when it ends.
  logs="$root/build-fuzz/logs"
  mkdir -p "$logs"
  names=() running=0
  for fuzzer in "$root"/build-fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="$(basename "$fuzzer")"
    # New finds go to the build folder; the seeds in the repository are only read.
    corpus="$root/build-fuzz/corpus/$name"
    seeds="$root/fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "$seeds" ] || { echo "no seed corpus for $name in fuzz/corpus/"; exit 1; }
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    ( status=0
      "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds" >"$logs/$name.log" 2>&1 ||
        status=$?
      echo "$status" >"$logs/$name.status" ) &
    names+=("$name") running=$((running + 1))
  done
  wait
  failed=0
  for name in "${names[@]}"; do
    echo "-- $name for ${seconds}s"
    tail -n 5 "$logs/$name.log"
    status="$(cat "$logs/$name.status")"
    [ "$status" -eq 0 ] || { echo "$name failed ($status): $logs/$name.log"; failed=1; }
  done
  [ "$failed" -eq 0 ] || exit 1
  phase "fuzzing"
fi
printf '%s\n' "${phases[@]}"
echo "All tests passed."
