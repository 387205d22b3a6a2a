#!/bin/sh
# Makes a test library for benchmarks and end-to-end runs: a folder of albums
# whose many photos are hard links to a few distinct JPEGs (so 10,000 items
# cost a few megabytes), some full-size 24-megapixel JPEGs and a 2-second
# video clip. Needs ImageMagick and ffmpeg (tools/test-packages.txt, which
# make test installs).
#
#   tools/make-test-library.sh [-n COUNT] [-a ALBUMS] [-l LARGE] [--no-video] DIR
#
# COUNT photos (default 1000) are spread over ALBUMS subfolders (default 4);
# LARGE (default 2) 24 MP photos and the clip go into "Originals". DIR must
# not exist yet or be empty.
set -eu

count=1000
albums=4
large=2
video=1
usage() {
  echo "usage: $0 [-n COUNT] [-a ALBUMS] [-l LARGE] [--no-video] DIR" >&2
  exit 2
}
while [ $# -gt 1 ]; do
  case "$1" in
    -n) count="$2"; shift 2 ;;
    -a) albums="$2"; shift 2 ;;
    -l) large="$2"; shift 2 ;;
    --no-video) video=0; shift ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
dir="$1"
for n in "$count" "$albums" "$large"; do
  case "$n" in
    '' | *[!0-9]*) echo "$0: counts must be whole numbers" >&2; exit 2 ;;
  esac
done
[ "$albums" -ge 1 ] || { echo "$0: at least one album" >&2; exit 2; }
if [ -e "$dir" ] && [ -n "$(ls -A -- "$dir")" ]; then
  echo "$0: $dir is not empty" >&2
  exit 1
fi
for program in convert ffmpeg; do
  command -v "$program" >/dev/null 2>&1 || { echo "$0: $program is missing" >&2; exit 1; }
done

mkdir -p -- "$dir/.sources" "$dir/Originals"

# A few distinct pictures in the shapes a library holds: landscape, portrait,
# square and panorama, each with its own colours so that tiles differ.
set -- "1600x1200:plasma:red-blue" "1200x1600:plasma:green-yellow" "1200x1200:gradient:orange-purple" \
  "3000x1000:gradient:teal-navy"
i=0
for spec in "$@"; do
  size=${spec%%:*}
  fill=${spec#*:}
  out="$dir/.sources/source-$i.jpg"
  convert -seed "$i" -size "$size" "$fill" -quality 85 "$out"
  i=$((i + 1))
done
distinct=$i

# COUNT photos, round robin over the albums, each a hard link to a source.
n=0
while [ "$n" -lt "$count" ]; do
  album="$dir/Album $((n % albums + 1))"
  [ -d "$album" ] || mkdir -p -- "$album"
  ln -- "$dir/.sources/source-$((n % distinct)).jpg" "$album/IMG_$(printf '%05d' "$n").jpg"
  n=$((n + 1))
done

# Full-size photos for decoding at full resolution: 6000 x 4000 = 24 MP.
n=0
while [ "$n" -lt "$large" ]; do
  convert -seed "$((n + 100))" -size 6000x4000 plasma:fractal -quality 90 \
    "$dir/Originals/LARGE_$(printf '%02d' "$n").jpg"
  n=$((n + 1))
done

if [ "$video" -eq 1 ]; then
  ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=640x360:rate=30 -t 2 -pix_fmt yuv420p \
    -c:v libx264 -preset veryfast "$dir/Originals/CLIP_00.mp4"
fi

# The links keep the pictures; the sources themselves are no album.
rm -r -- "$dir/.sources"

echo "$dir: $count photos in $albums albums ($distinct distinct), $large large, $video clip(s)"
