#!/usr/bin/env bash
# The README's picture of the web page, from real calls and a real league:
# two boards on the sample files (a hub and this member, each with its key
# pair from --league-keygen), callers playing two hands each (made remote),
# --league-sync on both with the files carried between their outbound and
# inbound folders as a mailer would, and the member's keno.html rendered by
# headless Chromium at 800 pixels wide (Debian package chromium).
# Usage: scripts/web_picture.sh [build/vtr-keno] [doc/web.png]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
door="$(realpath "${1:-$top/build/vtr-keno}")"
out="${2:-$top/doc/web.png}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A board: the sample files in a folder of its own, with the mailer's
# folders and the web folder beside them.
board() {
  local folder="$work/$1"
  mkdir -p "$folder/outbound" "$folder/inbound" "$folder/www"
  cp "$top"/examples/VTR-KENO.CFG "$top"/examples/DORINFO1.DEF "$top"/examples/EXITINFO.BBS "$folder"/
  sed -i 's/^COM0/COM1/' "$folder/DORINFO1.DEF"
  (cd "$folder" && "$door" --league-keygen VTR-KENO.CFG 2>/dev/null)
}
hub_key="$(board hub)"
member_key="$(board member)"
league() {  # board, its name, its address, the peer's keyword, address and key
  printf '%s\r\n' "WEB_PATH ./www" "LEAGUE_NAME KENO21" "LEAGUE_BOARD $2" "LEAGUE_ADDRESS $3" \
    "LEAGUE_OUTBOUND ./outbound" "LEAGUE_INBOUND ./inbound" "$4 $5 $6" >> "$work/$1/VTR-KENO.CFG"
}
league hub "Hub Central" 21:1/100 LEAGUE_MEMBER 21:1/101 "$member_key"
league member "Vantrel Demo Board" 21:1/101 LEAGUE_HUB 21:1/100 "$hub_key"

# One call on a board: the caller's first and last name (lines 7 and 8 of
# the drop file), then the spots to mark; two hands on them.
call() {
  local folder="$work/$1" first="$2" last="$3"
  shift 3
  sed -i "7s/.*/$first\r/;8s/.*/$last\r/" "$folder/DORINFO1.DEF"
  {
    sleep 1; printf P; sleep 0.5; printf M; sleep 0.3
    for n in "$@"; do printf '%s\r' "$n"; sleep 0.2; done
    printf '\r'; sleep 0.5; printf P; sleep 12; printf P; sleep 12
    printf Q; sleep 1; printf ' '; sleep 1; printf QY; sleep 1
  } | (cd "$folder" && "$door" VTR-KENO.CFG > /dev/null) || true  # the call ends when the input does
}
sync() { (cd "$work/$1" && "$door" --league-sync VTR-KENO.CFG); }
# The mailer: every file a flow file lists goes to the other board's inbound.
carry() {
  local flow line
  for flow in "$work/$1"/outbound/*lo; do
    [ -f "$flow" ] || continue
    while IFS= read -r line; do
      line="${line%$'\r'}"
      line="${line#[\^#-]}"
      [ -n "$line" ] || continue
      mv "$line" "$work/$2/inbound/"
    done < "$flow"
    rm -f "$flow"
  done
}

call member JOHN SMITH 7 14 21 28 35 42 49 56
call member MARY JONES 1 2 3 4
call member BOB KENO 40 41
call hub HANNA HUBBARD 10 20 30
sync member && carry member hub
sync hub && carry hub member
sync member
[ -f "$work/member/www/keno.html" ] || { echo "no page was written" >&2; exit 1; }
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
chromium "${flags[@]}" --window-size=800,1420 --screenshot="$out" "file://$work/member/www/keno.html" 2>/dev/null
echo "wrote $out"
