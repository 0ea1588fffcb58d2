#!/bin/bash
# Time to load a 4000 x 3000 picture into the display form (BMP through the built-in reader,
# JPEG through IFJPEG.SPI), against ImageMagick's convert of the same file to a raw bitmap;
# then the time from Enter on the same picture as a member of an LZH archive in the main
# window to the painted picture (extraction, decoding, layout and paint), against the same
# convert. Five interleaved runs after a warm-up; medians; ratio = convert time / our time.
# Usage: picture_load.sh PROGRAM_FOLDER
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
load=$bin/../bench-bin/picture-load
enter=$bin/../bench-bin/picture-enter
for tool in "$load" convert /usr/bin/time lha; do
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

[[ -x $enter ]] || { echo "picture_load: $enter not built, Enter rows skipped"; exit 0; }
(cd "$work" && lha a big.lzh big.bmp big.jpg >/dev/null)
export QT_QPA_PLATFORM=offscreen
now() { date +%s%N; }
echo
printf '%-22s %9s %9s %9s %11s %11s\n' "Enter on member" ours convert ratio "ours KB" "convert KB"
for ext in bmp jpg; do
  enter_run() {  # prints "seconds peak_kb": the program's own Enter-to-paint time, its peak memory
    /usr/bin/time -f '%M' -o "$work/m" "$enter" "$work/big.lzh" "big.$ext" > "$work/ms" 2>/dev/null ||
      { echo "picture_load: Enter on big.$ext failed" >&2; exit 1; }
    echo "$(awk '{ print $1 / 1000 }' "$work/ms") $(cat "$work/m")"
  }
  convert_run() {  # prints "seconds peak_kb" of the whole convert process
    local t0 t1; t0=$(now)
    /usr/bin/time -f '%M' -o "$work/m" convert "$work/big.$ext" rgb:/dev/null >/dev/null 2>&1
    t1=$(now)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }') $(cat "$work/m")"
  }
  enter_run >/dev/null; convert_run >/dev/null
  : > "$work/ours"; : > "$work/peer"
  for _ in 1 2 3 4 5; do
    enter_run >> "$work/ours"
    convert_run >> "$work/peer"
  done
  ours=$(cut -d' ' -f1 "$work/ours" | median); peer=$(cut -d' ' -f1 "$work/peer" | median)
  ours_kb=$(cut -d' ' -f2 "$work/ours" | median); peer_kb=$(cut -d' ' -f2 "$work/peer" | median)
  printf '%-22s %8.2fs %8.2fs %9.2f %11s %11s\n' "4000x3000 $ext in LZH" "$ours" "$peer" \
    "$(awk -v a="$peer" -v b="$ours" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$ours_kb" "$peer_kb"
done
echo "(ours: Enter to the painted picture inside the program, member decoded from the archive; convert: the whole process on the plain file)"
