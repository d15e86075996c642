#!/usr/bin/env bash
# make test-deb: install the package of make deb with dpkg into a scratch
# root, run the installed door and find its manual page there, then remove
# the package again. Nothing on the machine changes: dpkg works on the
# scratch root's own database, which holds only the packages the door
# depends on, as the machine has them, so a dependency the machine lacks
# (or has too old) still fails the install. Needs no root: dpkg is told
# not to insist on it, and the package has no maintainer scripts.
# Usage: deb_check.sh PACKAGE.deb
set -euo pipefail

deb="$(realpath "$1")"
for tool in dpkg dpkg-deb dpkg-query man; do
  command -v "$tool" >/dev/null 2>&1 || { echo "deb_check: $tool is not installed"; exit 1; }
done

root="$(mktemp -d "${TMPDIR:-/tmp}/vtr-keno-deb.XXXXXX")"
trap 'rm -rf "$root"' EXIT
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"

# The Depends field's package names, alternatives and versions left out.
depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -e 's/(.*//' -e 's/[[:space:]]//g' | sed '/^$/d')"
for name in $depends; do
  if ! dpkg-query -s "$name" >>"$admin/status" 2>/dev/null; then
    echo "deb_check: the package depends on $name, which is not installed here"
    exit 1
  fi
  echo >>"$admin/status"
  # An empty file list, so dpkg does not warn that the package has none.
  : >"$admin/info/$(dpkg-query -W -f='${binary:Package}' "$name").list"
done

# The machine's log stays untouched; and a machine whose dpkg leaves out
# manual pages and documents (minimized images) still installs the package's
# own here, where they are what is checked.
dpkg_flags=(--root="$root" --log=/dev/null --path-include='/usr/share/man/man6/vtr-keno.6*'
            --path-include='/usr/share/doc/vtr-keno/*')
[ "$(id -u)" -eq 0 ] || dpkg_flags+=(--force-not-root)
echo "deb_check: $(basename "$deb") into $root"
dpkg "${dpkg_flags[@]}" -i "$deb"

status=0
version="$("$root/usr/bin/vtr-keno" --version)" || status=$?
if [ "$status" -ne 0 ] || [ "$version" != "VTR-Keno V1.0" ]; then
  echo "deb_check: the installed vtr-keno --version says '$version' ($status)"
  exit 1
fi
page="$(man -M "$root/usr/share/man" -w vtr-keno)"
if [ "$page" != "$root/usr/share/man/man6/vtr-keno.6" ] && [ "$page" != "$root/usr/share/man/man6/vtr-keno.6.gz" ]; then
  echo "deb_check: man -w vtr-keno finds '$page', not the installed page"
  exit 1
fi
for doc in README.md VTR-KENO.CFG DORINFO1.DEF EXITINFO.BBS sbbs-keno.sh; do
  [ -f "$root/usr/share/doc/vtr-keno/$doc" ] || { echo "deb_check: /usr/share/doc/vtr-keno/$doc is missing"; exit 1; }
done
# The README names every package the door depends on.
for name in $depends; do
  grep -q -e "\b$name (" -e "\b$name\`" "$root/usr/share/doc/vtr-keno/README.md" ||
    { echo "deb_check: the README does not name the dependency $name"; exit 1; }
done
echo "deb_check: $version, manual page $page"

dpkg "${dpkg_flags[@]}" --purge vtr-keno
left=""
[ ! -e "$root/usr" ] || left="$(find "$root/usr" -mindepth 1 | head -5)"
if [ -n "$left" ]; then
  echo "deb_check: left behind after removal:"
  echo "$left"
  exit 1
fi
echo "deb_check: installed, run and removed"
