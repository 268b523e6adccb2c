#!/usr/bin/env sh
# Runs the end-to-end tests of the native binary (cli_tests) again on file
# systems users keep day files on besides ext4 and tmpfs: XFS and btrfs,
# NTFS through ntfs-3g and exFAT through exfat-fuse, and an overlay over
# btrfs, as container storage stacks them (the overlay names itself, not the
# copy-on-write file system under it). Each is made in a small
# image under BUILD/fs, on a loop device, mounted there and taken down
# afterwards, also when a test fails or the script is stopped. A file system
# this machine cannot make or mount (not root, no loop device, no
# /dev/fuse, a tool missing, the mount refused) is skipped with a line that
# says why. Exits 1 when the tests failed on any file system.
#   fs_tests.sh [BUILD]   BUILD is the build folder, the source folder's
#                         `build` by default
set -u
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd) || exit 2
tests=$build/cli_tests
if [ ! -x "$tests" ]; then
  echo "fs_tests.sh: $tests is missing; build first" >&2
  exit 2
fi
root=$build/fs
mnt=$root/mnt
log=$root/log
mounted=""
overlay=""
loop=""
failed=""

take_down() {
  if [ -n "$overlay" ]; then
    umount "$overlay" || umount -l "$overlay"
    overlay=""
  fi
  if [ -n "$mounted" ]; then
    umount "$mnt" || umount -l "$mnt"
    mounted=""
  fi
  if [ -n "$loop" ]; then
    losetup -d "$loop"
    loop=""
  fi
  rm -f "$root"/*.img
}
trap take_down EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# on NAME MIB TOOLS [fuse] [overlay]: makes an image of MIB MiB, the file
# system on it with mkfs_NAME, mounts it with mount_NAME (both given the
# loop device, which FUSE drivers of removable disks want too), and runs the
# tests in it, or in an overlay over it. TOOLS are the programs those need.
on() {
  name=$1 mib=$2 fuse=${4:-}
  why=""
  for tool in $3 losetup mountpoint; do
    if [ -z "$why" ] && ! command -v "$tool" >/dev/null 2>&1; then
      why="no $tool"
    fi
  done
  if [ "$(id -u)" != 0 ]; then
    why="not root"
  elif [ -n "$fuse" ] && [ ! -c /dev/fuse ]; then
    why="no /dev/fuse"
  fi
  if [ -z "$why" ]; then
    mkdir -p "$mnt"
    truncate -s "${mib}M" "$root/$name.img"
    if ! loop=$(losetup --find --show "$root/$name.img" 2>"$log"); then
      loop=""
      why="no loop device: $(tail -n 1 "$log")"
    elif ! "mkfs_$name" "$loop" >"$log" 2>&1; then
      why="making it failed: $(tail -n 1 "$log")"
    elif ! "mount_$name" "$loop" "$mnt" >"$log" 2>&1 ||
         ! mountpoint -q "$mnt"; then
      why="mount refused: $(tail -n 1 "$log")"
    else
      mounted=yes
    fi
  fi
  if [ -n "$why" ]; then
    echo "fs_tests.sh: $name skipped: $why"
    take_down
    return
  fi
  tests_in=$mnt
  if [ -n "${5:-}" ]; then  # an overlay over it, the tests inside
    mkdir "$mnt/lower" "$mnt/upper" "$mnt/work" "$mnt/merged"
    if ! mount -t overlay overlay -o "lowerdir=$mnt/lower,upperdir=$mnt/upper,workdir=$mnt/work" \
         "$mnt/merged" >"$log" 2>&1; then
      echo "fs_tests.sh: $name skipped: overlay refused: $(tail -n 1 "$log")"
      take_down
      return
    fi
    overlay=$mnt/merged
    tests_in=$overlay
  fi
  echo "fs_tests.sh: the end-to-end tests on $name"
  mkdir "$tests_in/tmp"
  if ! TMPDIR=$tests_in/tmp timeout 900 "$tests" --gtest_brief=1; then
    failed="$failed $name"
  fi
  take_down
}

mkfs_xfs() { mkfs.xfs -q -f "$1"; }
mount_xfs() { mount -t xfs "$1" "$2"; }
mkfs_btrfs() { mkfs.btrfs -q -f "$1"; }
mount_btrfs() { mount -t btrfs "$1" "$2"; }
mkfs_ntfs() { mkntfs -q -f "$1"; }
mount_ntfs() { ntfs-3g "$1" "$2"; }
mkfs_exfat() { mkfs.exfat "$1"; }
mount_exfat() { mount.exfat-fuse "$1" "$2"; }

# The smallest images that hold the tests' largest files: a table of 144 MB
# beside its day file of 128 MB, which exFAT, having no sparse files, keeps
# whole. XFS makes nothing under 300 MiB.
on xfs 300 mkfs.xfs
on btrfs 256 mkfs.btrfs
on ntfs 256 "mkntfs ntfs-3g" fuse
on exfat 320 "mkfs.exfat mount.exfat-fuse" fuse
mkfs_overlay_btrfs() { mkfs_btrfs "$1"; }
mount_overlay_btrfs() { mount_btrfs "$1" "$2"; }
on overlay_btrfs 256 mkfs.btrfs "" overlay

if [ -n "$failed" ]; then
  echo "fs_tests.sh: the end-to-end tests failed on:$failed" >&2
  exit 1
fi
