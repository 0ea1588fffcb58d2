#!/usr/bin/env bash
# Builds the program (release) and runs it on the archive given, or on the
# bundled sample when none is named. Without a display the screen is rendered
# to a PNG.
set -euo pipefail
if [ $# -gt 0 ]; then
  # A named archive must exist; it is never replaced by the sample.
  if [ ! -f "$1" ]; then
    echo "run.sh: $1: no such file" >&2
    exit 1
  fi
  # An archive named relative to the caller's folder keeps its meaning after the cd below.
  set -- "$(realpath -- "$1")"
fi
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release
archive="${1:-$PWD/res/samples/sample.lzh}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/bin/tansu32 "$archive"
else
  png="$PWD/build/release/tansu32-screen.png"
  QT_QPA_PLATFORM=offscreen build/release/bin/tansu32 --screenshot "$png" "$archive"
  echo "No display: the screen was rendered to $png"
fi
