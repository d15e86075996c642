#!/usr/bin/env bash
# A local call on the bundled sample files: they are copied into a scratch
# node folder (build/demo-node) so the samples stay clean.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
node="$top/build/demo-node"
mkdir -p "$node"
cp "$top"/examples/VTR-KENO.CFG "$top"/examples/DORINFO1.DEF "$top"/examples/EXITINFO.BBS "$node"/
cd "$node"
"$top/build/vtr-keno" VTR-KENO.CFG
code=$?
echo "The door ended with exit code $code; the node folder is $node."
# Exit code 1 is every normal return to the BBS.
[ "$code" -eq 1 ] && exit 0
exit "$code"
