#!/usr/bin/env bash
# Benchmarks of the door (not timed tests): idle CPU and system calls.
set -euo pipefail
door="${1:-build/vtr-keno}"
exec python3 "$(dirname "$0")/idle_and_syscalls.py" "$door"
