#!/usr/bin/env bash
# A local call on the bundled sample files: they are copied into a scratch
# node folder (build/demo-node) so the samples stay clean.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
node="$top/build/demo-node"
mkdir -p "$node"
cp "$top"/examples/VTR-KENO.CFG "$top"/examples/DORINFO1.DEF "$top"/examples/EXITINFO.BBS "$node"/
cd "$node"
exec "$top/build/vtr-keno" VTR-KENO.CFG
