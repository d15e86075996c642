#!/usr/bin/env bash
# The README's picture of a sysop console: a remote call on the sample files
# at the game board, a console attached to it in tmux, the console's screen
# (colours included) taken back to CP437 and rendered with ansilove.
# Usage: scripts/console_picture.sh [build/vtr-keno] [doc/console.png]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
door="${1:-$top/build/vtr-keno}"
out="${2:-$top/doc/console.png}"
work="$(mktemp -d)"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
trap 'tmux -S "$work/tmux.sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$top"/examples/VTR-KENO.CFG "$top"/examples/DORINFO1.DEF "$top"/examples/EXITINFO.BBS "$work"/
sed -i 's/^COM0/COM1/' "$work/DORINFO1.DEF"
cd "$work"
mkfifo caller
{ sleep 1; printf P; sleep 0.5; printf M; sleep 0.3
  for n in 7 14 21 28 35 42 49 56; do printf '%s\r' "$n"; sleep 0.2; done
  printf '\r'; sleep 0.5; printf P; sleep 30; } > caller &
"$door" VTR-KENO.CFG < caller > /dev/null &
sleep 2
tmux -S tmux.sock -f /dev/null new-session -d -s console -x 80 -y 25 -e LANG=C.UTF-8 \
  "$door --console 1; sleep 60"
sleep 12
tmux -S tmux.sock capture-pane -e -p -t console > console.txt
python3 - <<'PY'
import re
text = open("console.txt", encoding="utf-8").read()
rows = text.split("\n")[:25]
ansi = "\x1b[0m\x1b[2J\x1b[H" + "\r\n".join(rows)
# tmux writes bright colours as 90-97; the renderer of .ANS files knows bold.
ansi = re.sub(r"\x1b\[9([0-7])m", lambda m: "\x1b[1;3" + m.group(1) + "m", ansi)
ansi = re.sub(r"\x1b\[3([0-7])m", lambda m: "\x1b[22;3" + m.group(1) + "m", ansi)
open("console.ans", "wb").write(ansi.encode("cp437", errors="replace"))
PY
ansilove -o "$out" console.ans >/dev/null
echo "wrote $out"
