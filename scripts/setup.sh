#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Extra package names given as arguments are installed too.
set -euo pipefail

# libcomedi-dev: the comedi driver library builds on comedilib (libcomedi0).
# sigrok-cli and gtkwave (its vcd2fst and fst2vcd): the tests read keldaxctl's
# VCD dumps back with both; man-db: they read the manual pages with man.
packages=(cmake g++ make qt6-base-dev libcomedi-dev fonts-dejavu-core sigrok-cli gtkwave python3 man-db "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
