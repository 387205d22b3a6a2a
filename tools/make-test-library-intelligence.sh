#!/bin/sh
# The intelligence profile of tools/make-test-library.sh, which checks the
# arguments and runs this as
#
#   make-test-library-intelligence.sh DIR SEED NOW SMALL
#
# (NOW as YYYY-MM-DDTHH:MM, SMALL 0 or 1). Writes the library into DIR and
# its ground truth into DIR.truth.json. Every photo is a small plasma picture
# of its own seed, so that no two look alike unless meant to.
set -eu

dir="$1"
seed="$2"
now="$3"
small="$4"
for program in convert exiftool ffmpeg; do
  command -v "$program" >/dev/null 2>&1 || { echo "$0: $program is missing" >&2; exit 1; }
done

home_count=100
phone_count=12
if [ "$small" -eq 1 ]; then
  home_count=24
  phone_count=4
fi

# Where the photos were taken: home, the trip and the day out.
home_lat=53.5511 home_lon=9.9937
paris_lat=48.8566 paris_lon=2.3522
coast_lat=53.8616 coast_lon=8.6944

now_day=${now%T*}
now_md=$(date -d "$now_day" +%m-%d)
now_year=$(date -d "$now_day" +%Y)
coast_day=$(date -d "$now_day - 200 days" +%F)

mkdir -p -- "$dir/Home" "$dir/Paris 2019" "$dir/Coast" "$dir/Phone"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
# One line per file: kind|id|date (YYYY-MM-DD HH:MM:SS)|lat|lon
plan="$work/plan"
: >"$plan"
serial=0

# A position within about 300 m of LAT LON, the same for the same seed and
# serial number.
jitter() {
  awk -v base="$1" -v n="$(((seed * 7919 + serial * 104729 + $3) % 2001))" \
    'BEGIN { printf "%.6f", base + (n - 1000) * 0.000003 }'

}

# photo KIND ALBUM NAME DATE [LAT LON]: a JPEG of its own, dated and placed
# later by exiftool.
photo() {
  serial=$((serial + 1))
  convert -seed "$((seed * 1000 + serial))" -size 320x240 plasma: -quality 90 "$dir/$2/$3"
  if [ $# -ge 6 ]; then
    lat=$(jitter "$5" lat 0)
    lon=$(jitter "$6" lon 17)
  else
    lat= lon=
  fi
  echo "$1|$2/$3|$4|$lat|$lon" >>"$plan"
}

# Days of the home photos leave out the days that other checks own.
blocked_day() {
  case "$1" in
    2019-07-0[89] | 2019-07-1[0-6] | "$coast_day") return 0 ;;
  esac
  [ "$(date -d "$1" +%m-%d)" = "$now_md" ]
}

# Home: four years of photos around the city, one every two weeks.
i=0
while [ "$i" -lt "$home_count" ]; do
  day=$(date -d "$now_day - $((20 + i * 14)) days" +%F)
  while blocked_day "$day"; do day=$(date -d "$day + 1 day" +%F); done
  photo home Home "IMG_$(printf '%04d' $((i + 1))).jpg" "$day $(printf '%02d' $((9 + i % 9))):$(printf '%02d' $((i * 7 % 60))):00" \
    "$home_lat" "$home_lon"
  i=$((i + 1))
done

# On this day: six photos two years ago and five photos five years ago.
for years in 2 5; do
  count=6
  [ "$years" -eq 5 ] && count=5
  day=$(date -d "$now_day - $years years" +%F)
  [ "$(date -d "$day" +%m-%d)" = "$now_md" ] || continue  # 29 February
  k=0
  while [ "$k" -lt "$count" ]; do
    photo "otd$years" Home "IMG_Y${years}_$((k + 1)).jpg" "$day $(printf '%02d' $((10 + k))):15:00" "$home_lat" "$home_lon"
    k=$((k + 1))
  done
done

# Paris 2019: five days in July, five photos a day.
d=10
while [ "$d" -le 14 ]; do
  k=0
  while [ "$k" -lt 5 ]; do
    photo trip "Paris 2019" "DSC_$(printf '%02d%02d' "$d" "$k").jpg" "2019-07-$d $(printf '%02d' $((9 + k * 2))):$(printf '%02d' $((k * 11))):00" \
      "$paris_lat" "$paris_lon"
    k=$((k + 1))
  done
  d=$((d + 1))
done

# Another visit to Paris, in "Home": the search without a date finds it too.
paris_other=$((now_year - 1))-10-03
while blocked_day "$paris_other"; do paris_other=$(date -d "$paris_other + 1 day" +%F); done
photo paris Home "IMG_P001.jpg" "$paris_other 12:00:00" "$paris_lat" "$paris_lon"
photo paris Home "IMG_P002.jpg" "$paris_other 15:30:00" "$paris_lat" "$paris_lon"

# The day out at the coast.
k=0
while [ "$k" -lt 8 ]; do
  photo coast Coast "IMG_C$(printf '%03d' $((k + 1))).jpg" "$coast_day $(printf '%02d' $((10 + k * 3 / 4))):$(printf '%02d' $((k * 23 % 60))):00" \
    "$coast_lat" "$coast_lon"
  k=$((k + 1))
done

# Screenshots: PNGs without positions, dated by their names.
k=0
while [ "$k" -lt "$phone_count" ]; do
  serial=$((serial + 1))
  stamp=$(date -d "$now_day - $((3 + k * 9)) days 20:$(printf '%02d' $((k * 4))):$(printf '%02d' "$k")" +%Y%m%d-%H%M%S)
  name="Screenshot_$stamp.png"
  convert -seed "$((seed * 1000 + serial))" -size 180x320 plasma: "$dir/Phone/$name"
  echo "screenshot|Phone/$name|$(date -d "${stamp%-*} $(echo "${stamp#*-}" | sed 's/\(..\)\(..\)\(..\)/\1:\2:\3/')" '+%F %T')||" >>"$plan"
  k=$((k + 1))
done

# Dates and positions into the photos, all in one exiftool run.
{
  echo "SourceFile,DateTimeOriginal,CreateDate,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef"
  grep -v '^screenshot|' "$plan" | while IFS='|' read -r kind id date lat lon; do
    exif_date=$(echo "$date" | tr '-' ':')
    echo "$id,$exif_date,$exif_date,$lat,N,$lon,E"
  done
} >"$work/tags.csv"
(cd "$dir" && exiftool -q -q -overwrite_original -csv="$work/tags.csv" Home "Paris 2019" Coast)

# Three exact copies of one photo of the trip, in two albums; a look-alike
# of a home photo saved at quality 60; in "Coast" a second name (a hard
# link) of a home photo: the same file in two albums.
copy_of="Paris 2019/DSC_1102.jpg"
copy_line=$(grep -F "|$copy_of|" "$plan")
cp -p -- "$dir/$copy_of" "$dir/Paris 2019/DSC_1102-2.jpg"
cp -p -- "$dir/$copy_of" "$dir/Home/DSC_1102.jpg"
echo "$copy_line" | sed "s#^trip|[^|]*|#trip|Paris 2019/DSC_1102-2.jpg|#" >>"$plan"
echo "$copy_line" | sed "s#^trip|[^|]*|#trip|Home/DSC_1102.jpg|#" >>"$plan"
look_of="Home/IMG_0005.jpg"
convert "$dir/$look_of" -quality 60 "$dir/Home/IMG_0005-small.jpg"
grep -F "|$look_of|" "$plan" | sed "s#^home|[^|]*|#home|Home/IMG_0005-small.jpg|#" >>"$plan"
link_to="Home/IMG_0010.jpg"
ln -- "$dir/$link_to" "$dir/Coast/IMG_0010.jpg"
grep -F "|$link_to|" "$plan" | sed "s#^home|[^|]*|#link|Coast/IMG_0010.jpg|#" >>"$plan"

# A two-second clip at home, without a position.
clip_date=$(date -d "$now_day - 40 days" +%F)
ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=320x240:rate=25" -t 2 -pix_fmt yuv420p -c:v libx264 \
  -preset veryfast -metadata "creation_time=$(date -u -d "@$(date -d "$clip_date 11:00:00" +%s)" +%Y-%m-%dT%H:%M:%SZ)" "$dir/Home/VID_0001.mp4"
echo "clip|Home/VID_0001.mp4|$clip_date 11:00:00||" >>"$plan"

# Modification times follow the capture times.
while IFS='|' read -r kind id date lat lon; do
  touch -d "$date" -- "$dir/$id"
done <"$plan"

# The ground truth, from the plan.
sort -t '|' -k3,3 -k2,2 "$plan" >"$work/by-date"
ids() {  # ids of the lines on stdin, as a JSON list
  awk -F '|' 'BEGIN { printf "[" } { printf "%s\"%s\"", (NR > 1 ? ", " : ""), $2 } END { printf "]" }'
}
count_album() {
  n=$(cd "$dir/$1" && ls -A | wc -l)
  echo "$n"
}
{
  echo "{"
  echo "  \"now\": \"$now\","
  echo "  \"seed\": $seed,"
  echo "  \"homeCity\": \"Hamburg\","
  echo "  \"files\": $(find "$dir" -type f | wc -l),"
  printf '  "albums": {"Coast": %s, "Home": %s, "Paris 2019": %s, "Phone": %s},\n' \
    "$(count_album Coast)" "$(count_album Home)" "$(count_album "Paris 2019")" "$(count_album Phone)"
  printf '  "onThisDay": {"2": %s, "5": %s},\n' "$(grep '^otd2|' "$work/by-date" | ids)" \
    "$(grep '^otd5|' "$work/by-date" | ids)"
  printf '  "search": {"paris 2019": %s, "paris": %s},\n' \
    "$(awk -F '|' -v lat="$paris_lat" '$4 != "" && ($4 - lat < 0.1 && lat - $4 < 0.1) && $3 ~ /^2019-/' "$work/by-date" | ids)" \
    "$(awk -F '|' -v lat="$paris_lat" '$4 != "" && ($4 - lat < 0.1 && lat - $4 < 0.1)' "$work/by-date" | ids)"
  printf '  "located": %s,\n' "$(awk -F '|' '$4 != ""' "$work/by-date" | ids)"
  printf '  "trip": {"title": "Paris", "first": "2019-07-10", "last": "2019-07-14", "ids": %s},\n' \
    "$(grep '^trip|' "$work/by-date" | ids)"
  printf '  "dayOut": {"title": "Cuxhaven", "date": "%s", "ids": %s},\n' "$coast_day" \
    "$(grep '^coast|' "$work/by-date" | ids)"
  printf '  "exactCopies": ["%s", "Paris 2019/DSC_1102-2.jpg", "Home/DSC_1102.jpg"],\n' "$copy_of"
  printf '  "lookAlike": ["%s", "Home/IMG_0005-small.jpg"],\n' "$look_of"
  printf '  "link": {"id": "Coast/IMG_0010.jpg", "target": "%s"},\n' "$link_to"
  printf '  "screenshots": %s,\n' "$(grep '^screenshot|' "$work/by-date" | ids)"
  echo "  \"clip\": \"Home/VID_0001.mp4\","
  echo "  \"items\": ["
  awk -F '|' '{
    gps = ($4 == "") ? "null" : sprintf("[%s, %s]", $4, $5)
    printf "%s    {\"id\": \"%s\", \"kind\": \"%s\", \"taken\": \"%sT%s\", \"gps\": %s}", (NR > 1 ? ",\n" : ""), $2, $1,
      substr($3, 1, 10), substr($3, 12), gps
  } END { printf "\n" }' "$work/by-date"
  echo "  ]"
  echo "}"
} >"$dir.truth.json"

echo "$dir: $(find "$dir" -type f | wc -l) files in 4 albums; truth in $dir.truth.json"
