#!/usr/bin/env bash
# Benchmarks of the door (not timed tests): idle CPU, wake-ups, system calls,
# the sysop console, start-up, and score recordings with nodes contending.
set -euo pipefail
door="${1:-build/vtr-keno}"
python3 "$(dirname "$0")/idle_and_syscalls.py" "$door"
"$(dirname "$door")/bench/vtr_bench_scores"
