#!/usr/bin/env bash
# Builds today's form of the door, the commit BENCH_BASELINE (default
# 15ba364, the main branch before the door's waits changed), for the
# benchmarks that show the door beside it. Only the vtr-keno target is built
# (or the targets BENCH_BASELINE_TARGETS names), from `git archive` of that
# commit, in BENCH_BASELINE_DIR (default: the door's build folder with
# -baseline after its name, so build-baseline/ for make bench). Files that
# BENCH_BASELINE_OVERLAY names (paths in this tree) are copied over that
# commit's before the build: a benchmark of today's source built against
# that commit's door. The same commit and overlay are built once and kept.
#
#   bench/baseline.sh DOOR_BUILD_FOLDER
#
# Prints the binary's path on standard output. When the tree is not a git
# checkout, the commit is missing or the build fails, it says on standard
# error that the baseline column is skipped, prints nothing and exits 0.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
ref="${BENCH_BASELINE:-15ba364}"
build="${1:?give the build folder of the door}"
dir="${BENCH_BASELINE_DIR:-${build%/}-baseline}"
jobs="$(nproc 2>/dev/null || echo 2)"
targets="${BENCH_BASELINE_TARGETS:-vtr-keno}"
overlay="${BENCH_BASELINE_OVERLAY:-}"

skip() {
    echo "baseline: $1: the baseline column (today's form, $ref) is skipped" >&2
    exit 0
}

git -C "$top" rev-parse --git-dir >/dev/null 2>&1 || skip "$top is not a git checkout"
commit="$(git -C "$top" rev-parse --verify --quiet "$ref^{commit}")" || skip "no commit $ref in $top"

# What is built: the commit, the targets and the overlay's contents.
stamp="$commit $targets"
for file in $overlay; do
    stamp="$stamp $file $(cksum <"$top/$file" | cut -d' ' -f1)"
done

if [ ! -x "$dir/vtr-keno" ] || [ "$(cat "$dir/COMMIT" 2>/dev/null)" != "$stamp" ]; then
    echo "baseline: building today's form ($ref, ${commit:0:12}) in $dir" >&2
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git -C "$top" archive "$commit" | tar -x -C "$dir/src" || skip "git archive of $ref failed"
    for file in $overlay; do
        cp "$top/$file" "$dir/src/$file" || skip "$file cannot be copied over $ref"
    done
    # shellcheck disable=SC2086 # the targets are words
    { cmake -S "$dir/src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
        cmake --build "$dir" -j "$jobs" --target $targets; } >"$dir/build.log" 2>&1 ||
        { tail -20 "$dir/build.log" >&2; skip "the build of $ref failed (see $dir/build.log)"; }
    echo "$stamp" >"$dir/COMMIT"
fi
echo "$dir/vtr-keno"
