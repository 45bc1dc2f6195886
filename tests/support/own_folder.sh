#!/usr/bin/env bash
# Runs one test in a folder of its own: OUTPUT_ROOT/<test name>, which is
# also its current folder and its TMPDIR, so whatever the test or the
# program under test writes lands there and never in the build folder's top
# or the system's temporary folder. A test that passes keeps only its
# pictures (*.png, *.tga) for a person to look at; everything else it left
# is removed, and so is the folder when nothing is kept. A test that fails
# keeps all of it.
#
#   own_folder.sh OUTPUT_ROOT [--name NAME] [--display] PROGRAM ARGS...
#
# The name is NAME, or the test a GoogleTest program is asked to run
# (--gtest_filter); --display runs the test on an X server of its own
# (own_display.sh). Listing the tests needs neither.
set -u
root=$1
shift
name=""
display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --name) name=$2; shift 2 ;;
    --display) display=1; shift ;;
    *) break ;;
  esac
done
for a in "$@"; do
  [ "$a" = "--gtest_list_tests" ] && exec "$@"
  case "$a" in --gtest_filter=*) [ -z "$name" ] && name=${a#--gtest_filter=} ;; esac
done
if [ -z "$name" ]; then
  echo "own_folder.sh: no test name for $*" >&2
  exit 1
fi
name=${name//\//_}
dir="$root/$name"
# Folders a test made unreadable (to try a read that fails) are opened first.
if [ -e "$dir" ]; then
  chmod -R u+rwX "$dir" 2>/dev/null
  rm -rf "$dir"
fi
mkdir -p "$dir" || exit 1
cd "$dir" || exit 1
export TMPDIR="$dir" TALMA_TEST_OUTPUT="$dir"
if [ $display = 1 ]; then
  "${0%/*}/own_display.sh" "$@"
else
  "$@"
fi
status=$?
# Most tests leave nothing behind: their empty folder goes at once, without
# a search (the thousand tests of a run each start this script).
if [ $status = 0 ] && ! rmdir "$dir" 2>/dev/null; then
  chmod -R u+rwX "$dir" 2>/dev/null
  find "$dir" -mindepth 1 \( -type f -o -type l -o -type p -o -type s \) ! -name '*.png' ! -name '*.tga' -delete 2>/dev/null
  find "$dir" -mindepth 1 -depth -type d -empty -delete 2>/dev/null
  rmdir "$dir" 2>/dev/null
fi
exit $status
