#!/bin/sh
# The accurate method's JSON for a fixed set of requests, to tell whether a
# change of the method's code changed any layout.
#   bench/accurate/same_layouts.sh record DIR   writes DIR/<name>.json
#   bench/accurate/same_layouts.sh compare DIR  designs again and cmp's each
# against DIR (exit 1 on any difference). LORVEXAD names the program
# (build/lorvexad); JOBS how many run side by side (4).
set -eu
mode=${1:?record or compare}
dir=${2:?folder}
prog=${LORVEXAD:-build/lorvexad}
jobs=${JOBS:-4}
# name|options after "design --method accurate --json -"
requests='n3_c_two_ends|--termination 2 --sections 3 --response C --ripple 0.5 --f-low 900 --f-high 1000 --z-res 40
n4_b_one_end|--termination 1 --sections 4 --response B --f-low 300 --f-high 330 --r-source 25 --z-res 60
n5_c_one_end_lines|--termination 1 --sections 5 --response C --ripple 0.1 --f-low 430 --f-high 470 --r-source 75 --z-res 40 --model lines
n5_c_e24_lines|--termination 2 --sections 5 --response C --ripple 0.5 --f-low 950 --f-high 1050 --model lines --cs-series E24
n6_b_two_ends|--termination 2 --sections 6 --response B --f-low 800 --f-high 880 --z-res 35
n6_c_1db_stop|--termination 2 --sections 6 --response C --ripple 1.0 --f-low 1000 --f-high 1150 --z-res 45
n7_c_one_end|--termination 1 --sections 7 --response C --ripple 0.1 --f-low 1000 --f-high 1100 --r-source 75
n8_c_two_ends|--termination 2 --sections 8 --response C --ripple 0.5 --f-low 1800 --f-high 1990 --z-res 30
n3_feed_stop|--termination 1 --sections 3 --response C --ripple 0.5 --f-low 900 --f-high 1000 --r-source 5 --z-res 40
n2_b_tap_stop|--termination 2 --sections 2 --response B --f-low 2400 --f-high 2475 --z-res 50'
mkdir -p "$dir"
out=$dir
[ "$mode" = compare ] && out=$(mktemp -d)
echo "$requests" | while IFS='|' read -r name opts; do echo "$name|$opts"; done |
  xargs -P "$jobs" -I{} sh -c '
    name=${1%%|*}; opts=${1#*|}
    # shellcheck disable=SC2086
    "$2" design --method accurate --no-out --json - $opts >"$3/$name.json" 2>/dev/null || true
  ' _ {} "$prog" "$out"
[ "$mode" = record ] && { ls "$dir"; exit 0; }
status=0
for f in "$dir"/*.json; do
  name=$(basename "$f")
  if cmp -s "$f" "$out/$name"; then echo "same  $name"; else echo "DIFF  $name"; status=1; fi
done
rm -rf "$out"
exit $status
