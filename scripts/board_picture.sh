#!/usr/bin/env bash
# The README's picture of the game board: a real call on the sample files
# (made remote), eight spots marked and one hand played, its bytes cut at the
# last screen clear and rendered with ansilove (Debian package ansilove).
# Usage: scripts/board_picture.sh [build/vtr-keno] [doc/board.png]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
door="${1:-$top/build/vtr-keno}"
out="${2:-$top/doc/board.png}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/VTR-KENO.CFG "$top"/examples/DORINFO1.DEF "$top"/examples/EXITINFO.BBS "$work"/
sed -i 's/^COM0/COM1/' "$work/DORINFO1.DEF"
cd "$work"
{
  sleep 1; printf P; sleep 0.5; printf M; sleep 0.3
  for n in 7 14 21 28 35 42 49 56; do printf '%s\r' "$n"; sleep 0.2; done
  printf '\r'; sleep 0.5; printf P; sleep 12
} | "$door" VTR-KENO.CFG > session.ans || true  # the call ends when the input does
python3 - <<'PY'
data = open("session.ans", "rb").read()
open("board.ans", "wb").write(data[data.rfind(b"\x1b[H\x1b[J"):])
PY
ansilove -o "$out" board.ans >/dev/null
echo "wrote $out"
