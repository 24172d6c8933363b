#!/usr/bin/env bash
# A release on a clean machine: the starter demo (dwtool new: a model, pictures, the
# text kind's lettering with the default font, a feedback shader) packed with dwtool
# pack, unpacked into a minimal Debian 12 that has only Mesa's GL/EGL/GLES and ALSA
# runtime (no -dev package, no ffmpeg, no GLU, no DejaVu, no build of ours), played
# there headless through its own ./run under chroot, and its frames compared byte for
# byte with the build's own.
#
#   bash scripts/pack-check.sh [build]
#
# The minimal system is made once with debootstrap (about 45 s here) and kept under
# $DUSKWAVE_CACHE (default /var/cache/duskwave, or $XDG_CACHE_HOME/duskwave when that
# cannot be written), in a folder named by a hash of its suite, mirror and package list,
# so a changed list makes a new one and later runs reuse it. The run inside happens in a
# mount namespace of its own (unshare), so the /proc it mounts there vanishes with it.
# Exit code 0: the frames match; 1: they do not, or a step failed; 77: not possible here
# (not root, no debootstrap, chroot or unshare, or no Debian mirror reachable), with why.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
suite=bookworm
# The mirror this machine's apt already uses for the suite (its sources, one-line or
# deb822), unless DUSKWAVE_DEBIAN_MIRROR names one.
apt_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -r $file ]] && awk -v s="$suite" '$1 == "deb" && $0 ~ " " s " " { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -r $file ]] && awk -v s="$suite" '
      /^[[:space:]]*$/ { if (uri != "" && suites ~ "(^| )" s "( |$)") { print uri; exit } uri = ""; suites = "" }
      /^URIs:/ { uri = $2 } /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      END { if (uri != "" && suites ~ "(^| )" s "( |$)") print uri }' "$file"
  done
}
mirror="${DUSKWAVE_DEBIAN_MIRROR:-$(apt_mirror | head -n 1)}"
packages="libegl1,libgl1,libgles2,libopengl0,libegl-mesa0,libgl1-mesa-dri,libglx-mesa0,libasound2"
seconds=4
size=640x360

skip() { echo "pack-check: skipped: $*" >&2; exit 77; }
fail() { echo "pack-check: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || skip "debootstrap and chroot need root"
# debootstrap and chroot live in sbin, which a bare environment may leave off the PATH.
export PATH="$PATH:/usr/sbin:/sbin"
[[ -n $mirror ]] || skip "this machine's apt names no mirror for $suite (DUSKWAVE_DEBIAN_MIRROR names one)"
for tool in debootstrap chroot unshare flock tar cmp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian package: $([[ $tool == debootstrap ]] && echo debootstrap || echo coreutils/util-linux))"
done
[[ -x $build/duskwave && -x $build/tools/dwtool/dwtool ]] || fail "$build holds no duskwave and dwtool: build first"

cache="${DUSKWAVE_CACHE:-/var/cache/duskwave}"
mkdir -p "$cache" 2>/dev/null || cache="${XDG_CACHE_HOME:-$HOME/.cache}/duskwave"
mkdir -p "$cache"
key=$(printf '%s %s %s minbase\n' "$suite" "$mirror" "$packages" | sha256sum | cut -c1-16)
root="$cache/debian12-$key"

work="$(mktemp -d)"
trap 'rm -rf "$work"; [[ -n ${inside:-} ]] && rm -rf "$root$inside"' EXIT

# One maker of the minimal system at a time (two checks started together wait for one).
exec 9>"$cache/.lock"
flock 9
if [[ ! -x $root/bin/sh ]]; then
  echo "pack-check: making the minimal Debian 12 in $root (once per machine)" >&2
  rm -rf "$root.partial"
  start=$(date +%s)
  if ! debootstrap --variant=minbase --include="$packages" "$suite" "$root.partial" "$mirror" \
      >"$work/debootstrap.log" 2>&1; then
    rm -rf "$root.partial"
    if grep -qiE "resolv|connect|download|release file" "$work/debootstrap.log"; then
      skip "the Debian mirror $mirror cannot be reached: $(grep -iE 'E:|W:' "$work/debootstrap.log" | head -1)"
    fi
    tail -5 "$work/debootstrap.log" >&2
    fail "debootstrap failed"
  fi
  apt_clean="$root.partial/var/cache/apt/archives"
  rm -f "$apt_clean"/*.deb
  mv "$root.partial" "$root"
  echo "pack-check: made in $(( $(date +%s) - start )) s" >&2
fi
flock -u 9

# What the clean system must lack for the check to mean anything.
for absent in usr/lib/x86_64-linux-gnu/libGLU.so.1 usr/share/fonts/truetype/dejavu usr/bin/ffmpeg; do
  [[ ! -e $root/$absent ]] || fail "the minimal system has /$absent: it is not clean ($root; remove it to remake)"
done

"$build/tools/dwtool/dwtool" new "$work/starter" --data "$build/data" >/dev/null
"$build/tools/dwtool/dwtool" pack "$work/starter/demo.toml" "$work/starter.tar.gz" >"$work/pack.json"

inside=/tmp/dw-pack-check-$$
mkdir -p "$root$inside/frames"
tar -xzf "$work/starter.tar.gz" -C "$root$inside"
[[ $(ls "$root$inside" | sort | tr '\n' ' ') == "frames starter " ]] || fail "the archive holds more than one folder"

unshare --mount --fork sh -c '
  mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp \
    sh -c "cd $2/starter && ./run --headless --size $3 --fps 25 --to $4 --frames $2/frames"' \
  sh "$root" "$inside" "$size" "$seconds" >"$work/clean.log" 2>&1 || { cat "$work/clean.log" >&2; fail "the release did not play in the minimal system"; }

mkdir -p "$work/frames"
"$build/duskwave" --demo "$work/starter/demo.toml" --headless --size "$size" --fps 25 --to "$seconds" \
  --frames "$work/frames" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the build's own run failed"; }

count=$(ls "$work/frames" | wc -l)
[[ $count -gt 0 && $count -eq $(ls "$root$inside/frames" | wc -l) ]] ||
  fail "the build drew $count frames, the release $(ls "$root$inside/frames" | wc -l)"
for frame in "$work/frames"/*.png; do
  cmp -s "$frame" "$root$inside/frames/$(basename "$frame")" || fail "$(basename "$frame") differs from the build's"
done
if grep -qi "warn\|cannot\|not drawn" "$work/clean.log"; then
  cat "$work/clean.log" >&2
  fail "the release warned in the minimal system"
fi
echo "pack-check: $count frames of the starter at $size drawn in the minimal Debian 12 match the build's"
