#!/usr/bin/env bash
# Runs one GUI test on an X server of its own (Xvfb, 1280x1024, 24 bits), so
# that ctest can run the GUI tests side by side: keys, clicks, focus and
# screen pictures of one test never reach another. Listing the tests needs
# no server. The server goes when the test ends, however it ends.
set -u
for a in "$@"; do
  [ "$a" = "--gtest_list_tests" ] && exec "$@"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/talma-display.XXXXXX") || exit 1
mkfifo "$work/number" || exit 1
# -displayfd: the server takes a free display number and writes it once it
# accepts clients. Its output goes to a file: a server holding the test's
# output open would keep ctest waiting. -noreset: a server resets when its
# last client leaves and refuses connections meanwhile, so a program started
# just as a test's xdotool call ends could not open the display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/number" >"$work/server.log" 2>&1 &
server=$!
test=""
stop() {
  [ -n "$test" ] && kill "$test" 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap 'stop; exit 143' TERM
trap 'stop; exit 130' INT
number=""
read -r -t 30 number <"$work/number"
if [ -z "$number" ]; then
  echo "own_display.sh: Xvfb did not start:" >&2
  cat "$work/server.log" >&2
  stop
  exit 1
fi
DISPLAY=":$number" "$@" &
test=$!
wait "$test"
status=$?
test=""
stop
exit $status
