#!/usr/bin/env bash
# Builds the Debian packages and checks them as a user gets them:
#  - lintian reports no error and no warning on either (its info tags are
#    printed, not failed on);
#  - every manual page renders without a warning from man;
#  - on a fresh bare Debian 12 (minbase) root, apt installs keldaxctl alone
#    and its keldaxctl lists the default simulated cards and says they are;
#    a vendor's driver package (tests/vendor_driver, lintian-clean too)
#    takes over without touching keldaxctl, and once it is removed the
#    simulated cards answer again; a broken library offered in their place
#    is one line and status 1; keldax-gpio answers in place of the
#    simulated cards (not simulated), a vendor's driver above it, and
#    steps back when removed; keldax-comedi answers above keldax-gpio and
#    gives it back when removed; keldaxctl reads back what it wrote the run
#    before, and keldax-sim shows that bank; then keldax-sample, whose
#    window starts headless and, without a display, says so in one line. It
#    prints how many packages each install pulled in.
# The bare root is bootstrapped once and cached (scripts/bare-debian.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" lintian man-db >&2
# Assigned first, so that a failed build ends this script with its status.
built=$("$root/scripts/package.sh")
mapfile -t debs < <(tail -n 2 <<<"$built")
cli_deb=${debs[0]} window_deb=${debs[1]}
gpio_deb=$(ls "$(dirname "$cli_deb")"/keldax-gpio_*.deb)
comedi_deb=$(ls "$(dirname "$cli_deb")"/keldax-comedi_*.deb)
bare=$("$root/scripts/bare-debian.sh")

work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }
vendor_deb=$("$root/tests/vendor_driver/build-deb.sh" "$work/vendor")

echo "== lintian"
lintian --display-info --pedantic --fail-on error,warning "$cli_deb" "$window_deb" "$gpio_deb" "$comedi_deb" "$vendor_deb" \
  2> >(grep -v "running with root privileges" >&2) \
  || fail "lintian reports errors or warnings (above)"

echo "== manual pages"
for deb in "$cli_deb" "$window_deb" "$gpio_deb" "$comedi_deb"; do dpkg-deb -x "$deb" "$work/unpacked"; done
pages=("$work"/unpacked/usr/share/man/man[157]/*.gz)
for page in "${pages[@]}"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  echo "$(basename "$page"): renders without warnings"
done

echo "== install on a bare Debian 12"
mkdir "$work/root"
tar -C "$work/root" -xf "$bare"
chmod 755 "$work/root"  # apt's download user must reach the lists
cp /etc/resolv.conf "$work/root/etc/resolv.conf"
cp "$cli_deb" "$window_deb" "$gpio_deb" "$comedi_deb" "$vendor_deb" "$work/root/tmp/"
cat >"$work/root/tmp/check.sh" <<EOF
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
unset KELDAX_SIM_BANK LD_LIBRARY_PATH LD_PRELOAD DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
installed() { dpkg-query -W -f='\${db:Status-Abbrev}\n' | grep -c '^ii'; }
fail() { echo "package check: \$*" >&2; exit 1; }
apt-get update -qq

before=\$(installed)
apt-get install -y -qq /tmp/$(basename "$cli_deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
after_cli=\$(installed)
echo "keldaxctl pulled in \$((after_cli - before)) packages (keldaxctl itself included)"
# keldaxctl list's and keldaxctl driver's output must be as given.
expect() {
  local listed driver
  listed=\$(keldaxctl list) || fail "keldaxctl list failed"
  [ "\$listed" = "\$1" ] || fail "keldaxctl listed:
\$listed"
  driver=\$(keldaxctl driver) || fail "keldaxctl driver failed"
  [ "\$driver" = "\$2" ] || fail "keldaxctl driver said: \$driver"
  echo "\$listed"
  echo "\$driver"
}
simulated_cards='0  KX-DIO48S (simulated)[300]  base 300  device 0E60  COS groups 2  simulated
1  KX-DIO24S (simulated)[2A0]  base 2A0  device 0E50  COS groups 1  simulated
2  KX-DIO96 (simulated)[020]   base 020  device 0C10  COS groups 0  simulated'
multiarch=$(gcc -print-multiarch)
simulator="driver /usr/lib/\$multiarch/keldax-sample/libkeldax.so (simulated)"
expect "\$simulated_cards" "\$simulator"
echo "keldaxctl: the three default simulated cards, and says so"

apt-get install -y -qq /tmp/$(basename "$vendor_deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
expect '0  VENDOR-REAL[280]  base 280  device 0A10  COS groups 0' \
  "driver /usr/lib/\$multiarch/keldax-vendor/libkeldax.so (not simulated)"
echo "keldaxctl: with a vendor's driver package installed, its cards, not simulated"
apt-get remove -y -qq keldax-vendor-driver >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
expect "\$simulated_cards" "\$simulator"
echo "keldaxctl: with the vendor's package removed, the simulated cards again"
gpio="driver /usr/lib/\$multiarch/keldax-gpio/libkeldax.so (not simulated)"
apt-get install -y -qq /tmp/$(basename "$gpio_deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
[ "\$(keldaxctl driver)" = "\$gpio" ] || fail "with keldax-gpio installed, keldaxctl driver said: \$(keldaxctl driver)"
status=0
said=\$(KELDAX_GPIO_DEV=/nonexistent keldaxctl list 2>&1) || status=\$?
nochip="keldax-gpio: no GPIO chip: no /nonexistent/gpiochip* (KELDAX_GPIO_DEV names another directory); check that the card's kernel driver is loaded (lsmod, dmesg) and that its chip shows in /sys/bus/gpio/devices"
[ "\$status:\$said" = "1:\$nochip
keldaxctl: no cards: the driver reports none" ] \
  || fail "keldaxctl list without GPIO chips: status \$status: \$said"
apt-get install -y -qq /tmp/$(basename "$vendor_deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
keldaxctl driver | grep -q keldax-vendor || fail "a vendor's driver did not take over from keldax-gpio"
apt-get remove -y -qq keldax-vendor-driver >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
[ "\$(keldaxctl driver)" = "\$gpio" ] || fail "keldax-gpio did not answer again after the vendor's removal"
apt-get remove -y -qq keldax-gpio >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
expect "\$simulated_cards" "\$simulator"
echo "keldax-gpio: answers above the simulated cards, below a vendor's driver, and steps back when removed"
comedi="driver /usr/lib/\$multiarch/keldax-comedi/libkeldax.so (not simulated)"
apt-get install -y -qq /tmp/$(basename "$gpio_deb") /tmp/$(basename "$comedi_deb") >/tmp/apt.log 2>&1 \
  || { cat /tmp/apt.log; exit 1; }
[ "\$(keldaxctl driver)" = "\$comedi" ] || fail "with keldax-gpio and keldax-comedi installed, keldaxctl driver said: \$(keldaxctl driver)"
status=0
said=\$(KELDAX_COMEDI_DEV=/nonexistent keldaxctl list 2>&1) || status=\$?
[ "\$status:\$said" = "1:keldaxctl: no cards: the driver reports none" ] \
  || fail "keldaxctl list without comedi devices: status \$status: \$said"
apt-get remove -y -qq keldax-comedi >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
[ "\$(keldaxctl driver)" = "\$gpio" ] || fail "keldax-gpio did not answer again after keldax-comedi's removal"
apt-get remove -y -qq keldax-gpio >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
echo "keldax-comedi: answers above keldax-gpio and steps back when removed"
# A library that is there but cannot serve (here: built for another
# machine) is one line naming it, status 1 and no cards, never our cards.
mkdir -p /opt/broken
cp /usr/lib/\$multiarch/keldax-sample/libkeldax.so /opt/broken/libkeldax.so
printf '\\267\\000' | dd of=/opt/broken/libkeldax.so bs=1 seek=18 conv=notrunc status=none
update-alternatives --quiet --install /usr/lib/\$multiarch/libkeldax.so libkeldax.so-\$multiarch /opt/broken/libkeldax.so 60
status=0
said=\$(keldaxctl list 2>&1) || status=\$?
case \$status:\$said in
  "1:keldaxctl: cannot load the driver library: /opt/broken/libkeldax.so: built for another machine"*) ;;
  *) fail "keldaxctl list on a broken driver library: status \$status: \$said" ;;
esac
echo "\$said"
update-alternatives --quiet --remove libkeldax.so-\$multiarch /opt/broken/libkeldax.so
expect "\$simulated_cards" "\$simulator"
echo "keldaxctl: a broken driver library is one line, not the simulated cards"
keldaxctl write 0 4 a5 >/dev/null && [ "\$(keldaxctl read 0 4)" = 000000A5 ] \
  || fail "a register written by one keldaxctl did not read back in the next"
keldax-sim show | grep -q '^0 *KX-DIO48S' || fail "keldax-sim show does not show the bank"
echo "keldaxctl and keldax-sim: one bank shared"
! dpkg-query -W libqt6gui6 >/dev/null 2>&1 || fail "keldaxctl pulled in Qt GUI"

apt-get install -y -qq /tmp/$(basename "$window_deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
echo "keldax-sample pulled in \$((\$(installed) - after_cli)) more packages (keldax-sample itself included)"
# A desktop session has a runtime directory; Qt warns without one. The
# offscreen platform says once that it ignores size hints: Qt's, not ours.
mkdir -m 700 -p /tmp/runtime
status=0
errors=\$(XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen timeout 3 keldax_sample 2>&1) || status=\$?
[ "\$status" -eq 124 ] || fail "keldax_sample ended with status \$status before 3 s: \$errors"
errors=\$(echo "\$errors" | grep -vx 'This plugin does not support propagateSizeHints()' || true)
[ -z "\$errors" ] || fail "keldax_sample, headless, said: \$errors"
echo "keldax_sample: runs headless (offscreen) without a message"
status=0
errors=\$(keldax_sample 2>&1) || status=\$?
[ "\$status" -eq 1 ] && [ "\$(echo "\$errors" | wc -l)" -eq 1 ] \
  || fail "keldax_sample without a display: status \$status: \$errors"
echo "keldax_sample without a display: \$errors"
EOF
# The root's mounts live in a mount namespace of their own and go with it.
unshare --mount --propagation private --fork bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  chroot "$1" bash /tmp/check.sh' check "$work/root" \
  || fail "the install on a bare Debian 12 failed (above)"
echo "package check passed: $cli_deb $window_deb $gpio_deb $comedi_deb"
