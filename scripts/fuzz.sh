#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each on a corpus seeded from
# tests/fixtures.  Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 15 s, all)
# Findings are written to build/fuzz/findings/<target>/; the exit status is non-zero when one
# target found a crash, a leak, a hang or an out-of-memory input.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_zip fuzz_bzip2 fuzz_arj fuzz_settings fuzz_lzh fuzz_bitmap)

need=(clang libclang-rt-14-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

seeds() {
  case "$1" in
    fuzz_zip) ls tests/fixtures/unzip32/*.zip ;;
    fuzz_bzip2) ls tests/fixtures/unzip32/*.bz2 ;;
    fuzz_arj) ls tests/fixtures/unarj32/*.arj ;;
    fuzz_settings) ls tests/fixtures/settings/*.ini ;;
    fuzz_lzh) ls tests/fixtures/unlha32/*.lzh tests/fixtures/archive/*.lzh 2>/dev/null || true ;;
    fuzz_bitmap) ls tests/fixtures/image/* ;;
  esac
}

status=0
scratch=$(mktemp -d)  # the targets write each input to a file here
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  findings=build/fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  for f in $(seeds "$t"); do cp -n "$f" "$corpus/" 2>/dev/null || true; done
  echo "== $t: ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      TMPDIR=$scratch build/fuzz/fuzz/"$t" "$corpus" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$findings/" 2>build/fuzz/"$t".log; then
    echo "$t: finding (log build/fuzz/$t.log, inputs in $findings)"
    tail -n 40 build/fuzz/"$t".log
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' build/fuzz/"$t".log || true
  fi
done
exit $status
