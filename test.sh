#!/usr/bin/env bash
# Sets up, builds and runs every test. With CI set, or --sanitize, a second
# build with AddressSanitizer and UndefinedBehaviorSanitizer runs them again,
# and the libFuzzer targets run briefly. The exit status is ctest's.
set -uo pipefail
TALMA_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$TALMA_ROOT/setup.sh"
talma_setup || exit 1

sanitize=0
[ -n "${CI:-}" ] && sanitize=1
for a in "$@"; do [ "$a" = "--sanitize" ] && sanitize=1; done

run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$TALMA_ROOT/$1" --output-on-failure -j"$(nproc)" --timeout 900
}

status=0
# The Release build a packager or a user building for speed picks; tests and
# benches are switched on again after ./talmira.sh built the program alone.
talma_build out -DCMAKE_BUILD_TYPE=Release -DTALMA_TESTS=ON -DTALMA_BENCH=ON || exit 1
run_ctest out || status=1

if [ "$sanitize" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  talma_build out-asan -DCMAKE_BUILD_TYPE=Debug -DTALMA_SANITIZE=ON -DTALMA_BENCH=OFF || exit 1
  run_ctest out-asan || status=1
  if command -v clang++ >/dev/null && ls "$TALMA_ROOT"/tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
    # Only the fuzz targets and the libraries they link are built here.
    targets=()
    for src in "$TALMA_ROOT"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
    cmake -S "$TALMA_ROOT" -B "$TALMA_ROOT/out-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALMA_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
    cmake --build "$TALMA_ROOT/out-fuzz" -j"$(nproc)" --target "${targets[@]}" || exit 1
    # The targets run side by side, one per core, each for its own wall time.
    export TALMA_ROOT
    printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c '
      name={}; f="$TALMA_ROOT/out-fuzz/tests/fuzz/$name"
      corpus="$TALMA_ROOT/tests/fuzz/corpus/${name#fuzz_}"
      work=$(mktemp -d)
      [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
      echo "fuzzing $name for ${TALMA_FUZZ_SECONDS:-20} s"
      ok=0
      (cd "$work" && "$f" -max_total_time="${TALMA_FUZZ_SECONDS:-20}" -max_len=65536 -rss_limit_mb=2048 "$work" \
        >"$TALMA_ROOT/out-fuzz/$name.log" 2>&1) || ok=1
      if [ $ok = 1 ]; then
        echo "fuzz target $name failed:"; tail -40 "$TALMA_ROOT/out-fuzz/$name.log"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$TALMA_ROOT/out-fuzz/" 2>/dev/null
      fi
      rm -rf "$work"
      exit $ok' || status=1
  fi
fi
exit $status
