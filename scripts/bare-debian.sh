#!/usr/bin/env bash
# Prints the path of a tarball holding a bare Debian 12 (debootstrap's
# minbase), bootstrapped from the mirror apt already uses. The first run
# bootstraps it into $KELDAX_CHROOT_CACHE (default /var/cache/keldax-chroot);
# later runs reuse it, so each check can unpack a fresh root in seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KELDAX_CHROOT_CACHE:-/var/cache/keldax-chroot}
tarball=$cache/bookworm-minbase.tar
if [ -s "$tarball" ]; then
  echo "$tarball"
  exit 0
fi
"$root/scripts/setup.sh" debootstrap >&2

# The first Debian archive named in apt's sources, one-line or deb822 style.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
  | grep -E '^[[:space:]]*(deb|URIs:)[[:space:]]' | grep -oE 'https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
  | head -n 1 | tr -d '[:space:]' || true)
mirror=${mirror:-http://deb.debian.org/debian}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo mkdir -p "$cache"
target=$($sudo mktemp -d "$cache/bootstrap.XXXXXX")
$sudo chmod 755 "$target"  # the root directory of the bare system
trap '$sudo rm -rf --one-file-system "$target"' EXIT
echo "bootstrapping a bare Debian 12 from $mirror (once; cached in $cache)" >&2
$sudo debootstrap --variant=minbase bookworm "$target" "$mirror" >"$cache/debootstrap.log" 2>&1 \
  || { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
$sudo tar -C "$target" -cf "$tarball.part" .
$sudo mv "$tarball.part" "$tarball"
echo "$tarball"
