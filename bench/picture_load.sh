#!/bin/bash
# Time to load a 4000 x 3000 picture into the display form (BMP through the built-in reader,
# JPEG through IFJPEG.SPI), against ImageMagick's convert of the same file to a raw bitmap.
# Five interleaved runs after a warm-up; medians; ratio = convert time / our time.
# Usage: picture_load.sh PROGRAM_FOLDER
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
load=$bin/../bench-bin/picture-load
for tool in "$load" convert /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "picture_load: $tool not found, skipped"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/picture_load.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config PATH="$bin:$PATH"
convert -size 4000x3000 gradient:navy-orange -attenuate 0.4 +noise Gaussian "$work/big.ppm"
convert "$work/big.ppm" -quality 90 "$work/big.jpg"
convert "$work/big.ppm" -type truecolor BMP3:"$work/big.bmp"

run() {  # prints "seconds peak_kb" of one run of "$@"
  /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1 || { echo "picture_load: failed: $*" >&2; exit 1; }
  cat "$work/t"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf '%-22s %9s %9s %9s %11s %11s\n' picture ours convert ratio "ours KB" "convert KB"
for row in "bmp||" "jpg||" "bmp|8|2" "jpg|8|1"; do
  IFS='|' read -r ext bits mode <<< "$row"
  args=("$work/big.$ext"); [[ -n $bits ]] && args+=("$bits" "$mode")
  run "$load" "${args[@]}" >/dev/null; run convert "$work/big.$ext" rgb:/dev/null >/dev/null
  : > "$work/ours"; : > "$work/peer"
  for _ in 1 2 3 4 5; do
    run "$load" "${args[@]}" >> "$work/ours"
    run convert "$work/big.$ext" rgb:/dev/null >> "$work/peer"
  done
  ours=$(cut -d' ' -f1 "$work/ours" | median); peer=$(cut -d' ' -f1 "$work/peer" | median)
  ours_kb=$(cut -d' ' -f2 "$work/ours" | median); peer_kb=$(cut -d' ' -f2 "$work/peer" | median)
  label="4000x3000 $ext"; [[ -n $bits ]] && label+=" @${bits}bit/$mode"
  printf '%-22s %8.2fs %8.2fs %9.2f %11s %11s\n' "$label" "$ours" "$peer" \
    "$(awk -v a="$peer" -v b="$ours" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$ours_kb" "$peer_kb"
done
echo "(medians of 5; ratio above 1 means the picture code is faster; @8bit/N = 256-colour screen, DecreaseColor N)"
