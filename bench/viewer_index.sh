#!/bin/bash
# Viewer line indexing against `wc -l` (the memory-speed floor) on 100 MB of text, Shift-JIS text
# and binary data, and the End key and a failing search on a 100 MB member.
# Usage: viewer_index.sh PROGRAM_FOLDER   (VIEWER_BENCH_MB, VIEWER_BENCH_RUNS to change the size)
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
[ -x "$bin/viewer-index-bench" ] || { echo "viewer_index: viewer-index-bench not built, skipped"; exit 0; }
command -v wc >/dev/null || { echo "viewer_index: wc not found, skipped"; exit 0; }
QT_QPA_PLATFORM=offscreen "$bin/viewer-index-bench" "${VIEWER_BENCH_MB:-100}" "${VIEWER_BENCH_RUNS:-5}"
