#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root (debootstrap) and
# uses it there as a person would after installing it: with nothing else
# running, the program is started under Xvfb, a few keywords are typed and
# run (the program starts the installed results service by itself, which
# indexes the default corpus on its first start), the grid is exported, and
# the counts in the export are checked. Needs root and the network to the
# Debian archive this machine's apt uses. Takes several minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${HITTALLY_CHECK_ROOT:-/tmp/hittally-check-root}

bash scripts/package.sh
deb=$(ls build-release/hittally_*_amd64.deb | head -1)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null

# The archive this machine installs from.
mirror=$(grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(grep -h -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -1)

cleanup() {
  for m in dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
}
trap cleanup EXIT
if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t sysfs sys "$root/sys"
cp "$deb" "$root/tmp/hittally.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

chroot "$root" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
  apt-get update -qq
  # The package with what its dependencies bring; then only what this check
  # itself uses to type into the window.
  apt-get install -y -qq /tmp/hittally.deb >/dev/null
  apt-get install -y -qq xvfb xauth xdotool >/dev/null
  useradd -m -s /bin/bash tester 2>/dev/null || true
'
chroot "$root" su - tester -s /bin/bash -c '
  set -euo pipefail
  export LANG=C.UTF-8
  mkdir -p ~/Desktop
  hittally --version
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    hittally &
    app=\$!
    for i in \$(seq 1 50); do
      w=\$(xdotool search --name \"Ver 0\" 2>/dev/null | head -1 || true)
      [ -n \"\$w\" ] && break
      sleep 0.2
    done
    eval \$(xdotool getwindowgeometry --shell \$w)
    xdotool mousemove \$((X + 100)) \$((Y + 300)) click 1
    xdotool type --delay 30 \"ls\"; xdotool key Return
    xdotool type --delay 30 \"grep\"; xdotool key Return
    xdotool type --delay 30 \"tar\"
    xdotool mousemove \$((X + 443)) \$((Y + 679)) click 1
    # The first run waits for the service to index the documentation.
    sleep 30
    xdotool mousemove \$((X + 529)) \$((Y + 679)) click 1
    sleep 2
    kill \$app
  "
  echo "export:"; cat ~/Desktop/HitTally.csv
  # Every keyword has a count, and the service the program started answers.
  test "$(grep -c -E "^(ls|grep|tar),[1-9][0-9]*.?$" ~/Desktop/HitTally.csv)" -eq 3
'
# The service would stop by itself after a while without requests; the
# check does not wait for that.
chroot "$root" pkill -f /usr/bin/hittally-results-service || true
echo "installed package: the program started its service and counted (see the export above)"
