#!/usr/bin/env bash
# Benchmarks of the door (not timed tests): idle CPU, wake-ups, system calls,
# the sysop console (idle, stuck and flooded), start-up, how the door waits beside today's form,
# start-up beside a bare program, score recordings with nodes contending, the score lock,
# and the league's sync at scale.
#
# How the door waits (bench/waiting.py, about two minutes, mostly
# idle doors being counted) runs beside the other figures, which leave the
# CPU as idle, and its lines are printed after theirs; the score recordings,
# which keep the disk and the CPU busy, run once it is done. Today's form is
# the commit BENCH_BASELINE (default 15ba364), built by bench/baseline.sh.
set -euo pipefail
door="${1:-build/vtr-keno}"
here="$(dirname "$0")"
forms=("$door")
baseline="$("$here/baseline.sh" "$(dirname "$door")")"
[ -n "$baseline" ] && forms+=("$baseline")
waiting_log="$(mktemp)"
python3 "$here/waiting.py" "${forms[@]}" >"$waiting_log" 2>&1 &
waiting=$!
trap '[ -z "$waiting" ] || kill "$waiting" 2>/dev/null; rm -f "$waiting_log"' EXIT
python3 "$here/idle_and_syscalls.py" "$door"
# The caller's echo while the console socket is flooded, beside no flood,
# and a real console attaching under the attacks that would lock it out.
python3 "$here/console_flood.py" "$door"
# The writes a screen costs on each kind of line, beside a pipe's.
python3 "$here/line_writes.py" "$door"
# The console folder's sweep at start-up beside 128 live calls, beside none.
python3 "$here/stale_sweep.py" "$door"
status=0
wait "$waiting" || status=$?
waiting=""
cat "$waiting_log"
[ "$status" -eq 0 ] || { echo "bench/waiting.py failed (exit $status)"; exit "$status"; }
# Today's door for the start-up and the score lock: the commit BENCH_TODAY
# (default 52d3a3a, the main branch before the score lock came to cover the
# score file alone and the start-up was cut down), with the score lock's
# benchmark source built against it, in build-today/.
todays_door="$(BENCH_BASELINE="${BENCH_TODAY:-52d3a3a}" BENCH_BASELINE_DIR="$(dirname "$door")-today" \
    BENCH_BASELINE_TARGETS="vtr-keno vtr_bench_score_lock" BENCH_BASELINE_OVERLAY="bench/score_lock.cpp" \
    "$here/baseline.sh" "$(dirname "$door")")"
# Start-up to the main menu beside a C++ program that links the same
# libraries and writes the same bytes, and beside today's door.
"$(dirname "$door")/bench/vtr_bench_start_up" "$door" "$(dirname "$door")/bench/vtr_bench_start_up_reference" \
    ${todays_door:+"$todays_door"}
"$(dirname "$door")/bench/vtr_bench_scores"
# The score lock: one recording's hold, a whole board ending at once and a
# steady load, beside a minimal crash-safe replace and beside today's door.
todays_lock_bench=""
[ -n "$todays_door" ] && todays_lock_bench="$(dirname "$todays_door")/bench/vtr_bench_score_lock"
"$(dirname "$door")/bench/vtr_bench_score_lock" ${todays_lock_bench:+"$todays_lock_bench"}
# The league at scale: a hub's sync pass with 10 to 2000 members, beside a floor of the same necessary calls.
"$(dirname "$door")/bench/vtr_bench_league"
