#!/usr/bin/env bash
# Sets up, builds and runs Talmira: ./talmira.sh [-new] [files...]
set -euo pipefail
TALMA_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$TALMA_ROOT/setup.sh"
talma_setup run
talma_build out -DCMAKE_BUILD_TYPE=Release -DTALMA_TESTS=OFF -DTALMA_BENCH=OFF

# Directories the program needs; the user's own settings win.
user_dir="${XDG_DATA_HOME:-$HOME/.local/share}/talmira"
export TALMA_BASE="${TALMA_BASE:-$TALMA_ROOT/data}"
export TALMA_USRSTUFF="${TALMA_USRSTUFF:-$user_dir/usrstuff}"
export TALMA_DOWNLOAD="${TALMA_DOWNLOAD:-$user_dir/download}"
if [ -z "${TALMA_TEMP:-}" ]; then
  TALMA_TEMP="${XDG_RUNTIME_DIR:-/tmp}/talmira-$(id -u)"
  export TALMA_TEMP
fi
mkdir -p "$TALMA_USRSTUFF" "$TALMA_DOWNLOAD"
mkdir -p -m 0700 "$TALMA_TEMP"
chmod 0700 "$TALMA_TEMP"

# Files named relative to where the user stands.
args=()
for a in "$@"; do
  if [ "$a" != "-new" ] && [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done
exec "$TALMA_ROOT/out/shell/talmira" "${args[@]}"
