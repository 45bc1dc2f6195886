#!/usr/bin/env bash
# Sets up, builds and runs every test. With CI set, or --sanitize, a second
# build with clang, AddressSanitizer and UndefinedBehaviorSanitizer runs them
# again, and the libFuzzer targets it also builds run briefly. The exit
# status is ctest's; a test that ctest reports skipped fails the run unless
# it is listed below. At the end the wall time of each phase is printed.
set -uo pipefail
TALMA_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$TALMA_ROOT/setup.sh"
talma_setup test || exit 1

sanitize=0
[ -n "${CI:-}" ] && sanitize=1
for a in "$@"; do [ "$a" = "--sanitize" ] && sanitize=1; done

# Tests that may skip, one name a line: only those needing what a machine
# may lack (a real stereo visual, the video-mode extension). None today.
allowed_skips=()

phases=()
# phase NAME COMMAND...: runs the command, keeps its wall time for the summary.
phase() {
  local name=$1; shift
  local start=$SECONDS
  "$@"
  local rc=$?
  phases+=("$(printf '%-18s %4d min %02d s%s' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) \
    "$([ $rc = 0 ] || echo "  (failed)")")")
  return $rc
}
summary() {
  echo
  echo "Wall time of each phase:"
  printf '  %s\n' "${phases[@]}"
}

# run_ctest DIR [CTEST ARGS...]: every test of the build (less those the
# arguments leave out); fails on a failed test and on a
# skipped one that is not allowed, naming it. The unit tests run one per
# core; then the GUI tests, each on an X server of its own, four per core
# (at most 12): they mostly wait for the X server and the clock (on two
# cores, three per core left a third of the time idle).
run_ctest() {
  local log="$TALMA_ROOT/$1/ctest.log"
  local extra=("${@:2}")
  local gui_jobs=$(($(nproc) * 4))
  ((gui_jobs > 12)) && gui_jobs=12
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$TALMA_ROOT/$1" --output-on-failure -j"$(nproc)" --timeout 900 -LE '^gui$' "${extra[@]}" | tee "$log"
  local rc=${PIPESTATUS[0]}
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$TALMA_ROOT/$1" --output-on-failure -j"$gui_jobs" --timeout 900 -L '^gui$' "${extra[@]}" | tee -a "$log"
  [ "${PIPESTATUS[0]}" = 0 ] || rc=1
  local skipped name bad=0
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
  while IFS= read -r name; do
    [ -z "$name" ] && continue
    local ok=0
    for allowed in "${allowed_skips[@]}"; do [ "$name" = "$allowed" ] && ok=1; done
    if [ $ok = 0 ]; then
      echo "Skipped test not allowed: $name"
      bad=1
    fi
  done <<<"$skipped"
  [ $rc = 0 ] && [ $bad = 0 ]
}

run_fuzz() {
  # The targets run side by side, one per core, each for its own wall time.
  export TALMA_ROOT
  printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c '
    name={}; f="$TALMA_ROOT/out-asan/tests/fuzz/$name"
    corpus="$TALMA_ROOT/tests/fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name for ${TALMA_FUZZ_SECONDS:-6} s"
    ok=0
    (cd "$work" && "$f" -max_total_time="${TALMA_FUZZ_SECONDS:-6}" -max_len=65536 -rss_limit_mb=2048 "$work" \
      >"$TALMA_ROOT/out-asan/fuzz-$name.log" 2>&1) || ok=1
    if [ $ok = 1 ]; then
      echo "fuzz target $name failed:"; tail -40 "$TALMA_ROOT/out-asan/fuzz-$name.log"
      cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$TALMA_ROOT/out-asan/" 2>/dev/null
    fi
    rm -rf "$work"
    exit $ok'
}

# The GUI tests draw with Mesa's software renderer, which compiles every
# shader it meets (up to a third of a drawing test's time). Its cache lives in the
# Release build folder: the sanitizer run reuses what the Release run
# compiled, and the tests write nothing into the user's home.
export MESA_SHADER_CACHE_DIR="$TALMA_ROOT/out/mesa-shader-cache"

status=0
# The Release build a packager or a user building for speed picks; tests and
# benches are switched on again after ./talmira.sh built the program alone.
phase "Release build" talma_build out -DCMAKE_BUILD_TYPE=Release -DTALMA_TESTS=ON -DTALMA_BENCH=ON || { summary; exit 1; }
phase "Release tests" run_ctest out || status=1

if [ "$sanitize" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # One clang build serves the sanitizer tests and the libFuzzer targets: its
  # objects carry both the sanitizers and the fuzzer's coverage. -O1 keeps
  # the checks and runs the tests several times faster than -O0.
  # lld links its big instrumented programs several times faster than ld.
  # A sanitizer folder configured with gcc by an older test.sh starts afresh.
  grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*g++' "$TALMA_ROOT/out-asan/CMakeCache.txt" && rm -rf "$TALMA_ROOT/out-asan"
  phase "Sanitizer build" talma_build out-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O1 \
    -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DTALMA_SANITIZE=ON -DTALMA_FUZZ=ON -DTALMA_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld || { summary; exit 1; }
  # The walk's table of reduced sequences and its planted faults replay with
  # every check on in the Release run; here the five walks themselves go
  # under the sanitizers, which keeps a two-core run within its half hour.
  phase "Sanitizer tests" run_ctest out-asan -E '^Walk/(ReducedSequences|PlantedFaults)\.' || status=1
  targets=()
  for src in "$TALMA_ROOT"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
  phase "Fuzz run" run_fuzz || status=1
fi
summary
exit $status
