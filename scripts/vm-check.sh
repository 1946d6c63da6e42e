#!/usr/bin/env bash
# Runs the GPIO and comedi checks in a virtual machine: this machine's
# kernel has no GPIO subsystem nor comedi, so a Debian kernel boots under
# QEMU (software emulation) with the kernel's gpio-sim module, whose line
# levels a check sets and reads through sysfs, and comedi with a simulated
# comedi card of ours (tests/vm/keldax_comedi_sim.c), moved through
# debugfs. Inside: the driver contract test on the GPIO library,
# keldaxctl and the window (offscreen) on the simulated chips, a chip the
# user may not open and a chip that goes away (tests/vm/guest_checks.sh).
# Ends with "N passed, N failed"
# and a non-zero status on any failure.
#
#   scripts/vm-check.sh           the checks
#   scripts/vm-check.sh --bench   edges (and comedi scans) a second through
#                                 keldaxctl wait and a raw reader of the
#                                 same line (command), in the VM
#
# Installs what it needs from Debian's packages; the kernel is the one
# linux-image-amd64 names today (security updates rename it), gpio-sim is
# built from linux-source-6.1 against its linux-headers. Everything it
# makes or downloads stays in $KELDAX_VM_DIR (default build/vm/). The VM is
# killed after $KELDAX_VM_TIMEOUT seconds (default 300).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=${KELDAX_VM_DIR:-$build/vm}
limit=${KELDAX_VM_TIMEOUT:-300}
mode=check
case ${1:-} in
  "") ;;
  --bench) mode=bench ;;
  *) echo "usage: scripts/vm-check.sh [--bench]" >&2; exit 2 ;;
esac

started=$SECONDS
fail() { echo "vm-check: $*" >&2; echo "0 passed, 1 failed"; exit 1; }
step() { echo "== $* ($((SECONDS - started)) s)" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

step "kernel"
# Lists older than six hours are refreshed, so that the kernel resolved is
# the one a fresh machine gets; without the network the lists at hand do.
if ! find /var/lib/apt/lists -maxdepth 1 -name "*_Packages*" -mmin -360 2>/dev/null | grep -q .; then
  $sudo apt-get update -qq >/dev/null 2>&1 || echo "vm-check: apt-get update failed; using the package lists at hand" >&2
fi
image=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
[ -n "$image" ] || fail "apt-cache names no kernel for linux-image-amd64"
kernel=${image#linux-image-}
version=$(apt-cache show --no-all-versions "$image" | sed -n 's/^Version: //p' | head -n 1)
[ -n "$version" ] || fail "apt-cache has no version of $image"
echo "kernel $kernel ($version)" >&2

# linux-source-6.1 of the kernel's own version: gpio-sim must match it.
packages=(qemu-system-x86 busybox-static cpio kmod "linux-headers-$kernel" "linux-source-6.1=$version")
missing=()
for package in "${packages[@]}"; do
  name=${package%%=*}
  if [ "$name" = linux-source-6.1 ]; then
    [ "$(dpkg-query -W -f='${Version}' linux-source-6.1 2>/dev/null)" = "$version" ] || missing+=("$package")
  else
    installed "$name" || missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || fail "cannot install ${missing[*]}"
fi

kdir=$work/kernel-$kernel
mkdir -p "$kdir"
if [ ! -f "$kdir/vmlinuz" ] || ! compgen -G "$kdir/lib/modules/*/kernel/drivers/comedi/drivers/comedi_parport.ko" >/dev/null; then
  step "downloading $image"
  # Unpacked here, not installed: the host's boot loader is not ours to touch.
  rm -f "$kdir"/*.deb
  (cd "$kdir" && apt-get download "$image=$version" >/dev/null 2>&1) || fail "cannot download $image"
  dpkg-deb --fsys-tarfile "$kdir"/*.deb | tar -x -C "$kdir" --wildcards "./boot/vmlinuz-*" \
    "./lib/modules/*/kernel/fs/configfs/*" "./lib/modules/*/kernel/fs/9p/*" "./lib/modules/*/kernel/fs/netfs/*" \
    "./lib/modules/*/kernel/fs/fscache/*" "./lib/modules/*/kernel/net/9p/*" "./lib/modules/*/kernel/drivers/virtio/*" \
    "./lib/modules/*/kernel/drivers/comedi/comedi.ko" "./lib/modules/*/kernel/drivers/comedi/drivers/comedi_parport.ko" \
    || fail "cannot unpack $image"
  mv "$kdir/boot/vmlinuz-$kernel" "$kdir/vmlinuz"
  rm -f "$kdir"/*.deb
fi

step "gpio-sim"
# Three files of the kernel's source; irq_to_desc is not exported to
# modules, so the irq simulator calls generic_handle_irq instead
# (tests/vm/irq_sim_module.sed).
sdir=$work/gpio-sim-$kernel
stamp=$(cat "$root/tests/vm/irq_sim_module.sed" "$root/tests/vm/gpio_sim.Kbuild" | md5sum | cut -c1-12)
if [ ! -f "$sdir/gpio_sim.ko" ] || [ "$(cat "$sdir/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$sdir" && mkdir -p "$sdir"
  tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$sdir" --strip-components=3 --occurrence=1 \
    linux-source-6.1/drivers/gpio/gpio-sim.c linux-source-6.1/drivers/gpio/gpiolib.h \
    linux-source-6.1/kernel/irq/irq_sim.c || fail "linux-source-6.1 lacks gpio-sim or the irq simulator"
  sed -i -f "$root/tests/vm/irq_sim_module.sed" "$sdir/irq_sim.c"
  ! grep -q "irq_to_desc" "$sdir/irq_sim.c" || fail "irq_sim.c changed: tests/vm/irq_sim_module.sed no longer applies"
  cp "$root/tests/vm/gpio_sim.Kbuild" "$sdir/Kbuild"
  make -s -C "/usr/src/linux-headers-$kernel" M="$sdir" modules >"$sdir/build.log" 2>&1 \
    || { cat "$sdir/build.log" >&2; fail "gpio-sim does not build"; }
  echo "$stamp" >"$sdir/stamp"
fi

step "comedi-sim"
# Our simulated comedi card (tests/vm/keldax_comedi_sim.c), on the kernel's comedi.
cdir=$work/comedi-sim-$kernel
cstamp=$(md5sum <"$root/tests/vm/keldax_comedi_sim.c" | cut -c1-12)
if [ ! -f "$cdir/keldax_comedi_sim.ko" ] || [ "$(cat "$cdir/stamp" 2>/dev/null)" != "$cstamp" ]; then
  rm -rf "$cdir" && mkdir -p "$cdir"
  cp "$root/tests/vm/keldax_comedi_sim.c" "$cdir/"
  echo "obj-m := keldax_comedi_sim.o" >"$cdir/Kbuild"
  make -s -C "/usr/src/linux-headers-$kernel" M="$cdir" modules >"$cdir/build.log" 2>&1 \
    || { cat "$cdir/build.log" >&2; fail "the simulated comedi card does not build"; }
  echo "$cstamp" >"$cdir/stamp"
fi

step "programs"
targets=(keldaxctl driver_contract_test window_check gpio_edges driver_wait_count comedi_scans)
[ -f "$root/gpio/CMakeLists.txt" ] && targets+=(keldax_gpio)
[ -f "$root/comedi/CMakeLists.txt" ] && targets+=(keldax_comedi)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null || fail "cmake failed"
cmake --build "$build" -j"${KELDAX_JOBS:-$(nproc)}" --target "${targets[@]}" >"$work/build.log" 2>&1 \
  || { tail -n 30 "$work/build.log" >&2; fail "the programs do not build"; }

step "initramfs"
# The modules in the order they load: each after those it depends on.
order=()
modules_dir=$(echo "$kdir"/lib/modules/*/kernel)
module_file() {
  case $1 in
    gpio_sim) echo "$sdir/gpio_sim.ko" ;;
    keldax_comedi_sim) echo "$cdir/keldax_comedi_sim.ko" ;;
    *) find "$modules_dir" -name "$1.ko" | head -n 1 ;;
  esac
}
add_module() {
  local module=$1 file dependency
  [[ " ${order[*]} " == *" $module "* ]] && return 0
  file=$(module_file "$module")
  [ -n "$file" ] || fail "the kernel has no module $module"
  for dependency in $(modinfo -F depends "$file" | tr ',' ' '); do add_module "$dependency"; done
  order+=("$module")
}
for module in virtio_pci 9pnet_virtio 9p gpio_sim keldax_comedi_sim comedi_parport; do add_module "$module"; done
initramfs=$work/initramfs
rm -rf "$initramfs" && mkdir -p "$initramfs"/{bin,modules,proc,sys,dev}
cp /bin/busybox "$initramfs/bin/busybox"
install -m 755 "$root/tests/vm/init" "$initramfs/init"
for module in "${order[@]}"; do cp "$(module_file "$module")" "$initramfs/modules/"; done
# One legacy minor, comedi0, for comedi_config to attach comedi_parport to.
printf 'VM_MODULES=%q\nVM_OPTIONS_comedi=%q\nVM_MODE=%q\nVM_SOURCE=%q\nVM_BUILD=%q\n' "${order[*]}" \
  comedi_num_legacy_minors=1 "$mode" "$root" "$build" \
  >"$initramfs/vm.conf"
(cd "$initramfs" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

step "booting"
# qboot starts the kernel at once; /dev/kvm hangs the guest on these
# machines, so the CPU is emulated, one: the interrupt thread that turns a
# pull write into an edge event then runs before the writer goes on, so
# each write is an edge (two CPUs let a writer outrun gpio-sim, whose
# edges then merge before any reader sees them), and the VM takes one core
# of the host. The host's root is shared read-only: the programs run in
# the guest on the host's own libraries.
bios=()
[ -f /usr/share/qemu/qboot.rom ] && bios=(-bios /usr/share/qemu/qboot.rom)
console=$work/console.log
set +e
timeout -k 10 "$limit" qemu-system-x86_64 -accel tcg -smp 1 -m 256 "${bios[@]}" \
  -nodefaults -no-user-config -display none -no-reboot \
  -chardev stdio,id=console,signal=off -serial chardev:console \
  -kernel "$kdir/vmlinuz" -initrd "$work/initramfs.cpio" \
  -chardev null,id=parallel -device isa-parallel,chardev=parallel,iobase=0x378,irq=7 \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  </dev/null 2>"$work/qemu.log" | sed -u 's/\r$//' | tee "$console" | grep --line-buffered -v '^guest: \(result\|booted\)' >&2
status=${PIPESTATUS[0]}
set -e
[ -s "$work/qemu.log" ] && sed 's/^/qemu: /' "$work/qemu.log" >&2

booted=$(sed -n 's/^guest: booted after \(.*\) s$/\1/p' "$console")
echo "vm-check: guest booted in ${booted:-?} s, the stage took $((SECONDS - started)) s" >&2
result=$(sed -n 's/^guest: result \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$console" | tail -n 1)
if [ -z "$result" ]; then
  [ "$status" -eq 124 ] && why="killed after $limit s" || why="ended (status $status) without a result"
  echo "vm-check: the virtual machine $why; its console is in $console" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
read -r passed failed <<<"$result"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
