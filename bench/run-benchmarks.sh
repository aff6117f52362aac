#!/usr/bin/env bash
# Runs every benchmark of a build folder and names each one over its budget (exit 1).
#   bench/run-benchmarks.sh <folder holding bench_*>
# Each benchmark compares the program with its floor run alternately under the same conditions, so
# on a machine of four processors or more the benchmarks run in lanes of two processors each (four
# lanes at most), side by side: the ratio of a lane's pair is its own. The ones that load the whole machine on purpose run
# alone first, on every processor; the ones that write and sync large files share one lane, so that
# no lane's sync waits on another's disk.
set -uo pipefail
folder=${1:-build-bench/bench}
logs=$(mktemp -d "${TMPDIR:-/tmp}/orvalis-bench.XXXXXX")
trap 'rm -rf "$logs"' EXIT

whole=(bench_contention bench_stations)
disk=(bench_backup bench_pagecheck bench_lansync)
# Seconds each took alone on eight processors, for sharing the rest out evenly; a new one counts a minute.
declare -A weight=([bench_receive]=760 [bench_publishposts]=270 [bench_contactimport]=130 [bench_estatelist]=95
                   [bench_serverlist]=85 [bench_requestlist]=80 [bench_sheetexport]=50 [bench_exchange]=30
                   [bench_estateeditor]=30 [bench_locationremoval]=25 [bench_filter]=20 [bench_finders]=15
                   [bench_clienteditor]=10 [bench_webpublish]=5 [bench_clientlist]=5 [bench_locationtree]=5)

missed=()
all=$(date +%s)
# Runs one benchmark, its output kept apart and printed whole once it ends; says how it ended.
run() {   # name, then the processors it may use (empty: all)
  local name=$1 cpus=$2 began status=0
  began=$(date +%s)
  if [ -n "$cpus" ]; then
    QT_QPA_PLATFORM=offscreen taskset -c "$cpus" "$folder/$name" > "$logs/$name.out" 2>&1 || status=$?
  else
    QT_QPA_PLATFORM=offscreen "$folder/$name" > "$logs/$name.out" 2>&1 || status=$?
  fi
  {
    echo; echo "== $name${cpus:+ (processors $cpus)}"
    cat "$logs/$name.out"
    echo "== $name: $(($(date +%s) - began)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
  } > "$logs/$name.report"
  flock "$logs" cat "$logs/$name.report"
  echo "$status" > "$logs/$name.status"
}
present() { [ -f "$folder/$1" ] && [ -x "$folder/$1" ]; }

for name in "${whole[@]}"; do present "$name" && run "$name" ""; done

rest=()
for b in "$folder"/bench_*; do
  name=${b##*/}
  present "$name" || continue
  [[ " ${whole[*]} ${disk[*]} " == *" $name "* ]] && continue
  rest+=("$name")
done
# The processors this run may use, one number each (a run held to some of them lays its lanes there).
mapfile -t processors < <(tr ',' '\n' < <(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status) \
  | awk -F- '{ for (p = $1; p <= ($2 == "" ? $1 : $2); p++) print p }')
lanes=$((${#processors[@]} / 2))
[ "$lanes" -le 4 ] || lanes=4
if [ "$lanes" -lt 2 ]; then
  # Too few processors for lanes that leave each other alone: one after another, on every processor.
  for name in "${disk[@]}" "${rest[@]}"; do present "$name" && run "$name" ""; done
else
  # The heaviest first, each to the lane with the least so far; the disk's lane starts with its own.
  declare -a load
  for ((l = 0; l < lanes; l++)); do load[l]=0; done
  for name in "${disk[@]}"; do present "$name" && load[0]=$((load[0] + 300)); done
  mapfile -t ordered < <(for name in "${rest[@]}"; do echo "${weight[$name]:-60} $name"; done | sort -rn | cut -d' ' -f2)
  declare -A laneOf
  for name in "${ordered[@]}"; do
    best=0
    for ((l = 1; l < lanes; l++)); do [ "${load[l]}" -lt "${load[best]}" ] && best=$l; done
    laneOf[$name]=$best
    load[best]=$((load[best] + ${weight[$name]:-60}))
  done
  for ((l = 0; l < lanes; l++)); do
    cpus="${processors[2 * l]},${processors[2 * l + 1]}"
    (
      if [ "$l" -eq 0 ]; then
        for name in "${disk[@]}"; do present "$name" && run "$name" "$cpus"; done
      fi
      for name in "${ordered[@]}"; do [ "${laneOf[$name]}" -eq "$l" ] && run "$name" "$cpus"; done
    ) &
  done
  wait
fi

for s in "$logs"/*.status; do
  [ -e "$s" ] || continue
  status=$(cat "$s")
  [ "$status" -eq 0 ] || missed+=("$(basename "$s" .status):$status")
done
echo; echo "The benchmarks took $(($(date +%s) - all)) s."
if [ ${#missed[@]} -gt 0 ]; then
  echo; echo "Benchmarks over their budget (exit 1) or failed:"
  for m in "${missed[@]}"; do echo "  ${m%:*} (exit ${m##*:})"; done
  exit 1
fi
echo; echo "Every benchmark within its budget."
