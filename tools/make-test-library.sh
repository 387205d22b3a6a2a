#!/bin/sh
# Makes a test library for benchmarks and end-to-end runs.
#
#   tools/make-test-library.sh [-n COUNT] [-a ALBUMS] [-l LARGE] [--no-video] DIR
#
# The default profile: a folder of albums whose many photos are hard links
# to a few distinct JPEGs (so 10,000 items cost a few megabytes), some
# full-size 24-megapixel JPEGs and a 2-second video clip. COUNT photos
# (default 1000) are spread over ALBUMS subfolders (default 4); LARGE
# (default 2) 24 MP photos and the clip go into "Originals".
#
#   tools/make-test-library.sh --profile intelligence [--seed N] [--now YYYY-MM-DDTHH:MM] [--small] DIR
#
# The intelligence profile: about 150 small photos with capture dates and
# positions for search, the map, occasions, on-this-day, duplicates and
# cleanup, and beside DIR the ground truth DIR.truth.json that lists what
# each of those should find. "Home" holds four years of photos around
# Hamburg (and photos taken on --now's month and day two and five years
# earlier), "Paris 2019" a five-day trip in July 2019, "Coast" a day out in
# Cuxhaven (about 90 km away) and a hard link to a photo of "Home", "Phone"
# screenshots named as a phone names them. Three exact copies of one photo
# lie in two albums; one photo of "Home" has a look-alike saved at quality
# 60. --now defaults to the local time of the run, --seed (default 1) varies
# the pictures and positions, --small makes fewer photos of "Home" and
# "Phone" for quick tests. Dates are local times (the TZ of the run).
#
# Needs ImageMagick, exiftool and ffmpeg (tools/test-packages.txt, which make
# test installs). DIR must not exist yet or be empty; bad input gets one line
# and exit status 2.
set -eu

count=1000
albums=4
large=2
video=1
profile=default
seed=1
now=
small=0
usage() {
  echo "usage: $0 [-n COUNT] [-a ALBUMS] [-l LARGE] [--no-video] DIR" >&2
  echo "       $0 --profile intelligence [--seed N] [--now YYYY-MM-DDTHH:MM] [--small] DIR" >&2
  exit 2
}
while [ $# -gt 1 ]; do
  case "$1" in
    -n) count="$2"; shift 2 ;;
    -a) albums="$2"; shift 2 ;;
    -l) large="$2"; shift 2 ;;
    --no-video) video=0; shift ;;
    --profile) profile="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --now) now="$2"; shift 2 ;;
    --small) small=1; shift ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
dir="${1%/}"
for n in "$count" "$albums" "$large" "$seed"; do
  case "$n" in
    '' | *[!0-9]*) echo "$0: counts must be whole numbers" >&2; exit 2 ;;
  esac
done
[ "$albums" -ge 1 ] || { echo "$0: at least one album" >&2; exit 2; }
case "$profile" in
  default | intelligence) ;;
  *) echo "$0: unknown profile $profile (default, intelligence)" >&2; exit 2 ;;
esac
if [ -e "$dir" ] && [ -n "$(ls -A -- "$dir")" ]; then
  echo "$0: $dir is not empty" >&2
  exit 2
fi
case "$dir" in
  *[[:space:]]*) echo "$0: $dir holds white space" >&2; exit 2 ;;
esac
if [ "$profile" = intelligence ]; then
  [ -n "$now" ] || now=$(date +%Y-%m-%dT%H:%M)
  case "$now" in
    [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]) ;;
    *) echo "$0: --now $now is not YYYY-MM-DDTHH:MM" >&2; exit 2 ;;
  esac
  if [ "$(date -d "${now%T*} ${now#*T}" +%Y-%m-%dT%H:%M 2>/dev/null)" != "$now" ]; then
    echo "$0: --now $now is no valid date and time" >&2
    exit 2
  fi
  exec "$(dirname -- "$0")/make-test-library-intelligence.sh" "$dir" "$seed" "$now" "$small"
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
