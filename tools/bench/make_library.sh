#!/bin/sh
# Makes a photo library the way a camera roll grows: 25 album folders, one of
# them holding a fifth of the files (2,000 of 10,000), a few with subfolders
# of their own. Of every 20 files: one PNG screenshot with a dated name, one
# 12 MP HEIC, one 1080p five-second MP4, one JPEG with an undated name and
# 16 JPEGs named after their date (2-4 MP, or 24 MP for the LARGE ones).
# Half the files carry DateTimeOriginal, about a third GPS, a tenth
# orientation 6; modification times spread over five years.
#
#   tools/bench/make_library.sh DIR [--files N] [--large N]
#
# Defaults: 10,000 files, 800 large. The output depends only on the
# arguments and this script (fixed seeds), and every file is a file of its
# own: the thumbnail cache names its files after size and modification time,
# which hard links would share. A DIR made by the same script with the same
# arguments is kept as it is; one made by another version is made again; a
# DIR holding anything else is refused. Prints the library's size at the end.
# Needs ImageMagick, exiftool, heif-enc and ffmpeg
# (tools/test-packages.txt).
set -eu

files=10000
large=800
usage() {
  echo "usage: $0 DIR [--files N] [--large N]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
dir="$1"
shift
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --files) files="$2" ;;
    --large) large="$2" ;;
    *) usage ;;
  esac
  shift 2
done
for n in "$files" "$large"; do
  case "$n" in
    '' | *[!0-9]*) echo "$0: counts must be whole numbers" >&2; exit 2 ;;
  esac
done
[ "$files" -ge 1 ] || { echo "$0: at least one file" >&2; exit 2; }

stamp_name=.lumarex-bench-library
script_sum=$(sha256sum <"$0" | cut -d' ' -f1)
want="$script_sum files=$files large=$large"

report() {
  bytes=$(du -sb -- "$dir" | cut -f1)
  count=$(find "$dir" -type f ! -name "$stamp_name" | wc -l)
  echo "library: $count files, $(awk -v b="$bytes" 'BEGIN { printf "%.2f GB (%.0f bytes)", b / 1e9, b }') in $dir"
}

if [ -f "$dir/$stamp_name" ] && [ "$(cat -- "$dir/$stamp_name")" = "$want" ]; then
  report
  exit 0
fi
if [ -e "$dir" ] && [ -n "$(ls -A -- "$dir")" ]; then
  if [ ! -f "$dir/$stamp_name" ]; then
    echo "$0: $dir holds files this script did not make" >&2
    exit 1
  fi
  # Made by another version or with other counts: made again.
  find "$dir" -mindepth 1 -delete
fi
for program in convert exiftool heif-enc ffmpeg; do
  command -v "$program" >/dev/null 2>&1 || { echo "$0: $program is missing" >&2; exit 1; }
done
mkdir -p -- "$dir"
# Marks the folder as this script's while it is being filled, so that an
# interrupted run is made again rather than refused.
echo "incomplete" >"$dir/$stamp_name"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumarex-make-library-XXXXXX")
trap 'rm -rf -- "$work"' EXIT INT TERM

# Runs the given commands (one per line) at most two at a time.
in_pairs() {
  while IFS= read -r command; do
    sh -c "$command" &
    set -- "$@" $!
    if [ $# -ge 2 ]; then
      wait "$1"
      shift
    fi
  done
  for pid in "$@"; do wait "$pid"; done
}

# The distinct pictures and clips every file is a copy of. Textured content
# (a plasma under a little grain) so that decoding costs what a camera's
# pictures cost.
{
  i=0
  for size in 2048x1536 1536x2048 2304x1728 1728x2304 1920x1080 2000x2000 2560x1440 1600x1600; do
    echo "convert -seed $((i + 1)) -size 400x400 plasma:fractal -resize $size! -attenuate 0.15 +noise Gaussian -quality 82 '$work/small-$i.jpg'"
    i=$((i + 1))
  done
  if [ "$large" -gt 0 ]; then
    for i in 0 1 2 3 4 5; do
      size=6000x4000
      [ $((i % 3)) -eq 2 ] && size=4000x6000
      echo "convert -seed $((i + 101)) -size 600x600 plasma:fractal -resize $size! -attenuate 0.25 +noise Gaussian -quality 85 '$work/large-$i.jpg'"
    done
  fi
  for i in 0 1; do
    echo "convert -seed $((i + 201)) -size 1000x750 plasma:fractal -resize 4000x3000! -attenuate 0.1 +noise Gaussian '$work/heic-$i.png' && heif-enc -q 45 -o '$work/heic-$i.heic' '$work/heic-$i.png' >/dev/null"
  done
  for i in 0 1 2; do
    case $i in
      0) source=testsrc2 ;;
      1) source=mandelbrot ;;
      2) source=rgbtestsrc ;;
    esac
    echo "ffmpeg -nostdin -v error -f lavfi -i $source=size=1920x1080:rate=30 -t 5 -c:v libx264 -preset veryfast -crf 34 -pix_fmt yuv420p '$work/clip-$i.mp4'"
  done
  for i in 0 1 2 3; do
    echo "convert -size 1920x1080 xc:'#f4f4f4' -fill '#3a6ea5' -draw 'rectangle 0,0 1919,56' -fill '#dddddd' -draw 'rectangle $((40 + i * 60)),120 $((700 + i * 80)),980' -fill '#222222' -pointsize 28 -draw \"text 80,200 'Window $i'\" '$work/screen-$i.png'"
  done
} | in_pairs

# The plan: one line per file, "index kind album epoch", in mawk (which has
# no date formatting: the dates are formatted by one `date` below).
awk -v files="$files" -v large="$large" '
BEGIN {
  split("Camera Roll|Holiday Coast|Garden|Birthdays|Mountains|Family|City Walks|Concerts|Pets|Winter|Kitchen|" \
        "Road Trip|Lake House|Friends|School|Museum|Sunsets|Renovation|Market|Wedding|Hiking|Beach|Autumn|" \
        "Snow Days|Screens", album, "|")
  start = 1420070400          # 2015-01-01, five years of 365 days below
  span = 5 * 365 * 86400
  jpegs = 0
  for (i = 0; i < files; ++i) if (i % 20 >= 3) ++jpegs
  step = large > 0 ? int(jpegs / large) : 0
  if (large > 0 && step < 1) step = 1
  ordinal = 0; made = 0; rest = 0
  for (i = 0; i < files; ++i) {
    k = i % 20
    if (k == 0) kind = "png"; else if (k == 1) kind = "heic"; else if (k == 2) kind = "mp4"
    else if (k == 3) kind = "undated"
    else {
      kind = "jpeg"
      if (step > 0 && made < large && ordinal % step == 0) { kind = "large"; ++made }
      ++ordinal
    }
    if (kind == "undated" && step > 0 && made < large && ordinal % step == 0) { kind = "undated-large"; ++made }
    # A fifth of the files in the first album, the rest round robin; the
    # shift by block mixes every kind into every album.
    if ((i + int(i / 20)) % 5 == 0) a = 1; else a = 2 + (rest++) % 24
    folder = album[a]
    # Three albums keep their files in subfolders, two per album.
    if (a == 6 || a == 13 || a == 20) folder = folder "/Day " (1 + int(i / 7) % 2)
    epoch = start + int(i * (span / files)) + (i * 7919) % 86400
    print i, kind, epoch, folder
  }
}' >"$work/plan"
awk '{ print "@" $3 }' "$work/plan" | date -u -f - '+%Y%m%d_%H%M%S %Y:%m:%d %H:%M:%S %Y-%m-%d-%H-%M-%S' >"$work/dates"
paste -d' ' "$work/dates" "$work/plan" >"$work/plan-dated"

# Every file's source, folder, name and tags, worked out in one awk; then
# the copies, one tee per source and batch of targets (a process per file
# costs minutes on a busy machine), and one exiftool process over an
# argument file for the tags and modification times of every file.
args="$work/exif-args"
awk -v dir="$dir" -v work="$work" -v args="$args" '
{
  name_date = $1; exif_day = $2; exif_time = $3; screen_date = $4; i = $5; kind = $6
  folder = $0
  for (f = 1; f <= 7; ++f) sub(/^[^ ]+ /, "", folder)
  n = sprintf("%05d", i)
  if (kind == "png") { source = "screen-" int(i / 20) % 4 ".png"; name = "Screenshot_" screen_date ".png" }
  else if (kind == "heic") { source = "heic-" int(i / 20) % 2 ".heic"; name = "IMG_" name_date "_" n ".heic" }
  else if (kind == "mp4") { source = "clip-" int(i / 20) % 3 ".mp4"; name = "VID_" name_date "_" n ".mp4" }
  else if (kind == "undated") { source = "small-" i % 8 ".jpg"; name = "photo " n ".jpg" }
  else if (kind == "undated-large") { source = "large-" i % 6 ".jpg"; name = "photo " n ".jpg" }
  else if (kind == "large") { source = "large-" i % 6 ".jpg"; name = "IMG_" name_date "_" n ".jpg" }
  else { source = "small-" i % 8 ".jpg"; name = "IMG_" name_date "_" n ".jpg" }
  target = dir "/" folder "/" name
  print dir "/" folder > (work "/folders")
  print target > (work "/targets-" source)
  if (kind == "jpeg" || kind == "large" || kind == "undated" || kind == "undated-large") {
    k = i % 20
    # Half of all files: the undated name and nine of the dated JPEGs.
    if (k >= 3 && k <= 12) print "-DateTimeOriginal=" exif_day " " exif_time > args
    if (i % 3 == 0 || k == 4) {
      print "-GPSLatitude=" (i * 37) % 90 "." i % 1000 > args
      print "-GPSLatitudeRef=N" > args
      print "-GPSLongitude=" (i * 53) % 180 "." i % 997 > args
      print "-GPSLongitudeRef=E" > args
    }
    if (i % 10 == 5) print "-Orientation#=6" > args
  }
  print "-FileModifyDate=" exif_day " " exif_time "+00:00" > args
  print target > args
  print "-execute" > args
}' "$work/plan-dated"
sort -u "$work/folders" | xargs -d '\n' mkdir -p --
for list in "$work"/targets-*; do
  source="$work/${list##*/targets-}"
  xargs -d '\n' -n 200 -a "$list" sh -c 'tee -- "$@" <"$0" >/dev/null' "$source"
done
exiftool -@ "$args" -common_args -q -q -overwrite_original >/dev/null

echo "$want" >"$dir/$stamp_name"
report
