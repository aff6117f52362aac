#!/usr/bin/env bash
# Compares the speed of two builds on the cases the users feel most: the lists' first opening, ten
# stations saving on one office, and a receive from partners, on the folder and over a network.
#   bench/compare-speed.sh BEFORE AFTER [RUNS]
# BEFORE and AFTER are the bench folders of two Release builds (build-bench/bench, as `make bench`
# configures it); the same folder twice gives one build's figures and their spread. Each case runs
# RUNS times a side (5 at the least), before and after alternately, the side that goes first
# changing every round, so that a change in the machine's load falls on both. Each run is the
# benchmark's own command, with fewer records and runs than its full run so that the whole takes
# about a quarter of an hour; the figure taken from a run is the program's own side of it (never
# its floor's): the benchmark's median over its own runs.
#
# Printed per figure: median and spread (min-max) before and after, after / before, and the
# machine's load (1 min) over the case's runs. The rule: an "after" median further outside the
# "before" spread, on the slow side, than that spread is wide is a loss (exit 1). Times are slow
# above the spread (after > max + (max - min)), saves a second below it (after < min - (max - min));
# a faster "after" is never a loss. A run that gives no figure fails the comparison too (exit 2).
#
# The benchmarks start the program and load the shell's collation from the build folder they were
# built in: each folder must still sit in its own build, and the two builds must be two folders.
set -uo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
  echo "usage: $0 BEFORE AFTER [RUNS]   (two folders of bench_* executables; RUNS 5 or more)" >&2
  exit 2
fi
before=$(cd "$1" && pwd) after=$(cd "$2" && pwd) runs=${3:-5}
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 5 ]; then
  echo "RUNS is 5 or more: a median and spread of fewer says little on a shared machine" >&2
  exit 2
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/orvalis-compare.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The cases: a name, then the benchmark and its arguments.
#  - The estate and request lists' first opening: the program started on an office of 20,000 rows
#    to the list painted (its CPU time), three fresh starts a run; the full run's 100,000 rows and
#    fifteen starts take minutes a run. The client list is the whole benchmark (20,000 clients, a
#    few seconds): its full load is what its first opening waits for. The estate list on an office
#    server: a fresh process to the window painted (wall time), 10,000 estates, three runs; its
#    fill through the program's layer takes most of a run.
#  - Ten stations saving back to back for 3 s, on the folder and on a server: what a save costs
#    when every station saves; with the user's typing between saves the figure is the typing.
#  - The receive of 1,000 clients and of 1,000 estates into the folder's office (five receives a
#    run, wall and CPU), and over a network to an office server at 0 and 2 ms a round trip: 100
#    records, one receive a run for each delay and kind, as a receive of 1,000 one by one at 2 ms
#    takes half a minute.
# bench_contention is left out: it spins twice the cores in busy loops, which on a shared machine
# measures the other work more than this.
cases=(
  "estatelist|bench_estatelist first 20000 3"
  "requestlist|bench_requestlist first 20000 3"
  "clientlist|bench_clientlist"
  "serverlist|bench_serverlist first 10000 3"
  "stations|bench_stations 3 back-to-back"
  "receive-clients|bench_receive clients 1000"
  "receive-estates|bench_receive estates 1000"
  "network|bench_receive network 100 1"
)
# The figures: the case, the figure's name, the line after which it is looked for (empty: from the
# start), the text before the number on its line (extended regular expressions; "[(]" for a
# bracket), and which way is better.
figures=(
  "estatelist|first opening, ms CPU||^first opening [(]program started[)] +|lower"
  "requestlist|first opening, ms CPU||^first opening [(]program started[)] +|lower"
  "clientlist|full load, ms CPU||^full load +|lower"
  "clientlist|role switch, ms CPU||^role switch [(]buyers[)] +|lower"
  "serverlist|first opening, ms wall||^  first opening [(]fresh process[)] +|lower"
  "stations|folder: saves a second|^-- the database folder, back to back:|^  saves [0-9]+ [(]|higher"
  "stations|folder: save p50, ms|^-- the database folder, back to back:|^  save p50 |lower"
  "stations|server: saves a second|^-- the office server, back to back:|^  saves [0-9]+ [(]|higher"
  "stations|server: save p50, ms|^-- the office server, back to back:|^  save p50 |lower"
  "receive-clients|clients, ms wall||^receive [+] apply [0-9.,]+ clients +|lower"
  "receive-clients|clients, ms CPU|^receive [+] apply [0-9.,]+ clients|^  CPU time: |lower"
  "receive-estates|estates, ms wall||^receive [+] apply [0-9.,]+ estates +|lower"
  "receive-estates|estates, ms CPU|^receive [+] apply [0-9.,]+ estates|^  CPU time: |lower"
  "network|clients at 0 ms, ms wall|^network: [0-9.,]+ clients at 0 ms$|^  against the pipelined plain writer +|lower"
  "network|clients at 2 ms, ms wall|^network: [0-9.,]+ clients at 2 ms$|^  against the pipelined plain writer +|lower"
  "network|estates at 0 ms, ms wall|^network: [0-9.,]+ estates with new owners at 0 ms$|^  against the pipelined plain writer +|lower"
  "network|estates at 2 ms, ms wall|^network: [0-9.,]+ estates with new owners at 2 ms$|^  against the pipelined plain writer +|lower"
)
# A run that has not ended by then has hung.
limit=600

for side in "$before" "$after"; do
  for c in "${cases[@]}"; do
    bench=${c#*|}; bench=${bench%% *}
    if [ ! -x "$side/$bench" ]; then
      echo "$side/$bench is missing: build it with --target $bench" >&2
      exit 2
    fi
  done
done
# The program each side's benchmarks start, as built into them.
program() { grep -a -o -m1 '/[^[:space:][:cntrl:]]*/bin/Orvalis' "$1/bench_estatelist" | head -n1; }
if [ "$before" != "$after" ] && [ -n "$(program "$before")" ] && [ "$(program "$before")" = "$(program "$after")" ]; then
  echo "both folders' benchmarks start the same program ($(program "$before")): they are one build" >&2
  exit 2
fi

# The number after prefix on the first line that matches it, after the first line that matches
# section (from the start when section is empty); nothing when there is none.
figure() {   # file, section, prefix
  SECTION=$2 PREFIX=$3 awk '
    BEGIN { section = ENVIRON["SECTION"]; prefix = ENVIRON["PREFIX"]; inside = section == "" }
    !inside { if ($0 ~ section) inside = 1; next }
    match($0, prefix) {
      rest = substr($0, RSTART + RLENGTH)
      if (match(rest, /^[0-9]+([.][0-9]+)?/)) { print substr(rest, 1, RLENGTH); exit }
    }' "$1"
}

load() { cut -d' ' -f1 /proc/loadavg; }

echo "Speed compared: before $before, after $after; $runs runs a side, alternating."
echo "before starts $(program "$before"); after starts $(program "$after")"
echo "start $(date -u '+%F %T') UTC; uptime:$(uptime)"
began=$(date +%s)
failed=0
for ((r = 1; r <= runs; r++)); do
  for c in "${cases[@]}"; do
    name=${c%%|*} command=${c#*|}
    if ((r % 2)); then order=(before after); else order=(after before); fi
    for side in "${order[@]}"; do
      folder=$before; [ "$side" = after ] && folder=$after
      out="$logs/$name.$side.$r.out"
      load >> "$logs/$name.load"
      t=$(date +%s)
      # shellcheck disable=SC2086 # the command's words are its arguments
      QT_QPA_PLATFORM=offscreen timeout "$limit" "$folder"/$command > "$out" 2>&1
      status=$?
      echo $(($(date +%s) - t)) >> "$logs/$name.seconds"
      [ "$status" -eq 124 ] && echo "$name ($side, run $r) did not end within $limit s" >&2
      for f in "${figures[@]}"; do
        IFS='|' read -r fcase fname section prefix better <<< "$f"
        [ "$fcase" = "$name" ] || continue
        value=$(figure "$out" "$section" "$prefix")
        if [ -z "$value" ]; then
          value=-
          failed=1
          echo "$name ($side, run $r, exit $status) gave no figure for \"$fname\"; its output's end:" >&2
          tail -n 15 "$out" | sed 's/^/    /' >&2
        fi
        echo "$value" >> "$logs/$name.$fname.$side"
      done
    done
  done
  echo "round $r of $runs done at $(date -u '+%T') UTC, load $(cut -d' ' -f1-3 /proc/loadavg)"
done

# Median, min and max of the numbers in a file ("-" when a run gave none).
stats() {
  grep -v '^-$' "$1" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f %.2f %.2f\n", m, v[1], v[NR] }'
}

lost=0
echo
printf '%-30s %-30s %-30s %8s  %s\n' "figure" "before: median [min-max]" "after: median [min-max]" "after/b." "verdict"
for c in "${cases[@]}"; do
  name=${c%%|*} command=${c#*|}
  read -r lmin lmax < <(sort -g "$logs/$name.load" | awk 'NR == 1 { a = $1 } { b = $1 } END { print a, b }')
  seconds=$(sort -g "$logs/$name.seconds" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "== $name: $command   (load $lmin-$lmax over its runs; $seconds s a run)"
  for f in "${figures[@]}"; do
    IFS='|' read -r fcase fname section prefix better <<< "$f"
    [ "$fcase" = "$name" ] || continue
    read -r bm bmin bmax < <(stats "$logs/$name.$fname.before")
    read -r am amin amax < <(stats "$logs/$name.$fname.after")
    verdict=$(awk -v bm="$bm" -v bmin="$bmin" -v bmax="$bmax" -v am="$am" -v better="$better" 'BEGIN {
      if (bm == "-" || am == "-") { print "no figure"; exit }
      width = bmax - bmin
      if (better == "lower" ? am > bmax + width : am < bmin - width) print "LOST"
      else print "ok" }')
    ratio=$(awk -v bm="$bm" -v am="$am" 'BEGIN { print (bm == "-" || am == "-" || bm == 0) ? "-" : sprintf("%.3f", am / bm) }')
    printf '  %-28s %-30s %-30s %8s  %s\n' "$fname" "$bm [$bmin-$bmax]" "$am [$amin-$amax]" "$ratio" "$verdict"
    printf '  %-28s before: %s; after: %s\n' "" "$(paste -sd' ' "$logs/$name.$fname.before")" \
      "$(paste -sd' ' "$logs/$name.$fname.after")"
    [ "$verdict" = LOST ] && lost=1
  done
done
echo
echo "end $(date -u '+%F %T') UTC; uptime:$(uptime)"
echo "The comparison took $(($(date +%s) - began)) s."
if [ "$failed" -ne 0 ]; then
  echo "Some runs gave no figure: the comparison is incomplete."
  exit 2
fi
if [ "$lost" -ne 0 ]; then
  echo "Speed lost: an \"after\" median is further outside the \"before\" spread than that spread is wide."
  exit 1
fi
echo "No speed lost: every \"after\" median within the rule."
